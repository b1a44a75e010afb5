// The function page "Vek Command" over TfraVekCmd: the predefined list with
// ">>", the command, parameter and result size edits, "Send", the result box
// and its three display modes.
#pragma once

#include <QWidget>

#include "vekstation/vek/uVekCmd.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vexo {
class IUserPrompt;
}

namespace vek {

class TVekCmdView : public QWidget {
    Q_OBJECT
public:
    // The prompt shows press errors (the program-wide one when null).
    explicit TVekCmdView(vexo::IUserPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TVekCmdView() override;
    // Binds the page.
    void Show(TVekController* controller);
    // ">>", "Send".
    void TakePredefinedCmd();
    void Send();
    void ShowModel();

    TfraVekCmd& Model() { return model_; }
    QListWidget* lbPredefinedCmds = nullptr;
    QPushButton* Button1 = nullptr;
    QLineEdit* edCmd = nullptr;
    QLineEdit* edParameter = nullptr;
    QSpinBox* seResultSize = nullptr;
    QPushButton* btSend = nullptr;
    QPlainTextEdit* memResult = nullptr;
    QRadioButton* rbHex = nullptr;
    QRadioButton* rbDec = nullptr;
    QRadioButton* rbAscii = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfraVekCmd model_;
    vexo::IUserPrompt* prompt_;
};

}  // namespace vek
