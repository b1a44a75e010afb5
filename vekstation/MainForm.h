// vekStation's main window over TMainModel: the function tree, the page
// stack without tabs, the press initialisation and reset groups, the bottom
// panel with the start buttons, status lights, level boxes and the RCS page,
// and the status bar.
#pragma once

#include <QMainWindow>
#include <memory>

#include "vekstation/vek/MainModel.h"
#include "vekstation/vek/QmvData.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

namespace vexo {
class ITimerHost;
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TAccessoryParameterView;
class TCrimpPositionView;
class TMotorParameterView;
class TMyRegistry;
class TQmvDataView;
class TVekCmdView;
class TVt5200HwInfoView;
class TdlgSetComPort;
class TfraQmvParameterView;
class TfraRcsControl;
class TfraVekPanel;
class TfrmTraceView;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The port dialog gives the port; settings, dispatcher, timers and prompt
    // outlive the form (the prompt shows its error boxes; the program-wide
    // one when null).
    TfrmMain(TdlgSetComPort& portDialog, const TMyRegistry& settings, vexo::IUiDispatcher& ui,
             vexo::ITimerHost& timers, vexo::IUserPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TMainModel& Model() { return *model_; }
    TfraQmvData& QmvData() { return *qmvData_; }
    // Refreshes every control from the model.
    void ShowModel();

    // The windows of the menu and the tool bar (set by the program; may be null).
    QWidget* InfoWindow = nullptr;
    TfrmTraceView* TraceWindow = nullptr;
    QWidget* QmvCurvesWindow = nullptr;

    // Handlers (errors end in an error box).
    void bbPressInitClick();
    void ComPort1Click();
    void InfoClick();
    void vekTrace1Click();
    void GlobalTrace1Click();
    void tbQmvCurvesClick();

    QAction* tbQmvCurves = nullptr;
    QAction* tbTerminal = nullptr;
    QTreeWidget* FunctionTreeView = nullptr;
    QPushButton* bbPressInit = nullptr;
    QLineEdit* edPressID = nullptr;
    QLineEdit* edPressSW = nullptr;
    QPushButton* btVekFcReset = nullptr;
    QPushButton* btSTART_1 = nullptr;
    QStackedWidget* FunctionPageControl = nullptr;
    QWidget* TabSheetIdle = nullptr;
    QWidget* TabSheetQmvParameter = nullptr;
    QWidget* TabSheetMotorParameter = nullptr;
    QWidget* TabSheetAccessoryParameter = nullptr;
    QWidget* TabSheetVekCmd = nullptr;
    QWidget* TabSheetHwInfo = nullptr;
    QWidget* TabSheetCrimpPosition = nullptr;
    QWidget* TabSheetQmvData = nullptr;
    TfraQmvParameterView* fraQmvParameter = nullptr;
    TMotorParameterView* fraMotorParameter = nullptr;
    TAccessoryParameterView* fraAccessoryParameter = nullptr;
    TVekCmdView* fraVekCmd = nullptr;
    TVt5200HwInfoView* fraVt5200HwInfo = nullptr;
    TCrimpPositionView* fraCrimpPosition = nullptr;
    TQmvDataView* fraQmvData = nullptr;
    QPushButton* btSTART = nullptr;
    QCheckBox* ckStartExtended = nullptr;
    QSpinBox* seCrimpSet = nullptr;
    QPushButton* btSTART_2 = nullptr;
    QPushButton* btStart_7 = nullptr;
    QPushButton* btQmvNewReference = nullptr;
    TfraVekPanel* fraVekPanel = nullptr;
    QCheckBox* ckSupervisorLevel = nullptr;
    QCheckBox* ckUserInput = nullptr;
    TfraRcsControl* fraRcsControl = nullptr;
    QLabel* StatusPanels[3] = {};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLeftColumn(QWidget* parent);
    void BuildPages(QWidget* parent, vexo::IUiDispatcher& ui, vexo::ITimerHost& timers);
    void BuildBottomPanel(QWidget* parent, vexo::IUiDispatcher& ui, vexo::ITimerHost& timers);
    void ShowTree();
    void ShowTrace(TTrace* trace);
    // Runs fn; an exception ends in an error box with its text.
    template <class Fn>
    void Guard(Fn&& fn);

    TdlgSetComPort& portDialog_;
    vexo::IUserPrompt* prompt_;
    std::unique_ptr<TfraQmvData> qmvData_;
    std::unique_ptr<TMainModel> model_;
    std::vector<TTreeNode> shownTree_;
    QAction* comPortAction_ = nullptr;
};

}  // namespace vek
