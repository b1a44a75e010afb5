/*
 * Translates between ZEM telegrams and the program's data. Before a command goes out, its payload
 * is filled from the project, the device row and the task's state; a received telegram is spread
 * over the device, the shared selection and the project, session and curve rows. Both directions
 * switch on the header's command letter and cast the telegram to the matching layout. Slot 1 owns
 * the way and relay values, while force values go under the names in each device's FieldSet. A
 * curve telegram has to come before its result, because the result goes to the row the curve
 * selected.
 */
#include "zem/devices/control/zem/zem_packages.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "zem/base/duration_digits.h"
#include "zem/base/trace_log.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// The comparison in StoreCurve is strict, so a gap of exactly 300 ms still counts as an echo.
constexpr int64_t kCurveDebounceMs = 300;
// Placeholder for the session's digi peak fields; StoreCurve writes it again with each curve it
// stores.
constexpr int32_t kUnknownDigiPeak = 999;

// Passes a null session on as a null list, so StoreResult can call it without a check of its own.
DBChildren* CurvesOf(CDataObject* session) {
    return session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
}

}  // namespace

// ---- ZEM ----

ZEMPackages::ZEMPackages(CSessionContext* context, CHardware& device)
    : ZEMPackages(context, device, ZemTaskOf(device)) {}

// The base class needs the status kind before zem_ is initialised, so the public constructor looks
// the task up once and hands it over here. A device with another kind of task gives a null zem and
// kind 0, and a missing DeviceID is passed on as an empty string.
ZEMPackages::ZEMPackages(CSessionContext* context, CHardware& device, CZemTask* zem)
    : ZemPackagesBase(DeviceIdOf(rowfield::Text(device.GetDeviceRow(), "DeviceID").value_or(std::string())),
                      zem ? zem->StatusKind : 0),
      context_(context),
      device_(device),
      zem_(zem) {}

bool ZEMPackages::CheckHeader() {
    try {
        return ZemPackagesBase::CheckHeader();
    } catch (...) {
        return false;
    }
}

// The header must already hold the command, since it decides which layout the telegram is cast to.
// An early return or an exception leaves the fields not yet set as they were, and the caller gets
// no result to test.
void ZEMPackages::FillRequest() {
    ZEM_Package* t = ZemTelegram();
    if (!t) return;
    CDataObject* project = context_ ? context_->Project() : nullptr;
    CDataObject* deviceRow = device_.GetDeviceRow();
    const bool first = device_.Slot == 1;
    try {
        switch (ZemHeader().Command().Get()) {
            case 'I':
                // Sent as a character code: kind 2 becomes 50, the digit '2'. This works for kinds
                // 0 to 9; without ZEM state the digit is '0'.
                static_cast<Calibration_Pack*>(t)->Digit().Set((zem_ ? zem_->StatusKind : 0) + '0');
                break;
            case 'E': {
                auto* e = static_cast<SetupZEM_Pack*>(t);
                if (!project) return;
                // Tenths of the tolerance, rounded: 2.5 % goes out as 025.
                e->ForceTolerance().Set(static_cast<int32_t>(std::lround(
                    rowfield::Double(project, device_.FieldSet.SpecificationLimit).value_or(0.0) * 10.0)));
                // Way tolerance and optimum height belong to the station's first device. The other
                // slot sends zeros in their place, so only its own force tolerance has an effect.
                if (first) {
                    e->WayTolerance().Set(rowfield::Int(project, "SpecificationLimitWay").value_or(0));
                    e->OptimumHeight().Set(static_cast<int32_t>(
                        rowfield::Double(project, "OptimumHeight").value_or(0.0) * 10.0));
                } else {
                    e->WayTolerance().Set(0);
                    e->OptimumHeight().Set(0);
                }
                break;
            }
            case 'F':
                static_cast<Error_Pack*>(t)->ErrorCode().Set(zem_ ? zem_->Exchange.ErrorCode : 0);
                break;
            case 'G': {
                auto* g = static_cast<Relay_Pack*>(t);
                // Only slot 1 gets relay times from the project; the other slot sends zero for
                // both.
                if (!first) {
                    g->OffTime().Set(0);
                    g->OnTime().Set(0);
                    break;
                }
                if (!project) return;
                // The project keeps relay times in units ten times finer than the telegram: 250 in
                // the project goes out as 25.
                int32_t off = rowfield::Int(project, "RelayOffTime").value_or(0) / 10;
                const DeviceFamilyRow* partner = device_.Partner ? device_.Partner->Family() : nullptr;
                const int32_t minimum = partner ? partner->RelayOffMinimum : 0;
                // The partner's family may demand a longest-lasting lower bound for the off time,
                // given in telegram units. With a minimum of 30 and a project value of 250, off is
                // 25, so 30 is sent and 300 is written back to keep the project in line with the
                // device.
                if (minimum > 0 && off < minimum) {
                    off = minimum;
                    rowfield::SetInt(project, "RelayOffTime", minimum * 10);
                }
                g->OnTime().Set(rowfield::Int(project, "RelayOnTime").value_or(0) / 10);
                g->OffTime().Set(off);
                break;
            }
            case 'H':
                static_cast<Reset_Pack*>(t)->Status().Set(rowfield::Int(deviceRow, "Status").value_or(0));
                break;
            case 'K': {
                // System calibration is sent by slot 1 alone, and only when the project has a
                // CALIBRATIONSETUP row; otherwise the payload stays untouched.
                if (!first || !project) return;
                CDataObject* setup = project->GetFirstChild("CALIBRATIONSETUP", false);
                if (!setup) return;
                auto* k = static_cast<SystemCalibration_Pack*>(t);
                k->SupportCycles().Set(rowfield::Int(setup, "SupportCycles").value_or(0));
                k->UnitForce().Set(rowfield::Int(setup, "UnitForce").value_or(0));
                k->UnitWay().Set(rowfield::Int(setup, "UnitWay").value_or(0));
                k->OffsetLoad().Set(rowfield::Int(setup, "OffsetLoad").value_or(0));
                k->OffsetUnload().Set(rowfield::Int(setup, "OffsetUnload").value_or(0));
                break;
            }
            case 'O': {
                const std::string serial = rowfield::Text(deviceRow, "SerialNumber").value_or(std::string());
                static_cast<Serial_Pack*>(t)->SetSerial(serial.c_str(), serial.size());
                break;
            }
            case 'Q':
                static_cast<CalibrationUnlock_Pack*>(t)->Digit().Set(CalibrationUnlock_Pack::kUnlockDigit);
                break;
            default:
                break;
        }
    } catch (...) {
    }
}

// Relay state is shared by the whole station, so a partner that holds the relay has the say and
// this device's report is ignored. An on time of 0 means off, 1 or more means on. RelayStateKnown
// is set in both cases, which keeps a reported "off" apart from no report at all.
void ZEMPackages::SetRelayFlags(int32_t onField) {
    if (device_.Partner && device_.Partner->HoldsStationRelay()) return;
    if (!context_) return;
    SessionSelection& sel = context_->Selection();
    sel.RelayStateKnown = 1;
    sel.RelayOn = onField >= 1 ? 1 : 0;
}

// The telegram packs mode and error into one number. The mode is stored before the zem_ check
// because it belongs to the device itself, and the task chooses its next state by it; battery
// level and error code need the ZEM state.
void ZEMPackages::StoreStatus(int32_t accumulator, int32_t modeError) {
    const ZemModeError split = SplitModeError(modeError);
    device_.DeviceMode = split.DeviceMode;
    if (!zem_) return;
    zem_->Exchange.Accu.Update(AccuLevelInput(accumulator, device_.DeviceType));
    zem_->Exchange.ErrorCode = split.ErrorCode;
}

void ZEMPackages::ProcessReceived() {
    const int32_t cmd = ZemHeader().Command().Get();
    // Recorded ahead of the checks below, so it also shows a command that is then not processed.
    device_.LastCommand = cmd;
    if (cmd < '(' || cmd > 'X') return;
    ZEM_Package* t = ZemTelegram();
    // Commands 'W' and 'X' use the 'H' layout, so for them the telegram object reports 'H'. This
    // match protects the static_casts below: with a different object they would read fields of the
    // wrong layout.
    if (!t || t->GetCommand() != (cmd == 'W' || cmd == 'X' ? 'H' : cmd)) return;
    const bool first = device_.Slot == 1;
    const CCurveFieldSet& names = device_.FieldSet;
    CDataObject* deviceRow = device_.GetDeviceRow();
    try {
        CDataObject* project = context_ ? context_->Project() : nullptr;
        CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
        switch (cmd) {
            case '(': {
                if (!first || !project) return;
                auto* c = static_cast<GetCalibration_Pack*>(t);
                DBChildren* list = project->GetChildListByName("CALIBRATIONS");
                // Each '(' telegram adds a calibration row of its own and saves it, whereas ')'
                // only overwrites the readout held in memory.
                CDataObject* row = list ? list->AddNew() : nullptr;
                if (!row) return;
                rowfield::SetText(row, "CreateDate", GetNowText());
                rowfield::SetInt(row, "LightB", c->LightBarrier().Get());
                rowfield::SetInt(row, "WayActualValue", c->WayActual().Get());
                rowfield::SetInt(row, "WayTargetValue", c->WayTarget().Get());
                // Deflections and temperature arrive in tenths: 123 is stored as 12.3.
                rowfield::SetDouble(row, "WayDeflection", c->WayDeflection().Get() / 10.0);
                rowfield::SetDouble(row, "UnitWayDeflection", c->UnitWayDeflection().Get() / 10.0);
                rowfield::SetDouble(row, "Temperature", c->Temperature().Get() / 10.0);
                rowfield::SetInt(row, "ForceValue", c->ForceValue().Get());
                rowfield::SetInt(row, "UnitForce", c->UnitForce().Get());
                row->Save(true, true);
                break;
            }
            case ')': {
                if (!first || !zem_) return;
                auto* c = static_cast<GetCalibration_Pack*>(t);
                ZemCalibrationReadout& r = zem_->Exchange.Readout;
                r.LightBarrier = c->LightBarrier().Get();
                r.WayActual = c->WayActual().Get();
                r.WayTarget = c->WayTarget().Get();
                r.WayDeflection = c->WayDeflection().Get() / 10.0;
                r.UnitWayDeflection = c->UnitWayDeflection().Get() / 10.0;
                break;
            }
            case 'A': {
                auto* a = static_cast<Status_Pack*>(t);
                if (first) {
                    // Slot 1 takes the status over only when a project and a session are at hand;
                    // the other slot goes straight on to StoreStatus.
                    if (!project) return;
                    rowfield::SetInt(project, "RelayOnTime", a->RelayOnTime().Get() * 10);
                    if (!session) return;
                    rowfield::SetInt(session, session_fields::kTemperature, a->Temperature().Get());
                    SetRelayFlags(a->RelayOnTime().Get());
                }
                StoreStatus(a->Accumulator().Get(), a->ModeError().Get());
                break;
            }
            case 'C':
                StoreCurve(session);
                break;
            case 'D':
                StoreResult(session);
                break;
            case 'E': {
                if (!project) return;
                auto* e = static_cast<SetupZEM_Pack*>(t);
                // Reverses the scaling of FillRequest: 25 from the device is stored as 2.5.
                rowfield::SetDouble(project, names.SpecificationLimit, e->ForceTolerance().Get() / 10.0);
                if (first) {
                    rowfield::SetInt(project, "SpecificationLimitWay", e->WayTolerance().Get());
                    rowfield::SetDouble(project, "OptimumHeight", e->OptimumHeight().Get() / 10.0);
                }
                break;
            }
            case 'F':
                if (zem_) zem_->Exchange.ErrorCode = static_cast<Error_Pack*>(t)->ErrorCode().Get();
                break;
            case 'G': {
                if (!first || !project) return;
                const int32_t on = static_cast<Relay_Pack*>(t)->OnTime().Get();
                // Only the on time is taken from the reply. The project's off time stays as
                // FillRequest last left it.
                rowfield::SetInt(project, "RelayOnTime", on * 10);
                SetRelayFlags(on);
                break;
            }
            case 'H':
            case 'W':
            case 'X':
                rowfield::SetInt(deviceRow, "Status", static_cast<Reset_Pack*>(t)->Status().Get());
                break;
            case 'J': {
                auto* j = static_cast<FullStatus_Pack*>(t);
                if (!session) return;
                rowfield::SetInt(session, names.SampleRate, j->SampleRate().Get() * 10);
                rowfield::SetInt(session, names.Unit, j->UnitForce().Get());
                rowfield::SetInt(session, names.Gain, j->Gain().Get());
                if (first) {
                    rowfield::SetInt(session, session_fields::kUnitWay, j->UnitWay().Get());
                    rowfield::SetInt(session, session_fields::kOffsetWay, j->OffsetWay().Get());
                    // Way range and temperature unit are constants here, not values from the
                    // telegram.
                    rowfield::SetInt(session, session_fields::kWayRange, 1000);
                    rowfield::SetInt(session, session_fields::kUnitTemp, 10);
                    rowfield::SetInt(session, session_fields::kTemperature, j->Temperature().Get());
                    if (!project) return;
                    rowfield::SetInt(project, "RelayOnTime", j->RelayOnTime().Get() * 10);
                    SetRelayFlags(j->RelayOnTime().Get());
                } else {
                    // The second device sets just its own temperature unit, so that it does not
                    // overwrite the session fields slot 1 fills above.
                    rowfield::SetInt(session, session_fields::kUnitTempTORVA, 10);
                }
                StoreStatus(j->Accumulator().Get(), j->ModeError().Get());
                break;
            }
            case 'K': {
                if (!first || !zem_) return;
                auto* k = static_cast<SystemCalibration_Pack*>(t);
                ZemSystemCalibration& s = zem_->Exchange.SystemCalibration;
                // Tells a calibration that really consists of zeros apart from one that has not
                // arrived.
                s.Received = true;
                s.SupportCycles = k->SupportCycles().Get();
                s.UnitForce = k->UnitForce().Get();
                s.UnitWay = k->UnitWay().Get();
                s.OffsetLoad = k->OffsetLoad().Get();
                s.OffsetUnload = k->OffsetUnload().Get();
                break;
            }
            case 'O': {
                const std::string serial = static_cast<Serial_Pack*>(t)->GetSerial();
                if (deviceRow) {
                    rowfield::SetText(deviceRow, "SerialNumber", serial);
                    // The device row is saved at once, so the serial number is kept independently
                    // of the session.
                    deviceRow->Save(false, true);
                }
                rowfield::SetText(session, session_fields::kSerialNumber, serial);
                break;
            }
            case 'V': {
                const int32_t version = static_cast<Version_Pack*>(t)->Version().Get();
                CDurationDigits digits;  // the version in three groups
                // The splitter is borrowed for its digit groups only; the number is not a time.
                // The undivided value goes to FirmwareValue and the session.
                digits.SetMilliseconds(version);
                device_.FirmwareValue = version;
                device_.FirmwareVersion = digits.First;
                device_.InterfaceRevision = digits.Second;
                device_.FirmwareBuild = digits.Third;
                rowfield::SetInt(session, names.Version, version);
                break;
            }
            default:
                break;
        }
    } catch (...) {
    }
}

// Works in a fixed order: count the crimp, describe the curve in the session, choose a row, then
// write the points. Counting comes before the session check because OperateCurve compares the
// CurveCount of both partners, and a crimp has to count there even if it cannot be stored.
void ZEMPackages::StoreCurve(CDataObject* session) {
    auto* c = static_cast<ForceWay_Pack*>(ZemTelegram());
    CHardware& d = device_;
    const bool first = d.Slot == 1;
    const CCurveFieldSet& names = d.FieldSet;

    // A curve within 300 ms of the last counted one is the same crimp's echo.
    if (d.TeachInDone || !zem_) {
        // Once the teach-in is done, or without ZEM state, each curve counts and no time is
        // compared or remembered.
        ++d.CurveCount;
    } else {
        const int64_t now = d.Clock.GetElapsedMs();
        // With the last counted curve at 1000 ms, one at 1300 is left out and one at 1301 counts.
        // The time moves only with a counted curve, so echoes cannot prolong the window. An echo
        // is still stored below; just the count is held back.
        if (now - zem_->Exchange.LastCountedCurveMs > kCurveDebounceMs) {
            ++d.CurveCount;
            zem_->Exchange.LastCountedCurveMs = now;
        }
    }
    if (!session || !context_) return;

    // Whole points only: the division drops an incomplete last point, and the limits keep the
    // number within the telegram's point array.
    int32_t n = ZemHeader().Length().Get() / ForceWay_Pack::kPointSize;
    if (n < 0) n = 0;
    if (n > kZemCurvePoints) n = kZemCurvePoints;
    session->GetRecord()->SetValue(names.NumCurveValues, vexo::Variant(static_cast<uint32_t>(n)), false);
    rowfield::SetInt(session, names.DigiPeakForce, kUnknownDigiPeak);
    if (first) rowfield::SetInt(session, session_fields::kMaxDigiPeakWay, kUnknownDigiPeak);

    SessionSelection& sel = context_->Selection();
    DBChildren* curves = CurvesOf(session);
    if (!curves) return;
    CDataObject* row = nullptr;
    if (sel.Measuring) {
        // CurveIndex is a position starting at 1, and each device advances its own. Both partners'
        // curves for one crimp should meet in one row, so the index is compared with the rows
        // already there: beyond the end means a new crimp, otherwise the partner may have added
        // the row first.
        ++d.CurveIndex;
        // Flips with each curve, so two partners on the same index can tell whether they are also
        // in the same step.
        d.CurveToggle = !d.CurveToggle;
        const int32_t count = curves->GetCount();
        // With 5 rows and index 6, this device is the first to report the crimp and adds the row.
        if (d.CurveIndex > count) {
            row = curves->AddTempChild();
            sel.NewSessionCurves = curves->GetCount();
        } else if (d.CurveIndex == count) {
            // The row prepared by the teach-in takes the first counted crimp.
            row = curves->GetItem(d.CurveIndex);
            // Only ever raised, as the partner may already have set a higher number.
            if (sel.NewSessionCurves < count) sel.NewSessionCurves = count;
        } else {
            CHardware* p = d.Partner;
            // A device that missed curves jumps ahead to its partner's row: index 4 becomes 6 when
            // the partner is at 6.
            if (p && d.CurveIndex < p->CurveIndex) d.CurveIndex = p->CurveIndex;
            // Same row but different toggles means the partners are out of step, and writing here
            // would mix two crimps. The curve gets a new row instead, and flipping the toggle back
            // makes it equal to the partner's.
            if (p && p->CurveIndex == d.CurveIndex && p->CurveToggle != d.CurveToggle) {
                curves->AddTempChild();
                d.CurveIndex = curves->GetCount();
                d.CurveToggle = !d.CurveToggle;
            }
            row = curves->GetItem(d.CurveIndex);
        }
    } else if (curves->GetCount() == 0) {
        d.CurveIndex = 1;
        row = session->GetFirstChild(curve_fields::kTable, false);
    } else {
        // Until measuring starts, each teach crimp overwrites row 1, so the last one is what
        // remains there.
        row = curves->GetItem(1);
        if (row) d.CurveIndex = row->GetIndexInParent();
    }
    if (!row) return;

    rowfield::SetText(row, curve_fields::kCreateDate, GetNowText());
    // The number is read back from the session so that the points written match it, and limited
    // again because it is used as an index bound into the telegram.
    int32_t m = rowfield::Int(session, names.NumCurveValues).value_or(0);
    if (m < 0) m = 0;
    if (m > kZemCurvePoints) m = kZemCurvePoints;
    // Both vectors start zeroed; for the second slot way stays at zero and adds nothing to the
    // sum.
    std::vector<int32_t> force(m), way(m);
    int64_t sum = 0;
    for (int i = 0; i < m; ++i) {
        force[i] = c->Force(i).Get();
        if (first) way[i] = c->Way(i).Get();
        // The braces widen force first, so the addition is done in 64 bits and cannot overflow.
        sum += int64_t{force[i]} + way[i];
    }
    // Set once, by the first curve before measuring whose sum is not zero; later curves skip it.
    if (!sel.Measuring && zem_ && !zem_->Exchange.FilledCurve && sum != 0) {
        zem_->Exchange.FilledCurve = true;
        g_traceLog.Trace("FILLED CURVE\n");
    }
    // Written by slot 1 alone, otherwise the second device would replace the measured way values
    // with its zeros.
    if (first) curve_blob::Write(row, curve_fields::kWayValues, way);
    curve_blob::Write(row, names.CurveValues, force);
    sel.MeasuredCurve = row->GetIndexInParent();
}

// Relies on the CurveIndex StoreCurve left behind, so the peaks land beside the points of the same
// crimp. Before measuring, that is row 1. Without a row the peaks are dropped, but the cycle
// counter is still taken over.
void ZEMPackages::StoreResult(CDataObject* session) {
    auto* r = static_cast<Result_Pack*>(ZemTelegram());
    CHardware& d = device_;
    const bool first = d.Slot == 1;
    DBChildren* curves = CurvesOf(session);
    CDataObject* row = nullptr;
    if (curves && context_) {
        if (context_->Selection().Measuring)
            row = curves->GetItem(d.CurveIndex);
        else if (curves->GetCount() > 0)
            row = curves->GetItem(1);
    }
    if (row) {
        if (first) {
            rowfield::SetInt(row, curve_fields::kMaxWay, r->PeakWay().Get());
            rowfield::SetInt(row, curve_fields::kTemperature, r->Temperature().Get());
            rowfield::SetInt(row, curve_fields::kAbsoluteWay, r->AbsoluteWay().Get());
        } else {
            // A separate temperature field lets both partners complete the same row without
            // overwriting each other.
            rowfield::SetInt(row, curve_fields::kTemperatureTORVA, r->Temperature().Get());
        }
        rowfield::SetInt(row, d.FieldSet.MaxForce, r->PeakForce().Get());
        rowfield::SetFlag(row, d.FieldSet.CurveFlag, true);
    }
    // The device's cycle counter: the service reminder and the cycles readout read it.
    const int32_t cycles = r->Counter().Get();
    // CZemTask::OperateResult decides on the service reminder by this value, so it must be stored
    // before the task handles the result.
    if (zem_) zem_->CycleCounter = cycles;
    if (first) rowfield::SetInt(session, session_fields::kRemainingCurves, cycles);
}

}  // namespace zem
