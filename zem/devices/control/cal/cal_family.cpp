/*
 * Supplies the table row through which general device code works with the CAL device. CalFamily
 * builds the row once from the functions above it, which take the device as an argument and keep
 * no state of their own. The readers turn the mode, the task state and the CAL data into captions,
 * texts and numbers, and have a fallback for a device without CAL data. The calibration and sync
 * functions steer by writing the device's TaskState and send nothing themselves, while SwitchRelay
 * sends its commands at once. Answers come back through the CALPackages exchange that the row
 * creates, which fills the data read here.
 */
#include "zem/devices/control/cal/cal_family.h"

#include <cstring>

#include "zem/devices/comm/cal/cal_codec.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/control/cal/cal_packages.h"
#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/device_texts.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

// A 16-bit result of the conversion tables, read as signed.
int Signed16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Calibration and motor control once the device state is read; the
// firmware update where the device reports the long firmware form.
uint32_t StateFeatures(const CHardware& d) {
    // Task states are compared by order, so a state inserted into the enumeration must keep its
    // place relative to kCalTaskDeviceState.
    if (d.TaskState < kCalTaskDeviceState) return 0;
    uint32_t features = FeatureBit(kFeatureCalibration) | FeatureBit(kFeatureMotorControl) |
                        FeatureBit(kFeatureIdentifiedZem7200);
    // FirmwareLongForm is set when CALPackages stores a firmware version of 1000 or more, so this
    // feature appears only after that answer.
    if (const CCalDeviceData* cal = d.CalData(); cal && cal->FirmwareLongForm)
        features |= FeatureBit(kFeatureFirmwareUpdate);
    return features;
}

bool InSetupMode(const CHardware& d) {
    return d.DeviceMode == kCalDeviceSlowMotion || d.DeviceMode == kCalDevicePositioning;
}

int StateCaption(const CHardware& d) {
    // The result is a caption number. A mode without a case gives 0, which StateText hands on like
    // any other number.
    switch (d.DeviceMode) {
        case kCalDeviceNotReady:
            return kCaptionNotReady;
        case kCalDevicePositioning:
            return 10157;
        case kCalDeviceReady:
            return ReadyCaption(d);
        case kCalDeviceRunning:
            return kCaptionRunning;
        case kCalDeviceSlowMotion:
            return 10132;
        case kCalDeviceCalibration:
            return 10158;
        case kCalDeviceDataSync:
            return 10161;
        case kCalDeviceFirmwareUpdate:
            return 32129;
        case kCalDeviceSelfTest:
            return 10159;
        case kCalDeviceError:
            return kCaptionDeviceError;
        default:
            return 0;
    }
}

// With blink set, an error shows its own text; with blink clear, the general caption. Alternating
// the flag therefore alternates the two.
bool StateText(CHardware& d, bool blink, std::string* text) {
    // No answer of the device carries its error code: without a known code
    // the text stays "Device Error!", not blank.
    if (CCalDeviceData* cal = d.CalData();
        d.DeviceMode == kCalDeviceError && blink && cal && !cal->GetErrorText().empty()) {
        *text = cal->ErrorText;
        return true;
    }
    // Reached for modes other than error, and for an error with blink clear, no CAL data or an
    // empty error text.
    return CaptionStateText(StateCaption(d), text);
}

double AccuLevel(const CHardware& d) {
    const CCalDeviceData* cal = d.CalData();
    return cal ? cal->ReadyLevel.Level : 0.0;
}

// The total cycles, or the cycles left to the next service.
int CycleCounter(const CHardware& d, bool second) {
    const CCalDeviceData* cal = d.CalData();
    // Without data the two counters differ: -1 for the cycles left, where 0 would read as a
    // service that is due, and 0 for the total.
    if (!cal) return second ? -1 : 0;
    return second ? cal->Info.CyclesLeft() : cal->Info.TotalCycles();
}

// The name of the monitor behind it, with "CFM on" while it is not in use.
std::string ChannelText(const CHardware& d) {
    const CCalDeviceData* cal = d.CalData();
    if (!cal) return {};
    // The name may fill the array without a closing zero, so the search for its end stops at the
    // array's size.
    const std::string name(cal->Text142.data(), strnlen(cal->Text142.data(), cal->Text142.size()));
    if (cal->ExternalCfm == 0) return FormatText("%s %s", CaptionText(2266).c_str(), name.c_str());
    return name;
}

// The caller keeps position and maximum between calls; they serve as the memory of what was last
// shown. The result is true when the display has to change.
bool ForcePositionText(const CHardware& d, int32_t* position, int32_t* maximum, std::string* text) {
    const CCalDeviceData* cal = d.CalData();
    // Without data both numbers go to 0 and the text is left as the caller passed it, yet the
    // result is still true.
    if (!cal) {
        *position = 0;
        *maximum = 0;
        return true;
    }
    // Both values must match to skip the update, since a new maximum alone also changes the
    // display.
    if (*position == cal->MotorPosition && *maximum == cal->Word183) return false;
    *position = cal->MotorPosition;
    *maximum = cal->Word183;
    // The table result is a signed 16-bit number in thousandths of the unit shown: 12340 at
    // position 500 gives "12.34KN (500)".
    const int force = Signed16(cal->MotorPositionToForce(static_cast<uint16_t>(*position)));
    *text = FormatText("%.2fKN (%d)", force / 1000.0, *position);
    return true;
}

bool HeightText(const CHardware& d, std::string* text) {
    const CCalDeviceData* cal = d.CalData();
    if (!cal) return false;
    const CCalDeviceData& data = *cal;
    // Heights are shown only in slow motion; in other modes a fixed caption takes their place and
    // still counts as a text.
    if (d.DeviceMode != kCalDeviceSlowMotion) {
        *text = CaptionText(2261);
        return true;
    }
    // Heights whose raw value lies within 10 of the largest raw value are out of range.
    auto inRange = [&](int height) {
        // The sum is compared after conversion to raw values. With a MaxRawHeight of 4000, a raw
        // value of 3989 is in range (3994 < 3995) and 3990 is not.
        return Signed16(data.HeightToRaw(static_cast<uint16_t>(height))) + 5 < data.MaxRawHeight - 5;
    };
    // Entry 1 of PeakValues is written by kCalPeakWay or by kCalPeakValues with index 1; entry 1
    // of ResultBlock comes from kCalTestRefHeight.
    const int height = data.PeakValues[1];
    const int second = data.ResultBlock[1];
    // The two heights are judged separately: the first is replaced by a caption when out of range,
    // the second is dropped together with its brackets.
    const std::string first = inRange(height) ? FormatText("%d\u00b5m", height) : CaptionText(2260);
    const std::string bracket = inRange(second) ? FormatText(" [%d\u00b5m]", second) : std::string();
    *text = first + bracket;
    return true;
}

// The relay's times and cycles go to the device before it is switched on.
void SwitchRelay(CHardware& d, bool on) {
    SessionSelection& sel = d.Context->Selection();
    if (!on) {
        // The device gets the off command before the selection is reset. RelayStep is cleared as
        // well, so the next start does not continue from an old step.
        d.SendCommand(kCalRelayState, kCalModeSet, 0, 0, 1);
        sel.RelayOn = 0;
        sel.RelayStep = 0;
        return;
    }
    CDataObject* project = d.Context->Project();
    CDataRecord* settings = project ? project->GetRecord() : nullptr;
    const int32_t offTime = RecordInt(settings, "RelayOffTime");
    const int32_t onTime = RecordInt(settings, "RelayOnTime");
    const int32_t cycles = RecordInt(settings, "RelayCycles");
    if (onTime < 100) d.SendCommand(kCalRelayOnTime, kCalModeSet, 0, 200, 1);
    d.SendCommand(kCalRelayOffTime, kCalModeSet, 0, offTime, 1);
    d.SendCommand(kCalRelayCycles, kCalModeSet, 0, cycles, 1);
    // The mark is not cleared here but in CALPackages::Dispatch, when the device answers this
    // command.
    if (sel.RelaySettingsChanged) d.SendCommand(kCalRelaySettingsChanged, kCalModeSet, 0, 1, 1);
    // The device receives what remains, not the full count: 100 cycles with 30 done sends 70.
    d.SendCommand(kCalRelayCyclesLeft, kCalModeSet, 0, cycles - sel.RelayCyclesDone, 1);
    d.SendCommand(kCalRelayState, kCalModeSet, 0, 1, 1);
    sel.RelayOn = 1;
}

// With finished set, it asks whether calibration is reached, the only state AdvanceCalibration
// stops from; otherwise whether the device is in normal operation, the only state it starts from.
bool IsCalibrationStep(const CHardware& d, bool finished) {
    return d.TaskState == (finished ? kCalTaskCalibration : kCalTaskOperate);
}

void StartCalibration(CHardware& d, bool start) {
    // Sets the state whatever the current one is; AdvanceCalibration is the guarded form.
    d.TaskState = start ? kCalTaskCalibrationEnter : kCalTaskCalibrationStop;
}

void AdvanceCalibration(CHardware& d, bool start) {
    // A call in another state changes nothing, so it can be repeated while the task is still on
    // its way.
    if (start && d.TaskState == kCalTaskOperate) d.TaskState = kCalTaskCalibrationEnter;
    if (!start && d.TaskState == kCalTaskCalibration) d.TaskState = kCalTaskCalibrationStop;
}

bool IsSyncStep(const CHardware& d, bool finished) {
    if (finished) return d.TaskState == kCalTaskSync;
    // A device in the error mode also counts here, whatever its task state.
    return d.TaskState == kCalTaskOperate || d.DeviceMode == kCalDeviceError;
}

void AdvanceSync(CHardware& d, bool start) {
    if (start && d.TaskState == kCalTaskOperate) d.TaskState = kCalTaskSyncEnter;
    if (!start && d.TaskState == kCalTaskSync) d.TaskState = kCalTaskSyncLeave;
}

// Not while positioning, running or calibrating, nor ready with the relay on.
void RequestSync(CHardware& d, bool start) {
    // The checks apply to leaving as well as to entering, and a refused request leaves TaskState
    // unchanged without telling the caller.
    const int mode = d.DeviceMode;
    if (mode == kCalDevicePositioning || mode == kCalDeviceRunning || mode == kCalDeviceCalibration) return;
    if (mode == kCalDeviceReady && d.Context && d.Context->Selection().RelayOn) return;
    d.TaskState = start ? kCalTaskSyncEnter : kCalTaskSyncLeave;
}

// A CAL request: command, mode, index, value and its flags.
SendOutcome SendCal(CHardware& device, const DeviceCommand& c) {
    // The device must have a link. Flags are narrowed to 8 bits, so higher bits do not reach it.
    return device.Link()->SendCommand(c.Command, c.Mode, c.Index, c.Value, static_cast<uint8_t>(c.Flags))
               ? SendOutcome::Sent
               : SendOutcome::Failed;
}

}  // namespace

const DeviceFamilyRow& CalFamily() {
    // Built on the first call and shared from then on, so callers may keep the reference for the
    // life of the program.
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow cal;
        cal.Name = "CAL";
        cal.Kinds = {kDeviceZem7200};
        cal.Codec = &CalCodec();
        cal.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            CCalDeviceData* data = d.CalData();
            // Without CAL data there is nothing to store answers in, so no exchange is made and
            // the caller gets null.
            return data ? std::make_unique<CALPackages>(d.GetContext(), d, *data) : nullptr;
        };
        cal.MakeTask = MakeCalTask;
        cal.Send = SendCal;
        cal.Limits = FixedLimits<3, 2, 1, -1>;
        cal.FailedTrace = "CAL Error while Sending Package!";
        cal.StateFeatures = StateFeatures;
        cal.InSetupMode = InSetupMode;
        cal.StateText = StateText;
        cal.AccuLevel = AccuLevel;
        cal.CycleCounter = CycleCounter;
        cal.ChannelText = ChannelText;
        cal.ForcePositionText = ForcePositionText;
        cal.HeightText = HeightText;
        cal.SwitchRelay = SwitchRelay;
        cal.IsCalibrationStep = IsCalibrationStep;
        cal.StartCalibration = StartCalibration;
        cal.AdvanceCalibration = AdvanceCalibration;
        cal.IsSyncStep = IsSyncStep;
        cal.AdvanceSync = AdvanceSync;
        cal.RequestSync = RequestSync;
        return cal;
    }();
    return row;
}

}  // namespace zem
