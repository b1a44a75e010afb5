/*
 * Turns a bar position into a nominal position that is written to the press, and brings measured
 * values back into the edits and the log. ReadyHook collects the values in a Reading on the
 * controller thread; Apply takes them over on the main thread, fills Entry and then tells the
 * repeat control, whose cycle handler LogEntry writes that Entry as a row. Show has to come first,
 * because it binds the press, loads Scale and places the bar.
 */
#include "vekstation/vek/uCrimpPositionControl.h"

#include <algorithm>
#include <cmath>

#include "platform/ui_dispatcher.h"
#include "vekstation/vek/uVekController.h"
#include "vekstation/vek/ufraDspPar.h"

namespace vek {

namespace {
const char* const kHeadings[] = {"FP", "Crimp Pos", "RSO", "i2t_mot", "t_hs", "UKZ"};
constexpr uint8_t kSubI2tMot = 20, kSubTHs = 9, kSubUkz = 8;
}  // namespace

int32_t RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double rest = value - down;
    double r = down;
    // floor keeps rest between 0 and 1 for negative values too. 2.5 gives down 2, which is even,
    // and stays 2; -2.5 gives down -3, whose fmod is -1 and not 0, so the result is -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) r = down + 1.0;
    // The clamp has to come before the cast, since converting a double outside the int32_t range
    // is undefined; 3e9 ends as INT32_MAX.
    return static_cast<int32_t>(std::clamp(r, double{INT32_MIN}, double{INT32_MAX}));
}

TDataTable::TDataTable(TWorkbook& book) : book_(book) { Clear(); }

void TDataTable::Clear() {
    book_.Clear();
    for (int col = 1; col <= 6; ++col) book_.SetText(1, col, kHeadings[col - 1]);
    row_ = 2;
}

void TDataTable::AddEntry(const TDataTableEntry& e) {
    // Same order as kHeadings: a value moved here without its heading would land in the wrong
    // column.
    const int32_t values[] = {e.FP, e.CrimpPos, e.RSO, e.I2tMot, e.THs, e.Ukz};
    for (int col = 1; col <= 6; ++col) book_.SetNumber(row_, col, values[col - 1]);
    ++row_;
}

// What the ready hook read on the controller thread.
struct TfraCrimpPosition::Reading {
    int32_t i2tMot = 0, tHs = 0, ukz = 0;
    int16_t actual = 0;
    int16_t peakForce = 0, rso = 0;
};

TfraCrimpPosition::TfraCrimpPosition(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers)
    : RepeatControl(timers), ui_(ui), self_(std::make_shared<TfraCrimpPosition*>(this)) {
    for (std::string* edit : {&edNominalCrimpPosition_um, &edNominalCrimpPosition_Inc, &edDebugPeakForce,
                              &edActualCrimpPosition_um, &edActualCrimpPosition_Inc,
                              &edDifferenceCrimpPosition_inc, &ed_i2t_mot, &ed_ths, &ed_UKZ, &edRSO})
        edit->assign(1, '0');
}

// Pending posts hold only a weak pointer to self_. Nulling the target first means that a post
// which still locks it finds null and returns.
TfraCrimpPosition::~TfraCrimpPosition() { *self_ = nullptr; }

TvekFunctionsPress& TfraCrimpPosition::RequirePress() {
    if (!Press) throw EVekAssertion("Assertion failed: page not bound to a press", "uCrimpPositionControl");
    return *Press;
}

void TfraCrimpPosition::Changed() {
    if (OnChanged) OnChanged();
}

void TfraCrimpPosition::Show(TVekController* controller) {
    // Binding throws for a missing controller or press, so it comes before the hooks: on failure
    // none is registered and no null controller is used.
    TFrameVekBase::Show(controller);
    controller->SetReadyHook([this](TVekController* sender) { ReadyHook(sender); });
    controller->SetStartHook([this](TVekController* sender) { BeforeStart(sender); });
    controller->SetErrorHook([this](TVekController* sender) { PressError(sender); });
    TvekFunctionsPress& press = RequirePress();
    // Scale must be loaded before the nominal position is set, because the increments shown are
    // NominalUm divided by it.
    Scale = press.crimpPositionResolution();
    // The press counts in steps of 10 µm: a reading of 45 becomes 450 µm, which puts the bar at
    // 100 + 0 - 45 = 55.
    SetNominalPosition(int32_t{press.getCrimpPosition()} * 10);
    // The bar only follows a position it can show; placing it writes nothing.
    if (NominalUm >= kTrackBarMin * 10 && NominalUm <= kTrackBarMax * 10)
        trackBarPosition_ = kTrackBarMax + kTrackBarMin - NominalUm / 10;
    RepeatControl.Init(controller);
    RepeatControl.SetOnCycle([this](TfraRepeatControl& sender) { LogEntry(sender); });
    Table.Clear();
    Changed();
}

void TfraCrimpPosition::Unbind() {
    // The repeat control keeps its own pointers to the controller and the press, so clearing those
    // of the page alone would leave it with stale ones.
    RepeatControl.Unbind();
    TFrameVekBase::Unbind();
}

// Changes the field and the two edits only; the press is not written and the bar does not move. At
// a Scale of 2.5, 450 µm shows as 180 increments.
void TfraCrimpPosition::SetNominalPosition(int32_t um) {
    NominalUm = um;
    edNominalCrimpPosition_um = std::to_string(NominalUm);
    edNominalCrimpPosition_Inc = std::to_string(NominalInc());
}

void TfraCrimpPosition::SetActualPosition(int16_t inc) {
    ActualInc = inc;
    edActualCrimpPosition_Inc = std::to_string(ActualInc);
    edActualCrimpPosition_um = std::to_string(RoundHalfEven(ActualInc * Scale));
    // Nominal minus actual, in increments: 180 against an actual 176 gives 4, and an actual
    // position above the nominal one gives a negative number.
    edDifferenceCrimpPosition_inc = std::to_string(NominalInc() - ActualInc);
}

void TfraCrimpPosition::MoveTrackBar(int position) {
    position = std::clamp(position, kTrackBarMin, kTrackBarMax);
    // Without this return, a move that ends where the bar already stands would write the press and
    // teach a reference again.
    if (position == trackBarPosition_) return;
    trackBarPosition_ = position;
    CrimpPositionTrackBarChange();
}

void TfraCrimpPosition::CrimpPositionTrackBarChange() {
    // The bar runs upside down: position 20 gives (80 + 0) * 10 = 800 µm, position 100 gives 0.
    // Show uses the inverse of this formula, so the two must change together.
    SetNominalPosition((std::abs(trackBarPosition_ - kTrackBarMax) + kTrackBarMin) * 10);
    Changed();
    TvekFunctionsPress& press = RequirePress();
    press.setCrimpPosition(NominalUm / 10);
    if (QmvTeach) press.newReference(1);
}

void TfraCrimpPosition::SbIncreaseCrimpheightClick() {
    // A greater height means a smaller bar position, hence the step down.
    if (trackBarPosition_ > kTrackBarMin) MoveTrackBar(trackBarPosition_ - 1);
}

void TfraCrimpPosition::SbDecreaseCrimpheightClick() {
    if (trackBarPosition_ < kTrackBarMax) MoveTrackBar(trackBarPosition_ + 1);
}

void TfraCrimpPosition::ReadyHook(TVekController*) {
    TvekFunctionsPress& press = RequirePress();
    Reading r;
    r.i2tMot = press.readDspParameter(kDspDriveStatus, kSubI2tMot);
    r.tHs = press.readDspParameter(kDspDriveStatus, kSubTHs);
    r.ukz = press.readDspParameter(kDspDriveStatus, kSubUkz);
    r.actual = press.getActualCrimpPosition();
    r.peakForce = press.getPeakForce();
    r.rso = press.getRSO();
    // The post may run after the page is gone, so it carries a weak pointer and a copy of the
    // reading instead of a bare this.
    std::weak_ptr<TfraCrimpPosition*> self = self_;
    ui_.Post([self, r] {
        auto p = self.lock();
        if (!p || !*p) return;
        (*p)->Apply(r);
    });
}

void TfraCrimpPosition::Apply(const Reading& r) {
    ed_i2t_mot = std::to_string(r.i2tMot);
    Entry.I2tMot = r.i2tMot;
    ed_ths = std::to_string(r.tHs);
    Entry.THs = r.tHs;
    ed_UKZ = std::to_string(r.ukz);
    Entry.Ukz = r.ukz;
    // A negative reading is not taken over; ActualInc and its edits keep the last accepted
    // position.
    if (r.actual >= 0) SetActualPosition(r.actual);
    edDebugPeakForce = std::to_string(r.peakForce);
    Entry.FP = r.peakForce;
    // Taken from ActualInc and not from the reading, so the log row agrees with the edit even
    // after a negative reading.
    Entry.CrimpPos = ActualInc;
    edRSO = std::to_string(r.rso);
    Entry.RSO = r.rso;
    Changed();
    // Has to stay last: it can call LogEntry before it returns, and that writes Entry as it
    // stands.
    RepeatControl.PressReady(true);
}

void TfraCrimpPosition::PressError(TVekController*) { RepeatControl.PressError(); }

void TfraCrimpPosition::fraRepeatControl1btnControlClick() {
    // Read before the click changes it. A started series shows as State 1, while Running() turns
    // true only at the next READY, so State is what tells a start from a stop.
    const bool wasRunning = RepeatControl.Running();
    RepeatControl.btnControlClick();
    if (!wasRunning && RepeatControl.State == 1) Table.Clear();
}

}  // namespace vek
