/*
 * Runs the main view: it opens and closes the session context, passes timer ticks and service
 * events to the devices, and turns their changes into redraws. RunService and Service collect the
 * devices' change flags and choose the flags for Update; RunUpdate then draws the canvases, fills
 * the dialog bar and calls the host's windows and gauges. They share context_, which the plotter
 * also reaches through a plain pointer, and projectOpen_, which decides between curve page and
 * logo. Init has to come first, because RunUpdate does nothing without a host. Nested service
 * calls are queued, while nested updates are dropped.
 */
#include "zem/charts/display.h"

#include <cstdio>
#include <functional>
#include <optional>

#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/display_host.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/charts/visible_curves.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

constexpr const char* kNoCurveTemperature = "(-----)";
constexpr const char* kNoDeviceTemperature = "-----";
// The same text Counter builds without a curve and a list, so a closed project and an empty
// session look alike.
constexpr const char* kNoCurves = "0/0";
constexpr int kRelayOffText = 10025;  // "not active"
constexpr int kLoadedText = 1744;     // "Loaded:"
constexpr int kCurveStripLeft = 270;
constexpr double kCurveStripPitch = 7.5;

DBChildren* CurvesOf(CDataObject* session) {
    return session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
}

// A null list counts as empty, so a missing session gives a range of 0 and stops the upward steps
// in StepCurve.
int CountOf(DBChildren* list) { return list ? list->GetCount() : 0; }

// Row `index` (1-based) of the session's curves; null when anything is missing.
CDataObject* CurveOf(CDataObject* session, int32_t index) {
    DBChildren* list = CurvesOf(session);
    if (!list || index < 1 || index > list->GetCount()) return nullptr;
    return list->GetItem(index);
}

// No curve gives 0, the same position the reset in RunUpdate sends to the scroll bars.
int PositionOf(CDataObject* curve) { return curve ? curve->GetIndexInParent() : 0; }

std::string Counter(CDataObject* curve, DBChildren* list) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", PositionOf(curve), CountOf(list));
    return text;
}

// Temperature / UnitTemp of the row and its session; nothing when UnitTemp is 0.
std::optional<double> Temperature(CDataObject* row, CDataObject* session) {
    const std::optional<double> unit = rowfield::Double(session, session_fields::kUnitTemp);
    if (!row || !unit || *unit == 0.0) return std::nullopt;
    // A row without a temperature counts as 0.0, so it shows a number and not the dashes. With
    // Temperature 234 and UnitTemp 10 the result is 23.4.
    return rowfield::Double(row, curve_fields::kTemperature).value_or(0.0) / *unit;
}

}  // namespace

CDisplay::CDisplay() : plotter_(std::make_unique<CPlotter>()) {}

CDisplay::~CDisplay() {
    // The explicit calls fix the teardown order, which would otherwise follow the order in which
    // the members are declared.
    context_.reset();
    plotter_.reset();
    curveCanvas_.Release();
    logoCanvas_.Release();
}

// Null as long as no host is set, so callers here that use the view themselves test it first.
IDeviceView* CDisplay::DeviceView() const { return host_ ? host_->DeviceView() : nullptr; }

void CDisplay::Init(IDisplayHost* host, int width, int height) {
    host_ = host;
    IPlotWindow* window = host ? host->ViewWindow() : nullptr;
    curveCanvas_.InitForWindow(window, width, height, false, false);
    logoCanvas_.InitForWindow(window, width, height, true, false);
    plotter_->CreateResources();
    // Layout takes an unsigned width, so a negative one is raised to 0; cast directly, -1 would
    // become 4294967295.
    plotter_->Layout(static_cast<unsigned>(width > 0 ? width : 0), height, false);
}

void CDisplay::ResetCanvasesAndTimers() {
    if (const CPlotResources* r = plotter_->Resources()) {
        logoCanvas_.Clear(&r->WhiteBrush);
        curveCanvas_.Clear(&r->BlackBrush);
    }
    // Both records start again as neither active nor running. The device period returns to its
    // default until OpenProject reads one from the project.
    deviceTimer_ = DisplayTimer{0, 0, kDeviceTimerId, kDefaultDevicePeriodMs};
    bookkeepingTimer_ = DisplayTimer{0, 0, kBookkeepingTimerId, kBookkeepingPeriodMs};
}

// ---- projects ----

void CDisplay::DropContext() {
    // Queued service calls were meant for the context that is going away and must not reach the
    // next one. The plotter does not own the context, so its pointer is cleared before the reset
    // and never refers to a destroyed object.
    deferred_.clear();
    plotter_->sessionContext = nullptr;
    context_.reset();
}

void CDisplay::OpenProject(CDataObject* project, CDataObject* root) {
    try {
        // Only with both a project and a root does a new context replace the old one. Otherwise
        // the existing context is opened again with a null project and no device list, and without
        // a context nothing happens.
        const bool fresh = project && root;
        DBChildren* devices = nullptr;
        if (fresh) {
            devices = root->GetChildListByName("DEVICES");
            DropContext();
            context_ = std::make_unique<CSessionContext>();
        } else if (!context_) {
            return;
        }
        context_->OpenProject(fresh ? project : nullptr, devices, DeviceView());
        if (context_->AreaMode) GetDisplayUnitSettings().forceFactor1 = 1.0;
        plotter_->sessionContext = context_.get();
        if (CDataObject* shown = context_->Project()) {
            // The period has to be set before the timers start below, since ControlTimer hands it
            // to the host only at a start. A ComTimeOut of 250 is taken as it is; 0 or a negative
            // value gives the default.
            const int32_t period = RecordInt(shown->GetRecord(), "ComTimeOut");
            deviceTimer_.Period = period > 0 ? period : kDefaultDevicePeriodMs;
            context_->PollPeriodMs = deviceTimer_.Period;
        }
        if (!timersSuspended_) {
            ControlTimer(&deviceTimer_, kTimerStart);
            ControlTimer(&bookkeepingTimer_, kTimerStart);
        }
    } catch (...) {
    }
}

void CDisplay::OpenDeviceByType(int deviceType, CDataObject* root) {
    if (!root) return;
    try {
        DBChildren* devices = root->GetChildListByName("DEVICES");
        // An existing context is reused, so unlike a fresh OpenProject this neither clears the
        // queued service calls nor replaces the context object.
        if (!context_) context_ = std::make_unique<CSessionContext>();
        context_->OpenDeviceByType(deviceType, devices, DeviceView());
        if (context_->AreaMode) GetDisplayUnitSettings().forceFactor1 = 1.0;
        plotter_->sessionContext = context_.get();
        if (!timersSuspended_) {
            ControlTimer(&deviceTimer_, kTimerStart);
            ControlTimer(&bookkeepingTimer_, kTimerStart);
        }
    } catch (...) {
    }
}

void CDisplay::LoadCompareSession(CDataObject* session) {
    try {
        if (context_) context_->LoadCompareSession(session);
    } catch (...) {
    }
}

void CDisplay::CloseProject() {
    // A second call that arrives while a close is under way returns at once, so the devices are
    // not switched off twice.
    if (closing_) return;
    closing_ = true;
    const bool wasOpen = projectOpen_ != 0;
    try {
        // The order matters. The timers stop before the devices are switched off, and the context
        // must still exist for SwitchOffDevices. projectOpen_ becomes 0 before Update, which would
        // otherwise treat the project as open although its context is gone.
        ControlTimer(&deviceTimer_, kTimerStop);
        ControlTimer(&bookkeepingTimer_, kTimerStop);
        if (wasOpen && context_) context_->SwitchOffDevices();
        DropContext();
        if (wasOpen) {
            if (IDeviceView* view = DeviceView()) view->RefreshDeviceCaptions();
        }
        projectOpen_ = 0;
        Update(kClosedFlags);
    } catch (...) {
        // A failure on the way still ends in the closed state, with the context dropped and
        // projectOpen_ at 0.
        DropContext();
        projectOpen_ = 0;
    }
    closing_ = false;
}

// ---- device service ----

void CDisplay::ServiceDevices(int event, unsigned flag, int mask) { RunService({false, event, flag, mask}); }

// A tick is event 1 with flag 0; mask 3 is bit 1 for the first device plus bit 2 for the second.
void CDisplay::KickDevices() { RunService({true, 1, 0, 3}); }

void CDisplay::RunService(const ServiceCall& call) {
    // A call that comes in while another is running waits in the queue, so no device task is
    // entered again from within a running one.
    if (servicing_) {
        Defer(call);
        return;
    }
    servicing_ = true;
    try {
        if (call.tick && context_) context_->CheckDevicesAlive();
        Service(call.event, call.flag, call.mask);
    } catch (...) {
    }
    // Reached after an exception too; if the flag stayed set, each later call would be queued and
    // none would run.
    servicing_ = false;
    if (!deferred_.empty()) PostDeferred();
}

void CDisplay::Defer(const ServiceCall& call) {
    // Ticks that pile up behind a running service count once, as a
    // window's pending timer does; every telegram's call is kept.
    if (call.tick) {
        for (const ServiceCall& waiting : deferred_)
            if (waiting.tick) return;
    }
    deferred_.push_back(call);
}

void CDisplay::PostDeferred() {
    vexo::IUiDispatcher* dispatcher = host_ ? host_->Dispatcher() : nullptr;
    // Without a dispatcher the queue is worked off right here. RunDeferred calls RunService, which
    // may end in PostDeferred again; draining_ makes that inner call return, so the loop in
    // RunDeferred takes the next entry and the stack does not grow with the queue.
    if (!dispatcher) {
        if (draining_) return;
        draining_ = true;
        RunDeferred();
        draining_ = false;
        return;
    }
    // One posted drain is enough, since it takes calls until the queue is empty.
    if (drainPosted_) return;
    drainPosted_ = true;
    // The posted function can run after this object is destroyed, so it checks the weak pointer
    // before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    dispatcher->Post([this, alive] {
        if (alive.expired()) return;
        // Cleared before the drain, so that calls queued from now on can post another one. A drain
        // that finds the queue empty does nothing.
        drainPosted_ = false;
        RunDeferred();
    });
}

void CDisplay::RunDeferred() {
    while (!deferred_.empty() && !servicing_) {
        // Copied and removed before it runs, because the call may close the project; DropContext
        // then clears the queue, and a reference into it would dangle.
        const ServiceCall call = deferred_.front();
        deferred_.pop_front();
        RunService(call);
    }
}

void CDisplay::Service(int event, unsigned flag, int mask) {
    if (mask == 0 || !context_) return;
    bool state = false;
    bool data1 = false;
    bool data2 = false;
    bool full = false;
    bool calibrationRow = false;
    // Runs one device's task if its mask bit is set, then moves its change flags into the locals.
    // The flags are collected even when the mask leaves the device out, so changes made elsewhere
    // are shown too. Each flag is cleared as it is read, so a change leads to one redraw. A device
    // whose TaskState is -1 is skipped entirely.
    auto step = [&](CHardware* device, int bit, bool& data) {
        if (!device || device->TaskState == -1) return;
        if (mask & bit) device->RunTask(event, static_cast<int>(flag));
        if (device->StateChanged || device->RelayChanged) {
            state = true;
            device->StateChanged = false;
            device->RelayChanged = false;
        }
        if (device->DataChanged) {
            data = true;
            device->DataChanged = false;
        }
        if (device->SessionChanged) {
            full = true;
            device->SessionChanged = false;
        }
        if (device->CalibrationRow) {
            calibrationRow = true;
            device->CalibrationRow = false;
        }
    };
    step(context_->GetFirstDevice(), 1, data1);
    // A step may have closed the project.
    step(context_ ? context_->GetSecondDevice() : nullptr, 2, data2);
    // Two or more kinds of change are merged into one full refresh. If both devices bring data,
    // data1 and data2 add up to 2 and a single Update replaces two partial ones; data1 alone gives
    // just kDevice1DataFlags. A changed session forces the full refresh by itself.
    if (int(state) + int(data1) + int(data2) >= 2) full = true;
    if (state && !full) Update(kStateChangedFlags);
    if (data1 && !full) Update(kDevice1DataFlags);
    if (data2 && !full) Update(kDevice2DataFlags);
    if (full) Update(kFullRefreshFlags);
    if (calibrationRow) AddCalibrationRow();
}

// ---- curves, timers, size ----

void CDisplay::StepCurve(unsigned op, int value) {
    try {
        if (context_) {
            SessionSelection& sel = context_->Selection();
            // Ops 1 and 2 move the measured curve, 4 and 5 the compare curve. Upward steps stop at
            // the curve count, downward steps at 1. With 12 curves, op 1 turns 11 into 12 and then
            // leaves it there.
            switch (op) {
                case 1:
                    if (sel.MeasuredCurve < CountOf(CurvesOf(context_->GetNewestSession())))
                        ++sel.MeasuredCurve;
                    break;
                case 2:
                    if (sel.MeasuredCurve > 1) --sel.MeasuredCurve;
                    break;
                case 4:
                    if (sel.CompareCurve < CountOf(CurvesOf(context_->CompareSession()))) ++sel.CompareCurve;
                    break;
                case 5:
                    if (sel.CompareCurve > 1) --sel.CompareCurve;
                    break;
                case 7:
                    // Ops 7 and 8 store the value without a range check. CurveOf returns null for
                    // a number outside 1 to the count, so such a selection shows no curve.
                    sel.CompareCurve = value;
                    break;
                case 8:
                    sel.MeasuredCurve = value;
                    break;
                default:  // 3 and 6: the Delete commands only redraw
                    break;
            }
        }
    } catch (...) {
    }
    // Outside the try block, so the redraw also follows a failed step, an unknown op or a missing
    // context.
    Update(kCurveStepFlags);
}

void CDisplay::ControlTimer(DisplayTimer* timer, uint8_t op) {
    if (timersSuspended_ || !timer) return;
    vexo::ITimerHost* timers = host_ ? host_->Timers() : nullptr;
    // The callback captures copies of the host pointer and the id, not this object or the timer
    // record, so the host has to outlive its timers. Running is set even when there is no timer
    // host.
    auto start = [&] {
        timer->Running = 1;
        if (!timers) return;
        IDisplayHost* host = host_;
        const int id = timer->Id;
        timers->StartTimer(id, static_cast<uint32_t>(timer->Period),
                           [host, id] { host->OnDisplayTimer(id); });
    };
    auto stop = [&] {
        timer->Running = 0;
        if (timers) timers->StopTimer(timer->Id);
    };
    switch (op) {
        case kTimerStart:
            // Active means the timer was started and not stopped; Running means it is ticking now.
            // A pause clears Running alone, so a start on a paused timer sets it going again, and
            // a start on a running one changes nothing.
            if (!timer->Active) {
                timer->Active = 1;
                start();
            } else if (!timer->Running) {
                start();
            }
            break;
        case kTimerStop:
            if (timer->Active && timer->Running) {
                timer->Active = 0;
                stop();
            }
            break;
        case kTimerPause:
            if (timer->Active && timer->Running) stop();
            break;
        case kTimerResume:
            // Resume needs Active, so it cannot set off a timer that was never started.
            if (timer->Active && !timer->Running) start();
            break;
        default:
            break;
    }
}

void CDisplay::Resize(int width, int height) {
    // One curve is counted for each 7.5 pixels right of 270, with the fraction cut off: a width of
    // 1000 gives 730 / 7.5 = 97.33, so 97. The count is set before the layout and the full update
    // below.
    SetVisibleCurves(static_cast<int>((width - kCurveStripLeft) / kCurveStripPitch));
    plotter_->Layout(static_cast<unsigned>(width > 0 ? width : 0), height, false);
    logoCanvas_.Resize(width, height);
    curveCanvas_.Resize(width, height);
    Update(kUpdateAll);
}

void CDisplay::AddCalibrationRow() {
    try {
        IDeviceView* view = DeviceView();
        CHardware* first = context_ ? context_->GetFirstDevice() : nullptr;
        if (!view || !first || !view->CalibrationOpen()) return;
        // The first device's type decides what happens, even if the second one raised the flag.
        // Types 1, 7, 8 and 9 get a new row, type 14 has its page values refreshed, and others are
        // ignored.
        switch (first->DeviceType) {
            case 1:
            case 7:
            case 8:
            case 9:
                view->AddCalibrationRow();
                break;
            case 14:
                view->RefreshCalibrationPageValues();
                break;
            default:
                break;
        }
    } catch (...) {
    }
}

// ---- update dispatcher ----

void CDisplay::Update(int flags) {
    // An update requested while one is running is dropped, not queued as service calls are. Host
    // calls made from RunUpdate can therefore lead back here without recursion, but their flags
    // are lost.
    if (updating_) return;
    updating_ = true;
    try {
        RunUpdate(flags);
    } catch (...) {
    }
    updating_ = false;
}

void CDisplay::SetTitle(std::string title) {
    // Cut before the comparison, because title_ holds the cut text. Compared uncut, a long title
    // would differ each time and be set again on each update.
    title.resize(FitBytes(title, kTitleMax));
    if (title == title_) return;
    title_ = title;
    if (host_) host_->SetMainWindowTitle(title_);
}

void CDisplay::RunUpdate(int flags) {
    if (!host_) return;
    const bool open = projectOpen_ != 0;
    const CPlotCaptions& captions = plotter_->Captions();
    ITextControlHost* bar = host_->DialogBar();
    std::optional<std::string> curveTemperature;
    std::optional<std::string> deviceTemperature;

    // The comparison is for equality, so just a single present or paint flag skips the drawing
    // part. Combined with another flag, the same bit goes through it.
    const bool presentOnly = flags == kUpdatePaint || flags == kUpdatePresentCurve ||
                             flags == kUpdatePresentLogo || flags == kUpdatePresentGauges;
    if (!presentOnly) {
        CSessionContext* c = context_.get();
        CDataObject* project = c ? c->Project() : nullptr;
        CDataObject* compare = c ? c->CompareSession() : nullptr;
        CDataObject* finished = c ? c->FinishedSession() : nullptr;
        const bool recording = c && c->IsAnyDeviceActive();
        const int32_t measuredIndex = c ? c->Selection().MeasuredCurve : 0;
        const int32_t compareIndex = c ? c->Selection().CompareCurve : 0;
        CDataObject* newest = c ? c->GetNewestSession() : nullptr;
        const bool all = (flags & kUpdateAll) != 0;

        if (flags & (kUpdateAll | kUpdatePage | kUpdateLogo | kUpdateStatistics | kUpdateValues)) {
            // The measured index selects in both the newest and the finished session, while the
            // compare index belongs to the compare session. A number beyond a session's count
            // gives null there.
            CDataObject* measuredCurve = CurveOf(newest, measuredIndex);
            CDataObject* compareCurve = CurveOf(compare, compareIndex);
            CDataObject* finishedCurve = CurveOf(finished, measuredIndex);

            bool drawPage = false;
            CDataObject* shown = nullptr;
            if (flags & (kUpdatePage | kUpdateAll)) {
                drawPage = true;
                // A running recording wins over a finished session, and that over the compare
                // session. The statistics and value parts below keep the same order.
                shown = recording ? newest : finished ? finished : compare;
            }
            // The first curve of a new session brings its whole page.
            if (recording && CountOf(CurvesOf(newest)) == 1) {
                drawPage = true;
                shown = newest;
            }
            if (drawPage) {
                plotter_->DrawCurvePage(curveCanvas_, shown);
                host_->SetCurveWindowsSession(shown);
                host_->RedrawCorrelationWindows();
                host_->ReloadStatisticsWindows();
            }
            // Runs after the page is drawn and before the panels, so that these are painted over a
            // restored background and not over the previous curves.
            if (drawPage || (flags & kUpdateRestore) || (all && open)) curveCanvas_.RestoreBackground();
            if ((flags & kUpdateLogo) || (all && !open)) plotter_->DrawLogoPage(logoCanvas_);

            if ((flags & kUpdateStatistics) || (all && open)) {
                curveCanvas_.RestoreBackground();
                if (recording || finished || compare) {
                    CDataObject* panelCurve = recording  ? measuredCurve
                                              : finished ? finishedCurve
                                                         : compareCurve;
                    for (int panel = 0; panel < CPlotter::kPanels; ++panel)
                        plotter_->DrawStatisticsPanel(curveCanvas_, panelCurve, panel, false, false);
                }
            }

            if ((flags & kUpdateValues) || (all && open)) {
                CDataObject* curve = nullptr;
                CDataObject* session = nullptr;
                bool compareOnly = false;
                // With neither a recording nor a finished session, curve and session stay null and
                // compareOnly tells the panels and the curve windows to show the compare curve
                // alone. The measured counter then reads 0/0.
                if (recording) {
                    curve = measuredCurve;
                    session = newest;
                } else if (finished) {
                    curve = finishedCurve;
                    session = finished;
                } else {
                    compareOnly = true;
                }
                DBChildren* list = CurvesOf(session);
                DBChildren* compareList = CurvesOf(compare);
                for (int panel = 0; panel < CPlotter::kPanels; ++panel) {
                    // Panels 0 and 1 share one quiet bit and panel 2 has its own, so either group
                    // can be made quiet separately.
                    const bool quiet = flags & (panel == 2 ? kUpdateQuietPanel2 : kUpdateQuietPanels01);
                    plotter_->DrawValuePanel(curveCanvas_, panel, curve, session, compareCurve, compareOnly,
                                             true, false, 0, quiet);
                }
                host_->ShowCurvesInCurveWindows(curve, session, compareCurve, compareOnly);
                host_->RedrawNormalWindows();
                host_->RedrawCorrelationWindows();
                host_->NewDataInStatisticsWindows();

                SetDlgItemTextIfChanged(bar, kMeasuredCounterItem, Counter(curve, list));
                SetDlgItemTextIfChanged(bar, kCompareCounterItem, Counter(compareCurve, compareList));
                // The shown curve's temperature comes first; the compare curve's is used only when
                // there is no such curve. A missing or zero UnitTemp gives the dashes.
                const std::optional<double> t =
                    curve ? Temperature(curve, session) : Temperature(compareCurve, compare);
                if (t) {
                    char text[64];
                    std::snprintf(text, sizeof text, "(%3.1f%s)", *t, captions.TemperatureUnit());
                    curveTemperature = text;
                } else {
                    curveTemperature = kNoCurveTemperature;
                }
                // For each bar the range is set before the position, so the position is applied to
                // the new range and not to that of the previous session.
                host_->SetCompareCurveRange(CountOf(compareList));
                host_->SetCurveScrollPos(IDisplayHost::kCompareScrollBar, PositionOf(compareCurve));
                host_->SetMeasuredCurveRange(CountOf(list));
                host_->SetCurveScrollPos(IDisplayHost::kMeasuredScrollBar, PositionOf(curve));
            }
        }

        if (flags != 0) {
            if (flags & (kUpdateGauges | kUpdateAll)) host_->RestoreGauges();
            if ((flags & kUpdateState) || (all && open)) {
                host_->RestoreGauges();
                host_->UpdateState(c);
                if (project) {
                    // The finished session names the title only while nothing is recording;
                    // otherwise the newest one does, even if just a compare session is loaded.
                    CDataObject* titleSession = !recording && finished ? finished : newest;
                    const std::string pressId = GetPressIDText(project);
                    // For name A, ID 17, session B and compare session C the title reads "A [ID:
                    // 17] -> B  (Loaded: C)", given that caption text. An empty ID drops the
                    // bracket.
                    const std::string idPart = pressId.empty() ? std::string() : "[ID: " + pressId + "]";
                    std::string title = CDataObject::GetNameText(project) + " " + idPart + " -> " +
                                        CDataObject::GetDescriptionText(titleSession);
                    if (compare)
                        title += "  (" + std::string(captions.Text(kLoadedText)) + " " +
                                 CDataObject::GetDescriptionText(compare) + ")";
                    SetTitle(std::move(title));

                    // A project comes only from a context, so c is not null in this branch.
                    const SessionSelection& sel = c->Selection();
                    std::string relay = captions.Text(kRelayOffText);
                    // While the relay is on, the cycles left are shown: 50 RelayCycles with 12
                    // done gives 38.
                    if (sel.RelayOn)
                        relay = std::to_string(RecordInt(project->GetRecord(), "RelayCycles") -
                                               sel.RelayCyclesDone);
                    SetDlgItemTextIfChanged(bar, kRelayItem, relay);

                    deviceTemperature = kNoDeviceTemperature;
                    CHardware* first = c->GetFirstDevice();
                    if (first && first->Identified) {
                        if (const std::optional<double> t = Temperature(titleSession, titleSession)) {
                            char text[64];
                            std::snprintf(text, sizeof text, "%3.1f'C", *t);
                            deviceTemperature = text;
                        }
                    }
                } else {
                    SetTitle(std::string());
                }
            }
        }
    }

    // Comes after the drawing part so that its values win: a closed project ends with empty
    // counters, ranges of 0 and dashes, whatever was set above. It also runs for single present or
    // paint flags while no project is open.
    if ((flags & kUpdateReset) || !open) {
        SetDlgItemTextIfChanged(bar, kMeasuredCounterItem, kNoCurves);
        SetDlgItemTextIfChanged(bar, kCompareCounterItem, kNoCurves);
        deviceTemperature = kNoDeviceTemperature;
        curveTemperature = kNoCurveTemperature;
        SetDlgItemTextIfChanged(bar, kRelayItem, captions.Text(kRelayOffText));
        host_->SetCompareCurveRange(0);
        host_->SetCurveScrollPos(IDisplayHost::kCompareScrollBar, 0);
        host_->SetMeasuredCurveRange(0);
        host_->SetCurveScrollPos(IDisplayHost::kMeasuredScrollBar, 0);
        host_->RestoreGauges();
        host_->UpdateState(context_.get());
    }
    // Both temperatures were only collected until here, so each item is written once with its
    // final text. An empty optional leaves the item as it is.
    if (curveTemperature) SetDlgItemTextIfChanged(bar, kCurveTemperatureItem, *curveTemperature);
    if (deviceTemperature) SetDlgItemTextIfChanged(bar, kDeviceTemperatureItem, *deviceTemperature);
    host_->UpdateCommandStates();

    // An open project presents the curve canvas and a closed one the logo canvas; the flag for the
    // other canvas has no effect.
    if (open) {
        if (flags & kUpdatePresentCurve) curveCanvas_.Present();
    } else if (flags & kUpdatePresentLogo) {
        logoCanvas_.Present();
    }
    if (flags & kUpdatePresentGauges) host_->PresentGauges();

    if (flags & kUpdatePaint) {
        if (!open) {
            // Sets the empty title directly, since SetTitle would skip it when title_ is already
            // empty. Clearing title_ also makes the next project's title count as a change.
            title_.clear();
            host_->SetMainWindowTitle(title_);
        }
        ShownCanvas().PaintTo();
        host_->PaintGauges();
    }
}

}  // namespace zem
