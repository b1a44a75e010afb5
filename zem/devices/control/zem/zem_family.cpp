/*
 * Describes the ZEM devices and load signal adapters to the shared device code through one table
 * row of functions. The functions read the ZEM task for gauge, counter and calibration state, and
 * many answer differently for an adapter. Station commands pass through SendZem, which adjusts the
 * row status, measuring flag or calibration selector where needed and then sends a one-letter
 * telegram. The relay telegram takes its value from the project record, so that record is written
 * before the send.
 */
#include "zem/devices/control/zem/zem_family.h"

#include "platform/clock.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/zem/zem_codec.h"
#include "zem/devices/comm/zem/zem_telegrams.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/zem/zem_packages.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

constexpr uint64_t kRelayPauseMs = 50;  // before and after the relay telegram

// The load signal adapters wait longer.
WatchdogLimits ZemLimits(int32_t kind) {
    if (IsLoadSignalAdapter(kind)) return {3, 6, 6, -1};
    return {3, 2, 1, -1};
}

bool InSetupMode(const CHardware& d) {
    return !IsLoadSignalAdapter(d.DeviceType) && d.DeviceMode == kZemModeIdle;
}

double AccuLevel(const CHardware& d) {
    const CZemTask* zem = ZemTaskOf(d);
    return zem ? zem->Exchange.Accu.Percent() : 0.0;
}

// The cycles to the next service; a load signal adapter counts none.
int CycleCounter(const CHardware& d, bool second) {
    // A result of -1 covers both the second counter and a device without a ZEM task, while an
    // adapter gives 0, so callers must keep the two apart.
    if (second) return -1;
    if (IsLoadSignalAdapter(d.DeviceType)) return 0;
    const CZemTask* zem = ZemTaskOf(d);
    return zem ? zem->CycleCounter : -1;
}

// The relay telegram carries the project's "RelayOnTime": 200 switches on, 0 off.
void SwitchRelay(CHardware& d, bool on) {
    // Needs a session context; only the project and its record may be absent.
    SessionSelection& sel = d.Context->Selection();
    CDataObject* project = d.Context->Project();
    CDataRecord* settings = project ? project->GetRecord() : nullptr;
    // Mirrors the device's relay state, as every status telegram does.
    if (settings) settings->SetIntValue("RelayOnTime", on ? 200 : 0, false);
    vexo::SystemClock().SleepMs(kRelayPauseMs);
    // RelayOnTime has to be in the record by now, or the telegram would carry the previous state.
    d.SendCommand(kZemWriteRelay);
    vexo::SystemClock().SleepMs(kRelayPauseMs);
    sel.RelayOn = on ? 1 : 0;
    if (!on) sel.RelayStep = 0;
}

// A load signal adapter takes the force factor as its unit factor.
void ApplyForceFactor(CHardware& d, double factor) {
    // A factor of 2500 becomes a unit factor of 0.0025; other kinds keep theirs untouched.
    if (IsLoadSignalAdapter(d.DeviceType)) d.FieldSet.UnitFactor = 1e-6 * factor;
}

double ForceFactor(CHardware& d) {
    if (!IsLoadSignalAdapter(d.DeviceType)) return 1.0;
    // An adapter without a stored factor counts as 1.0, the same as the other kinds.
    return rowfield::Double(d.GetDeviceRow(), "ForceFactor").value_or(1.0);
}

bool IsCalibrationStep(const CHardware& d, bool) { return d.TaskState == kZemTaskCalibration; }

void StartCalibration(CHardware& d, bool start) {
    // Starting enters the unlock state first, not the calibration itself; ending goes to Connect,
    // so the machine runs its start-up again.
    d.TaskState = start ? kZemTaskUnlockCalibration : kZemTaskConnect;
    if (CZemTask* zem = ZemTaskOf(d)) {
        zem->CalibrationModeOn = start;
        // Cleared both ways, so no selector of an earlier calibration is carried into the next
        // "I".
        zem->StatusKind = 0;
    }
}

// The station's commands as ZEM telegrams.
SendOutcome SendZem(CHardware& d, const DeviceCommand& c) {
    const int32_t command = c.Command;
    CDeviceLink& link = *d.Link();
    // Read requests carry no payload and ask the device for that telegram.
    auto write = [&](char t) { return link.SendCommand(t, 0) ? SendOutcome::Sent : SendOutcome::Failed; };
    auto read = [&](char t) { return link.SendCommand(t, 1) ? SendOutcome::Sent : SendOutcome::Failed; };
    // The calibration commands set the selector the next "I" carries.
    auto calibrate = [&](int32_t selector, char t) {
        // Stored before the letter goes out, so the selector is already in place for the next "I".
        // Without a ZEM task the letter is still sent.
        if (CZemTask* zem = ZemTaskOf(d)) zem->StatusKind = selector;
        return write(t);
    };
    switch (command) {
        case kZemCalibrateTest:
            return calibrate(3, '!');
        case kZemCalibrateEnd:
            return calibrate(5, '%');
        case kZemCalibrateFree:
            return calibrate(2, '-');
        case kZemCalibrateSpring:
            return calibrate(1, '?');
        // Serial and calibration use one letter for both directions; only the second argument of
        // the link's SendCommand, 0 to write and 1 to read, tells them apart.
        case kZemWriteSerial:
            return write('O');
        case kZemAskSerial:
            return read('O');
        case kZemTeachIn:
            // Row status and measuring flag change before the send and stay changed if it fails;
            // the returned outcome speaks of the telegram alone.
            d.SetRowStatus(1);
            d.Measuring = 0;
            return write('H');
        case kZemAskCalibration:
            return read('K');
        case kZemWriteCalibration:
            return write('K');
        case kZemRelease:
            d.SetRowStatus(0);
            return write('U');
        case kZemAskVersion:
            return read('V');
        case kZemFirmwareUpdate:
            d.SetRowStatus(3);
            return write('W');
        case kZemSwitchOff:
            d.SetRowStatus(2);
            d.Measuring = 0;
            return write('X');
        case kZemAskRelay:
            return read('G');
        case kZemAskStatus:
            return read('A');
        default:
            // A command without a case is its own telegram letter, so its code must fit in a char.
            // The relay command of SwitchRelay has no case here.
            return write(static_cast<char>(command));
    }
}

}  // namespace

const DeviceFamilyRow& ZemFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow zem;
        zem.Name = "ZEM";
        zem.Kinds = {kDeviceZem7101, kDeviceZem7103Lsa, kDeviceLsa,
                     kDeviceZem7102, kDeviceZem7103,    kDeviceZem710x};
        zem.Codec = &ZemCodec();
        zem.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            // The exchange arguments are ignored: one constructor serves both sending and
            // receiving.
            return std::make_unique<ZEMPackages>(d.GetContext(), d);
        };
        zem.MakeTask = MakeZemTask;
        zem.Send = SendZem;
        zem.Limits = ZemLimits;
        zem.SentTrace = "SEND CMD TO ZEM!";
        zem.FailedTrace = "ZEM Error while Sending Package!";
        zem.InSetupMode = InSetupMode;
        zem.AccuLevel = AccuLevel;
        zem.CycleCounter = CycleCounter;
        zem.SwitchRelay = SwitchRelay;
        zem.ApplyForceFactor = ApplyForceFactor;
        zem.ForceFactor = ForceFactor;
        zem.IsCalibrationStep = IsCalibrationStep;
        zem.StartCalibration = StartCalibration;
        return zem;
    }();
    return row;
}

}  // namespace zem
