/*
 * Takes the main window through its work with a press: identifying it, opening it, enabling
 * controls, switching sheets and tearing everything down. RunPressInit releases the former press,
 * creates a controller, identifies the press over a temporary link, builds the matching press
 * class, opens it and only then enables the controls. The link work of that sequence runs as
 * controller jobs while the caller waits in OnController. Another release can happen during the
 * wait, so releases_ counts them, and a sequence that finds the count changed gives up without
 * touching the newer state.
 */
#include "vekstation/vek/MainModel.h"

#include <exception>

#include "vekstation/vek/QmvData.h"
#include "vekstation/vek/RcsControlModel.h"
#include "vekstation/vek/VekFunctionsOlvo0000.h"
#include "vekstation/vek/VekFunctionsR41.h"
#include "vekstation/vek/VekFunctionsR42.h"
#include "vekstation/vek/VekFunctionsR51.h"
#include "vekstation/vek/VekFunctionsR51A.h"
#include "vekstation/vek/VekFunctionsR52.h"
#include "vekstation/vek/VekPanelModel.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

namespace {

constexpr char kUnit[] = "main";

// An initialisation overtaken while it waited.
struct TOvertaken {};

struct IdentityTest {
    const char* text;
    int pressType;
};
// In this order: the first text the identity contains decides.
constexpr IdentityTest kIdentityTests[] = {
    {"R51A", kPressR51A}, {"R51", kPressR51}, {"R52", kPressR52}, {"W315", kPressR52},
    {"R62", kPressR52},   {"R42", kPressR42}, {"R41", kPressR41}, {"olvo0000", kPressOlvo0000},
};

struct NodeSheet {
    const char* text;
    TSheet sheet;
};
// These texts must equal the node texts of BuildFunctionTree; a node renamed in only one place no
// longer opens its sheet.
constexpr NodeSheet kNodeSheets[] = {
    {"Vek Command", TSheet::VekCmd},           {"Qmv Data", TSheet::QmvData},
    {"Motor", TSheet::MotorParameter},         {"QMV", TSheet::QmvParameter},
    {"Accessory", TSheet::AccessoryParameter}, {"VT5200 Hw Info", TSheet::HwInfo},
    {"Crimp Position", TSheet::CrimpPosition},
};

}  // namespace

// The search is case-sensitive and finds the text anywhere. An identity with R51A also contains
// R51, so it would be taken for an R51 if that entry came first.
std::optional<int> PressTypeOfIdentity(const std::string& identity) {
    for (const IdentityTest& t : kIdentityTests)
        if (identity.find(t.text) != std::string::npos) return t.pressType;
    return std::nullopt;
}

// Each type that PressTypeOfIdentity can return has a case here, and RunPressInit relies on that
// by using the result without a null check. A new identity type needs its case too.
std::unique_ptr<TvekFunctionsPress> NewPressOfType(int pressType) {
    switch (pressType) {
        case kPressR41:
            return std::make_unique<TvekR41>();
        case kPressR42:
            return std::make_unique<TvekR42>();
        case kPressR51:
            return std::make_unique<TvekR51>();
        case kPressR51A:
            return std::make_unique<TvekR51A>();
        case kPressR52:
            return std::make_unique<TvekR52>();
        case kPressOlvo0000:
            return std::make_unique<TvekOlvo0000>();
        default:
            return nullptr;
    }
}

std::vector<TTreeNode> BuildFunctionTree(int pressType) {
    TTreeNode parameter{"Parameter", {{"QMV", {{"QMV Statistics", {}}}}, {"Motor", {}}}};
    if (pressType == kPressR51 || pressType == kPressR51A || pressType == kPressR52)
        parameter.Children.push_back({"Crimp Position", {}});
    parameter.Children.push_back({"Accessory", {}});
    // The Common node is added even when it stays empty. The range test below depends on the
    // numeric order of the kPress constants.
    TTreeNode common{"Common", {}};
    if (pressType == kPressR41)
        common.Children.push_back({"VT4100 Hw Info", {}});
    else if (pressType >= kPressR42 && pressType <= kPressR52)
        common.Children.push_back({"VT5200 Hw Info", {}});
    parameter.Children.push_back(std::move(common));
    return {{"Vek Command", {}}, {"Functions", {{"Qmv Data", {}}, std::move(parameter)}}};
}

std::optional<TSheet> SheetOfNode(const std::string& text) {
    for (const NodeSheet& n : kNodeSheets)
        if (text == n.text) return n.sheet;
    return std::nullopt;
}

TMainControls MainControlsFor(bool on, bool hasTerminalMode, bool hasCrimpSets) {
    TMainControls c;
    c.QmvCurves = c.FcReset = c.Start1 = c.Start = c.Start2 = c.Start7 = c.NewReference = c.SupervisorLevel =
        c.UserInput = on;
    c.Terminal = on && hasTerminalMode;
    c.StartExtended = c.CrimpSet = on && hasCrimpSets;
    return c;
}

TMainModel::TMainModel(vexo::IUiDispatcher& ui, TVekPanel& panel, TRcsControl& rcs, TfraQmvData& qmvData,
                       vexo::IUserPrompt* prompt, TTrace* trace)
    : ui_(ui), panel_(panel), rcs_(rcs), qmvData_(qmvData), prompt_(prompt), trace_(trace) {
    sheets_[static_cast<size_t>(TSheet::QmvData)].Page = &qmvData_;
}

// Close uses the RCS and QMV data pages and can call OnChanged, so they must all still exist when
// the model is destroyed.
TMainModel::~TMainModel() { Close(); }

TTrace& TMainModel::Trace() const { return trace_ ? *trace_ : GlobalTrace(); }

void TMainModel::Changed() {
    if (OnChanged) OnChanged();
}

void TMainModel::SetSheetHandlers(TSheet sheet, SheetHandlers handlers) {
    if (sheet == TSheet::Count) return;
    // Replaces the whole entry, including the Page set by the constructor. Handlers for QmvData
    // must carry that Page again, or ReleasePress no longer unbinds it through this table.
    sheets_[static_cast<size_t>(sheet)] = std::move(handlers);
}

void TMainModel::ShowSheetHandler(TSheet sheet) {
    const SheetHandlers& h = sheets_[static_cast<size_t>(sheet)];
    if (sheet == TSheet::QmvData) qmvData_.SetPressType(pressType_);
    if (h.Show)
        h.Show(controller_.get());
    else if (h.Page)
        h.Page->Show(controller_.get());
}

void TMainModel::ShowSheet(TSheet sheet) {
    // Showing the active sheet again does nothing, which is why EnableControls goes through Idle
    // to get the command sheet shown afresh.
    if (sheet == active_ || sheet == TSheet::Count) return;
    const SheetHandlers& old = sheets_[static_cast<size_t>(active_)];
    if (old.Hide)
        old.Hide();
    else if (old.Page)
        old.Page->Hide();
    active_ = sheet;
    Changed();
    ShowSheetHandler(sheet);
}

void TMainModel::FunctionTreeClick(const std::string& nodeText) {
    if (auto sheet = SheetOfNode(nodeText)) ShowSheet(*sheet);
}

void TMainModel::EnableControls(bool on) {
    ShowSheet(TSheet::Idle);
    if (on) ShowSheet(TSheet::VekCmd);
    controls_ = MainControlsFor(on, on && press_ && press_->hasTerminalMode(),
                                on && press_ && press_->hasCrimpSets());
    rcs_.EnableControl(on);
    panel_.AllOff();
    Changed();
    // Clearing a level that is set calls the press and throws without one. RunPressInit therefore
    // switches the controls off before it releases the old press.
    if (!on) {
        SetSupervisorLevel(false);
        SetUserInput(false);
    }
}

TvekFunctionsPress& TMainModel::RequirePress(const char* what) {
    if (!press_) throw EVekAssertion(std::string("Assertion failed: no press (") + what + ")", kUnit);
    return *press_;
}

void TMainModel::SetSupervisorLevel(bool checked) {
    // This test also lets EnableControls(false) run without a press, as long as the level is
    // already clear.
    if (checked == supervisor_) return;
    supervisor_ = checked;
    Changed();
    RequirePress("ckSupervisorLevelClick").setSupervisorLevel(checked);
}

void TMainModel::SetUserInput(bool checked) {
    if (checked == userInput_) return;
    userInput_ = checked;
    Changed();
    RequirePress("ckUserInputClick").enableUserLevel(checked);
}

void TMainModel::SetCrimpSet(int value) {
    // The lower limit of 0 matters because btSTARTClick casts the value to unsigned 16 bits, where
    // -1 would become 65535.
    crimpSet_ = value < 0 ? 0 : value > kCrimpSetMax ? kCrimpSetMax : value;
}

void TMainModel::ShowIpcState(bool connected) {
    ipcState_ = connected;
    Changed();
}

void TMainModel::ResetPanel() { panel_.AllOff(); }

void TMainModel::ReleasePress() {
    // Nothing may queue on the controller once it is gone: the series and
    // the RCS page's timers stop first. Then the controller's loop ends, the
    // pages let go, and only then the link closes.
    ++releases_;
    qmvData_.StopSeries();
    rcs_.Unbind();
    controller_.reset();
    for (SheetHandlers& h : sheets_)
        if (h.Page) h.Page->Unbind();
    if (press_) {
        press_->close();
        press_.reset();
    }
}

// Queues the work on the controller, which must exist, and waits for it. False means a release
// came in between: the caller must then leave controller_ and press_ alone, and an exception from
// the work is dropped. Otherwise that exception is thrown on to the caller.
bool TMainModel::OnController(std::function<void()> work) {
    const uint64_t release = releases_;
    // The shared pointer keeps the job alive even if the controller is destroyed during the wait.
    const std::shared_ptr<TVekJob> job = controller_->Queue(std::move(work));
    ++waiting_;
    Changed();
    try {
        if (WaitFor) WaitFor([&job] { return job->Done(); });
        job->Wait();
    } catch (...) {
        --waiting_;
        Changed();
        throw;
    }
    --waiting_;
    Changed();
    if (releases_ != release) return false;
    job->Rethrow();
    return true;
}

// The press's identity through a temporary plain link, on the controller thread.
std::string TMainModel::Identify(int port) {
    std::string identity;
    TTrace* pressTrace = &PressTrace;
    if (!OnController([&identity, port, pressTrace] {
            TVek link;
            try {
                link.SetComPort(port);
                link.DeviceTrace = pressTrace;
                link.open();
                link.init();
                identity = link.getId();
                link.close();
            } catch (...) {
                // The link is closed on failure as well, so that a later attempt can open the same
                // port.
                link.close();
                throw;
            }
        }))
        throw TOvertaken{};
    // Reached only when not overtaken, so an old identity cannot replace that of a newer
    // initialisation.
    pressId_ = identity;
    Changed();
    return identity;
}

void TMainModel::PressInit() { RunPressInit(); }

// False means only that another release overtook this run; having no port also returns true, and
// failures are thrown.
bool TMainModel::RunPressInit() {
    pressId_.clear();
    pressSw_.clear();
    EnableControls(false);
    caption_ = "vekStation";
    Changed();
    const int32_t port = PortNumber ? PortNumber() : 0;
    if (port <= 0) return true;
    caption_ += "  (" + std::to_string(port) + ")";
    Changed();

    ReleasePress();
    // Read after ReleasePress, because that call raises the count itself.
    const uint64_t release = releases_;
    // The controller of this initialisation waits for the press in its place.
    controller_ = std::make_unique<TVekController>(&panel_, ui_, prompt_);
    try {
        const std::string identity = Identify(port);
        tree_.clear();
        Changed();
        const std::optional<int> type = PressTypeOfIdentity(identity);
        if (!type)
            throw EVekAssertion("Assertion failed: unknown press identity \"" + identity + "\"", kUnit);
        pressType_ = *type;
    } catch (const TOvertaken&) {
        // The newer run may already have its own controller, which a ReleasePress here would
        // destroy. The count is compared below for the same reason.
        return false;
    } catch (...) {
        if (releases_ == release) ReleasePress();
        throw;
    }
    press_ = NewPressOfType(pressType_);
    try {
        TvekFunctionsPress* press = press_.get();
        TTrace* pressTrace = &PressTrace;
        std::string sw;
        if (!OnController([press, pressTrace, port, &sw] {
                press->SetComPort(port);
                press->DeviceTrace = pressTrace;
                press->Open();
                press->init();
                sw = press->getSwVersion();
            }))
            return false;
        pressSw_ = sw;
        Changed();
        // The controller gets the press only once it is open and initialised. The RCS page and the
        // controls come after that, since EnableControls shows the command sheet with this
        // controller.
        controller_->SetPress(press_.get());
        rcs_.Init(controller_.get());
        tree_ = BuildFunctionTree(pressType_);
        Changed();
        EnableControls(true);
        Trace().Add("TfrmMain.PressInit (1)");
    } catch (...) {
        if (releases_ != release) throw;
        Trace().Add("TfrmMain.PressInit (2)");
        // The raw command page may have been shown with the controller.
        ShowSheet(TSheet::Idle);
        ReleasePress();
        // Set directly, because EnableControls(false) would call the press for a level still set,
        // and the press is gone by now.
        controls_ = MainControlsFor(false, false, false);
        rcs_.EnableControl(false);
        Changed();
        throw;
    }
    return true;
}

void TMainModel::StartQmvDataSeries() {
    Trace().Add("StartQmvDataSeries call PressInit()");
    if (!RunPressInit()) return;
    Trace().Add("StartQmvDataSeries PressInit() done");
    if (Delay) Delay(kSeriesDelayMs);
    Trace().Add("StartQmvDataSeries RcsSra = on");
    rcs_.SetSraOn(true);
    // Runs the page's show step without changing active_, so the page has the new controller and
    // press type before the series starts.
    ShowSheetHandler(TSheet::QmvData);
    if (Repaint) Repaint();
    if (Delay) Delay(kSeriesDelayMs);
    Trace().Add("StartQmvDataSeries StartSeries()");
    qmvData_.StartSeries();
}

void TMainModel::StopQmvDataSeries() { qmvData_.StopSeries(); }

void TMainModel::Close() {
    // Going to Idle first lets the old sheet's hide step run while the controller and press still
    // exist.
    ShowSheet(TSheet::Idle);
    ReleasePress();
}

void TMainModel::btSTARTClick() {
    if (!controls_.Start || !controller_) return;
    if (startExtended_)
        controller_->cmdVekStartExt(static_cast<uint16_t>(crimpSet_));
    else
        controller_->cmdVekStart();
}

void TMainModel::btSTART_1Click() {
    if (controller_) controller_->cmdVekStart1();
}

void TMainModel::btSTART_2Click() {
    if (controller_) controller_->cmdVekStart2();
}

void TMainModel::btStart_7Click() {
    if (controller_) controller_->cmdVekStart7();
}

void TMainModel::btVekFcResetClick() { RequirePress("btVekFcResetClick").fcReset(); }

void TMainModel::btQmvNewReferenceClick() {
    // The controller has a press only after SetPress, so this throws during an initialisation even
    // if press_ already exists.
    if (!controller_ || !controller_->Press())
        throw EVekAssertion("Assertion failed: no controller press (btQmvNewReferenceClick)", kUnit);
    controller_->Press()->newReference(1);
}

}  // namespace vek
