/*
 * Carries each READY of the press to the results, the repeat control and the log. GetData reads on
 * the controller thread and posts a copy; the posted call stores it in Results and then tells the
 * repeat control, whose cycle handler leads through AutoGet to the panel and SendValue.
 * ResultValid links the other hooks to this path: a start clears it, a result sets it, and AutoGet
 * needs it unless forced. Show has to come first, since it binds the press and registers the
 * hooks.
 */
#include "vekstation/vek/QmvData.h"

#include "platform/settings.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "vekstation/vek/MyRegistry.h"
#include "vekstation/vek/uTrace.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

namespace {
constexpr char kRepeatTime[] = "QmvDataRepeatTime";
constexpr char kCycles[] = "QmvDataCycles";
constexpr char kWarmupEnabled[] = "QmvDataWarmupEnabled";
constexpr char kWarmupCycles[] = "QmvDataWarmupCycles";
}  // namespace

TfraQmvData::TfraQmvData(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers, const TMyRegistry& settings,
                         vexo::IUserPrompt* prompt, TTrace* trace)
    : RepeatControl(timers),
      ui_(ui),
      settings_(settings),
      prompt_(prompt),
      trace_(trace),
      self_(std::make_shared<TfraQmvData*>(this)) {
    // A missing value leaves the repeat control's setting as it was, and a missing key leaves all
    // four.
    if (auto key = settings_.OpenForReading()) {
        if (auto v = key->GetDword(kRepeatTime)) RepeatControl.SetRepeatTime(static_cast<int32_t>(*v));
        if (auto v = key->GetDword(kCycles)) RepeatControl.SetCycles(static_cast<int32_t>(*v));
        if (auto v = key->GetDword(kWarmupEnabled)) RepeatControl.SetWarmUpEnabled(*v != 0);
        if (auto v = key->GetDword(kWarmupCycles)) RepeatControl.SetWarmUpCycles(static_cast<int32_t>(*v));
    }
    RepeatControl.SetOnCycle([this](TfraRepeatControl& sender) { CycleCounted(sender); });
    Trace().Add("TfraQmvData.Create done");
}

// A posted call that runs later finds the page gone through its weak pointer and returns.
TfraQmvData::~TfraQmvData() { *self_ = nullptr; }

TTrace& TfraQmvData::Trace() const { return trace_ ? *trace_ : GlobalTrace(); }

void TfraQmvData::Show(TVekController* controller) {
    TFrameVekBase::Show(controller);
    controller->SetReadyHook([this](TVekController* sender) { GetData(sender); });
    controller->SetErrorHook([this](TVekController* sender) { PressError(sender); });
    controller->SetResultHook([this](TVekController* sender) { ResultReady(sender); });
    controller->SetStartHook([this](TVekController* sender) { BeforeStart(sender); });
    RepeatControl.Init(controller);
    RepeatControl.SetOnCycle([this](TfraRepeatControl& sender) { CycleCounted(sender); });
    ResultValid = false;
    dspVisible_ = pressType_ == kPressTypeR42;
    {
        // GetData uses the rows under the same lock on the controller thread, so they are not
        // switched in the middle of a read.
        std::lock_guard<std::mutex> lock(dspMutex_);
        ukz_.SetActive(dspVisible_);
        i2t_.SetActive(dspVisible_);
    }
    Trace().Add("TfraQmvData.Show done");
}

void TfraQmvData::Unbind() {
    RepeatControl.Unbind();
    TFrameVekBase::Unbind();
}

void TfraQmvData::WithDspRows(const std::function<void(TfraUkz&, TfraI2t&)>& fn) {
    std::lock_guard<std::mutex> lock(dspMutex_);
    fn(ukz_, i2t_);
}

void TfraQmvData::GetData(TVekController*) {
    Trace().Add("TfraQmvData.GetData");
    TvekFunctionsPress* press = Press;
    if (!press) throw EVekAssertion("Assertion failed: page not bound to a press", "QmvData");
    {
        // The lock is held during both press reads, so a WithDspRows call on the main thread waits
        // until they end.
        std::lock_guard<std::mutex> lock(dspMutex_);
        ukz_.Update(*press);
        i2t_.Update(*press);
    }
    read_.ReadFromPress(press);
    std::weak_ptr<TfraQmvData*> self = self_;
    // The results are captured by value, because the next READY may refill read_ before the main
    // thread runs this call.
    ui_.Post([self, results = read_] {
        auto p = self.lock();
        if (!p || !*p) return;
        TfraQmvData& page = **p;
        page.Results = results;
        if (page.OnChanged) page.OnChanged();
        // This comes after Results is stored: the cycle handler it can set off logs and sends from
        // Results, and would otherwise take the values of the previous READY.
        page.RepeatControl.PressReady(true);
    });
}

void TfraQmvData::ResultReady(TVekController*) {
    ResultValid = true;
    RepeatControl.SetResultSeen(true);
}

// Written on the controller thread and read by AutoGet on the main thread, hence the atomic flag.
void TfraQmvData::BeforeStart(TVekController*) { ResultValid = false; }

void TfraQmvData::PressError(TVekController*) { RepeatControl.PressError(); }

void TfraQmvData::AutoGet(bool force) {
    // A cycle counted during warm-up stops here even with Auto on and a valid result; btGetClick
    // forces its way past this test, but not past the next one.
    if (!force && !(Auto && ResultValid && !RepeatControl.WarmupActive)) return;
    if (!Panel.ResultsOn()) return;
    Panel.NextCycle();
    Panel.LogResults(Results);
    if (SendValue) SendValue(int32_t{Results.FP});
}

void TfraQmvData::StartSeries() {
    Trace().Add("TfraQmvData.StartSeries");
    RepeatControl.Start();
}

void TfraQmvData::StopSeries() { RepeatControl.Stop(); }

void TfraQmvData::btnControlClick() {
    // The settings are saved on each click, whether it starts or stops the series; when the key
    // cannot be opened, the click still takes effect.
    if (auto key = settings_.OpenForWriting()) {
        key->SetDword(kRepeatTime, static_cast<uint32_t>(RepeatControl.RepeatTime()));
        key->SetDword(kCycles, static_cast<uint32_t>(RepeatControl.Cycles()));
        key->SetDword(kWarmupEnabled, RepeatControl.WarmUpEnabled() ? 1 : 0);
        key->SetDword(kWarmupCycles, static_cast<uint32_t>(RepeatControl.WarmUpCycles()));
    }
    RepeatControl.btnControlClick();
}

void TfraQmvData::ResetClick() {
    vexo::IUserPrompt& prompt = prompt_ ? *prompt_ : vexo::UserPrompt();
    if (prompt.MessageBox("Confirm Reset?", "Confirm", vexo::MB_YESNO | vexo::MB_ICONQUESTION) == vexo::IDYES)
        Panel.Reset();
}

}  // namespace vek
