// vekStation's main window without its widgets: the press initialisation
// (identity, model, press object, controller, function tree), the enable
// rules of the press controls, the function sheets, the start buttons and
// the QMV data series ZEM starts and stops.
//
// Everything here runs on the main thread, but the press initialisation's
// exchanges, which wait for the press (seconds when it does not answer):
// they run on the new controller's thread while the form's wait keeps the
// window answering. The press object and the controller are owned here;
// the controller always goes first, so no controller thread and no
// listener outlives what it uses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vekstation/vek/uTrace.h"

namespace vexo {
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TFrameVekBase;
class TRcsControl;
class TVekController;
class TVekPanel;
class TfraQmvData;
class TfraRepeatControl;
class TvekFunctionsPress;

// PressType: the model the last initialisation chose.
enum TPressType : int {
    kPressR41 = 0,
    kPressR42 = 1,
    kPressR51 = 2,
    kPressR51A = 3,
    kPressR52 = 4,  // also W315 and R62
    kPressOlvo0000 = 5,
};

// The model of an identity text (case-sensitive substring tests in a fixed
// order, so "R51A" wins over "R51"); nothing when no test passes.
std::optional<int> PressTypeOfIdentity(const std::string& identity);
// A new press object of that model (null for an unknown type).
std::unique_ptr<TvekFunctionsPress> NewPressOfType(int pressType);

// One node of the function tree.
struct TTreeNode {
    std::string Text;
    std::vector<TTreeNode> Children;
    bool operator==(const TTreeNode&) const = default;
};
std::vector<TTreeNode> BuildFunctionTree(int pressType);

// The sheets of the page stack.
enum class TSheet : int {
    Idle,
    VekCmd,
    QmvData,
    MotorParameter,
    QmvParameter,
    AccessoryParameter,
    HwInfo,
    CrimpPosition,
    Count
};
// The sheet a tree node opens; nothing for any other node.
std::optional<TSheet> SheetOfNode(const std::string& text);

// The enabled state of the press controls.
struct TMainControls {
    bool QmvCurves = false;        // tbQmvCurves
    bool Terminal = false;         // tbTerminal
    bool FcReset = false;          // "FC_RESET"
    bool Start1 = false;           // "START_1"
    bool Start = false;            // "START [F1]"
    bool Start2 = false;           // "START_2"
    bool Start7 = false;           // "START_7"
    bool NewReference = false;     // "New Reference"
    bool SupervisorLevel = false;  // "SET_SUPERVISOR_LEVEL"
    bool UserInput = false;        // "ENABLE_USER_INPUT"
    bool StartExtended = false;    // "Start Ext."
    bool CrimpSet = false;         // seCrimpSet
    bool operator==(const TMainControls&) const = default;
};
// The rule of EnableControls: every control follows `on`, but the terminal
// button needs a press with terminal mode and "Start Ext." with its spin
// edit a press with crimp sets.
TMainControls MainControlsFor(bool on, bool hasTerminalMode, bool hasCrimpSets);

class TMainModel {
public:
    // What the form gives a sheet: its show and hide handlers and the page
    // that show binds (null for a sheet without a page).
    struct SheetHandlers {
        std::function<void(TVekController*)> Show;
        std::function<void()> Hide;
        TFrameVekBase* Page = nullptr;
    };

    // None of the objects is owned; all outlive the model. The prompt shows
    // the controller's error boxes; the trace is the global trace (the
    // program's when null).
    TMainModel(vexo::IUiDispatcher& ui, TVekPanel& panel, TRcsControl& rcs, TfraQmvData& qmvData,
               vexo::IUserPrompt* prompt = nullptr, TTrace* trace = nullptr);
    // Close().
    ~TMainModel();
    TMainModel(const TMainModel&) = delete;
    TMainModel& operator=(const TMainModel&) = delete;

    // The form's hooks: the port dialog's port, the message-pumping wait,
    // the wait for press work on the controller thread (serves the main
    // thread's events until done() holds; without it the main thread
    // blocks), the immediate repaint, and the refresh after a change of
    // state.
    std::function<int32_t()> PortNumber;
    std::function<void(uint32_t ms)> Delay;
    std::function<void(const std::function<bool()>& done)> WaitFor;
    std::function<void()> Repaint;
    std::function<void()> OnChanged;
    // Replaces the handlers of a sheet. The QMV data sheet shows its page
    // with the PressType set, unless its handlers are replaced.
    void SetSheetHandlers(TSheet sheet, SheetHandlers handlers);

    // The operations of the form. PressInit and StartQmvDataSeries raise
    // their failures; the controls are disabled then. An initialisation
    // overtaken while it waits (the window closed, ZEM's start record) ends
    // quietly and leaves everything to the one that overtook it.
    void PressInit();
    void EnableControls(bool on);
    void ShowIpcState(bool connected);
    void StartQmvDataSeries();
    void StopQmvDataSeries();
    void ResetPanel();
    // The program's end: stops the series, frees the controller (its loop
    // ends), closes the press link (its listener ends) and frees the press.
    void Close();

    // Hides the active sheet and shows `sheet` (nothing when it is active).
    void ShowSheet(TSheet sheet);
    void FunctionTreeClick(const std::string& nodeText);
    // The start buttons and F1; "START [F1]" does nothing while disabled.
    void btSTARTClick();
    void btSTART_1Click();
    void btSTART_2Click();
    void btStart_7Click();
    // Main thread commands through the press's lock; press errors pass.
    void btVekFcResetClick();
    void btQmvNewReferenceClick();
    // The level boxes' toggled state: a change sends the box's command.
    void SetSupervisorLevel(bool checked);
    void SetUserInput(bool checked);
    void SetStartExtended(bool checked) { startExtended_ = checked; }
    void SetCrimpSet(int value);

    const std::string& Caption() const { return caption_; }
    const std::string& PressID() const { return pressId_; }
    const std::string& PressSW() const { return pressSw_; }
    int PressType() const { return pressType_; }
    bool IpcState() const { return ipcState_; }
    // The status bar's third panel.
    std::string IpcStatusText() const { return ipcState_ ? "IPC Connected" : ""; }
    const std::vector<TTreeNode>& Tree() const { return tree_; }
    TSheet ActiveSheet() const { return active_; }
    const TMainControls& Controls() const { return controls_; }
    // An initialisation waits for the press.
    bool Initialising() const { return waiting_ > 0; }
    bool SupervisorLevel() const { return supervisor_; }
    bool UserInput() const { return userInput_; }
    bool StartExtended() const { return startExtended_; }
    int CrimpSet() const { return crimpSet_; }
    TvekFunctionsPress* Press() const { return press_.get(); }
    TVekController* Controller() const { return controller_.get(); }

    // The press trace: the press links' telegrams.
    TTrace PressTrace;

    static constexpr int kCrimpSetMax = 35;
    static constexpr uint32_t kSeriesDelayMs = 200;

private:
    // Stops the series and the RCS timers, unbinds the pages, frees the
    // controller, then closes and frees the press object.
    void ReleasePress();
    // PressInit; false when it was overtaken.
    bool RunPressInit();
    // Runs work on the controller thread and waits for it; false when the
    // press was released meanwhile. Rethrows the work's failure.
    bool OnController(std::function<void()> work);
    std::string Identify(int port);
    void ShowSheetHandler(TSheet sheet);
    TvekFunctionsPress& RequirePress(const char* what);
    TTrace& Trace() const;
    void Changed();

    vexo::IUiDispatcher& ui_;
    TVekPanel& panel_;
    TRcsControl& rcs_;
    TfraQmvData& qmvData_;
    vexo::IUserPrompt* prompt_;
    TTrace* trace_;
    std::array<SheetHandlers, static_cast<size_t>(TSheet::Count)> sheets_;

    std::string caption_ = "vekStation";
    std::string pressId_, pressSw_;
    int pressType_ = kPressR41;
    bool ipcState_ = false;
    std::vector<TTreeNode> tree_;
    TSheet active_ = TSheet::Idle;
    TMainControls controls_;
    bool supervisor_ = false, userInput_ = false, startExtended_ = false;
    int crimpSet_ = 0;
    // Counts the releases of press and controller: an initialisation that
    // sees it change while it waits was overtaken.
    uint64_t releases_ = 0;
    int waiting_ = 0;

    // The controller is declared after the press: it goes first.
    std::unique_ptr<TvekFunctionsPress> press_;
    std::unique_ptr<TVekController> controller_;
};

}  // namespace vek
