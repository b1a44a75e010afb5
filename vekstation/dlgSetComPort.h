// The port dialog "Set ComPort" over TSetComPort.
#pragma once

#include <QDialog>

#include "vekstation/vek/SetComPort.h"

class QComboBox;
class QPushButton;

namespace vek {

class TdlgSetComPort : public QDialog {
    Q_OBJECT
public:
    // Scans the ports and reads "ComPort" now (once, at program start).
    explicit TdlgSetComPort(const TMyRegistry& registry, QWidget* parent = nullptr);
    int32_t Port() const { return model_.Port; }
    TSetComPort& Model() { return model_; }

    QComboBox* ComboBox1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    TSetComPort model_;
};

}  // namespace vek
