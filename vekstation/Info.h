// The info box: product name, version and company of the program's
// version block.
#pragma once

#include <QDialog>
#include <optional>

#include "vekstation/vek/InfoModel.h"

class QLabel;
class QPushButton;

namespace vek {

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    // Without a block the labels keep their design captions.
    explicit TfrmInfo(QWidget* parent = nullptr,
                      const std::optional<TVersionStrings>& block = ProgramVersionBlock());

    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCompanyName = nullptr;
    QPushButton* btnOK = nullptr;

private:
    void FormCreate(const std::optional<TVersionStrings>& block);
};

}  // namespace vek
