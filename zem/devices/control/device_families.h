// The family table: one row per device family, naming the device kinds the
// family drives and what the core asks of the family: its byte side (the
// link's frame codec), its exchanges, its task machine, how its commands go
// out, its reply watchdog and its send traces, and what a device of the
// family answers: its state texts, its features by state, its relay, force
// factor and calibration steps. The core looks a kind's row up here instead
// of switching on the kind. A built-in family's row is made in its folder
// (<family>_family.cpp) and listed in BuiltInRows (device_families.cpp). A
// row added at run time (CFamilyRegistration) comes before the built-in
// rows, so that a family linked only into a test is driven like the others.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zem/devices/comm/frame_codec.h"
#include "zem/devices/comm/telegram_exchange.h"
#include "zem/devices/control/device_task.h"

namespace zem {

class CHardware;
struct DeviceTypeEntry;

// Reply watchdog limits of a kind, in device-timer ticks.
struct WatchdogLimits {
    int32_t threshold;  // states above it use `above`, the others `atOrBelow`
    int32_t above;
    int32_t atOrBelow;
    // A quiet tick ends the wait in states above this (-1: in every state;
    // kNever: never).
    int32_t quietEndsAbove;
    static constexpr int32_t kNever = INT32_MAX;
};

// The same limits for every kind of a family (a row's Limits).
template <int32_t Threshold, int32_t Above, int32_t AtOrBelow, int32_t QuietEndsAbove>
WatchdogLimits FixedLimits(int32_t) {
    return {Threshold, Above, AtOrBelow, QuietEndsAbove};
}

// A command of a device as its task machine and hooks send it.
struct DeviceCommand {
    int32_t Command = 0;
    int32_t Mode = 0;
    int32_t Index = 0;
    int32_t Value = 0;
    int32_t Flags = 0;
};

// What a family's send did: sent, failed, or done without a send trace.
enum class SendOutcome { Sent, Failed, Quiet };

struct DeviceFamilyRow {
    const char* Name = "";
    std::vector<int32_t> Kinds;  // the DEVICES "DeviceType" values the family drives
    // The kind's entry where the kind is not in the constant device-type
    // table (a family added at run time); null for the built-in families.
    const DeviceTypeEntry* Type = nullptr;
    // The family's byte side, which the device gives its link; null: the
    // kind has no frames on a line (nothing located, commands go nowhere).
    const IFrameCodec* Codec = nullptr;
    // The exchange of one sent request or received frame; null: none (the
    // link sends nothing and drops the frames it locates).
    std::unique_ptr<ITelegramExchange> (*MakeExchange)(CHardware& device, const ExchangeArgs& args) = nullptr;
    // The task machine of one device; null: the kind runs no task.
    std::unique_ptr<IDeviceTask> (*MakeTask)() = nullptr;
    // How a command goes out (the family's meaning of the command numbers);
    // null: the kind sends nothing (and reports success).
    SendOutcome (*Send)(CHardware& device, const DeviceCommand& command) = nullptr;
    WatchdogLimits (*Limits)(int32_t kind) = nullptr;
    // Trace lines of a sent command (null: none) and of a failed one.
    const char* SentTrace = nullptr;
    const char* FailedTrace = nullptr;

    // ---- what a device of the family answers (null: what a kind without it answers) ----
    // The features the device has in its state beyond its kind's (FeatureBit; null: none).
    uint32_t (*StateFeatures)(const CHardware& device) = nullptr;
    // In its setup mode: slow motion, parameter mode, ... (null: never).
    bool (*InSetupMode)(const CHardware& device) = nullptr;
    // The state text of the device's mode (blink: the bar's blink phase);
    // false with an empty text for a mode without one (null: none).
    bool (*StateText)(CHardware& device, bool blink, std::string* text) = nullptr;
    // The accumulator level in percent (null: 0).
    double (*AccuLevel)(const CHardware& device) = nullptr;
    // The cycle counter, or the second one (null: 0, and -1 for none).
    int (*CycleCounter)(const CHardware& device, bool second) = nullptr;
    // The motor bar's channel, force-position and height texts, as
    // CHardware's GetChannelText, GetForcePositionText and GetHeightText
    // answer them (null: "", position and maximum 0, no height text).
    std::string (*ChannelText)(const CHardware& device) = nullptr;
    bool (*ForcePositionText)(const CHardware& device, int32_t* position, int32_t* maximum,
                              std::string* text) = nullptr;
    bool (*HeightText)(const CHardware& device, std::string* text) = nullptr;

    // ---- the press relay (of a kind whose entry has Relay) ----
    // Switches the relay on or off; called when it is to change.
    void (*SwitchRelay)(CHardware& device, bool on) = nullptr;
    // As device 2 the family holds the station's relay: the station switches
    // it through this device, and device 1 neither counts its cycles nor
    // takes its state from its own telegrams.
    bool HoldsStationRelay = false;
    // As device 2 the monitor's shortest relay off time, in the ZEM relay
    // telegram's unit (the project's "RelayOffTime" / 10); device 1 raises a
    // shorter one to it (0: none).
    int32_t RelayOffMinimum = 0;

    // The DEVICES child row that keeps the monitor's setup (null: none).
    const char* SetupRow = nullptr;

    // ---- the force factor ----
    // Hands the DEVICES row's "ForceFactor" on where the device's state takes it (null: never).
    void (*ApplyForceFactor)(CHardware& device, double factor) = nullptr;
    // The force factor in use (null: 1).
    double (*ForceFactor)(CHardware& device) = nullptr;

    // ---- the steps of the calibration and synchronisation dialogs (null: none) ----
    bool (*IsCalibrationStep)(const CHardware& device, bool finished) = nullptr;
    void (*StartCalibration)(CHardware& device, bool start) = nullptr;
    void (*AdvanceCalibration)(CHardware& device, bool start) = nullptr;
    bool (*IsSyncStep)(const CHardware& device, bool finished) = nullptr;
    void (*AdvanceSync)(CHardware& device, bool start) = nullptr;
    void (*RequestSync)(CHardware& device, bool start) = nullptr;

    bool Drives(int32_t kind) const;
};

// The row of the family that drives the kind; null for a kind no family drives.
const DeviceFamilyRow* FamilyRowOfKind(int32_t kind);
// The watchdog limits of a kind (a kind without a family: the default ones).
WatchdogLimits WatchdogLimitsOf(int32_t kind);

// The exchange of a kind's family for a device; null where the family has none.
std::unique_ptr<ITelegramExchange> MakeDeviceExchange(CHardware& device, int32_t deviceType,
                                                      const ExchangeArgs& args);

// Adds a row in front of the built-in ones until the handle goes (tests);
// the row must outlive the handle.
class CFamilyRegistration {
public:
    explicit CFamilyRegistration(const DeviceFamilyRow& row);
    ~CFamilyRegistration();
    CFamilyRegistration(const CFamilyRegistration&) = delete;
    CFamilyRegistration& operator=(const CFamilyRegistration&) = delete;

private:
    const DeviceFamilyRow& row_;
};

}  // namespace zem
