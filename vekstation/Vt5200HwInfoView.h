// The function page "VT5200 Hardware Info" over TfraVT5200HwInfo.
#pragma once

#include <QWidget>

#include "vekstation/vek/uVt5200HwInfo.h"

class QLineEdit;
class QPushButton;

namespace vexo {
class IUserPrompt;
}

namespace vek {

class TVt5200HwInfoView : public QWidget {
    Q_OBJECT
public:
    // The prompt shows press errors (the program-wide one when null).
    explicit TVt5200HwInfoView(vexo::IUserPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TVt5200HwInfoView() override;
    // Binds the page and reads both records; what was read before a failure
    // stays shown.
    void Show(TVekController* controller);
    // "Get Parameter".
    void GetParameter();
    void ShowModel();

    TfraVT5200HwInfo& Model() { return model_; }
    QLineEdit *edPrintArt = nullptr, *edArticleNumber = nullptr, *edIndex = nullptr, *edYear = nullptr;
    QLineEdit *edWeek = nullptr, *edRunNumber = nullptr, *edNotation = nullptr, *edCustom = nullptr;
    QPushButton* Button1 = nullptr;

private:
    TfraVT5200HwInfo model_;
    vexo::IUserPrompt* prompt_;
};

}  // namespace vek
