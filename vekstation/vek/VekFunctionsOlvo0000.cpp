/*
 * Adapts the generic press operations to one model by supplying an error catalogue, a slot table
 * and a few overrides. Most value accesses stay in the base class, which looks up the table
 * returned by valueSlots() and sends the matching telegram. QmvOn is the exception: reads and
 * ranges go through the table, while writes are caught in setValue because they take two
 * telegrams. newReference builds on getQualityState, and both use the link's shared buffers under
 * the recursive command lock.
 */
#include "vekstation/vek/VekFunctionsOlvo0000.h"

#include <mutex>

#include "vekstation/vek/VekFunctionsR51.h"

namespace vek {

// German and English texts are identical here, so setLanguage changes only the fallback text given
// for numbers outside 0 to 18.
TErrorInfoOlvo0000::TErrorInfoOlvo0000() {
    add(0, "NO_ERROR", "--", "No Error", "No Error");
    add(1, "UE_FATAL_ERROR", "--", "Fatal Error", "Fatal Error");
    add(2, "UE_GENERAL_TERMINATOR_ERROR", "--", "Terminator Error: Check HMI for further information",
        "Terminator Error: Check HMI for further information");
    add(3, "UE_EMERGENCY_STOP", "--", "Emergency Stop Active", "Emergency Stop Active");
    add(4, "UE_ILLEGAL_VEK_COMMAND", "--", "VEK Command not valid (at this time)",
        "VEK Command not valid (at this time)");
    add(5, "UE_NO_SUPPLY_VOLTAGE", "--", "No supply voltage", "No supply voltage");
    add(6, "UE_RCS_NOT_HOT", "--", "RCS Not Hot", "RCS Not Hot");
    add(7, "UE_OLVO_APPLICATION_NOT_RESPONDING", "--", "No connection to Olvo Application on Host Computer",
        "No connection to Olvo Application on Host Computer");
    add(8, "UE_TERMINATOR_NOT_RESET", "--", "Send START_1 to reset terminator",
        "Send START_1 to reset terminator");
    add(9, "UE_TERMINATOR_NOT_CONFIGURED", "--", "Terminator has not been configured using HMI Software",
        "Terminator has not been configured using HMI Software");
    add(10, "UE_HWID_UNKNOWN", "--", "Hardware ID not valid/unknown", "Hardware ID not valid/unknown");
    add(11, "UE_UNDEFINED_SOFTWARE_ERROR", "--", "Unknown Software Error", "Unknown Software Error");
    add(12, "UE_AIRFEEDER_ERROR", "--", "Airfeeder Error", "Airfeeder Error");
    add(13, "UE_CHOPPER_ERROR", "--", "Chopper Error", "Chopper Error");
    add(14, "UE_TERMINAL_DEREELING_ERROR", "--", "Terminal Dereeling Error", "Terminal Dereeling Error");
    add(15, "UE_NVK_INTERNAL_ERROR", "--", "See NVK Software for further information",
        "See NVK Software for further information");
    add(16, "UE_NVK_NO_QUALITY_RESULTS", "--", "No Quality Data from NVK received",
        "No Quality Data from NVK received");
    add(17, "UE_NVK_NOT_LEARNED", "--", "Learning Required (no NEW_REFERENCE sent)",
        "Learning Required (no NEW_REFERENCE sent)");
    add(18, "UE_SERV_DROVER_ERROR", "--", "Servo Drive fault. Check HMI Software",
        "Servo Drive fault. Check HMI Software");
}

TErrorInfo& TErrorInfoOlvo0000::Shared() { return SharedCatalogue<TErrorInfoOlvo0000>(); }

// The pointer does not own the catalogue. All objects of this model share it, so a language set
// through one applies to the others.
TvekOlvo0000::TvekOlvo0000() { ErrorInfo = &TErrorInfoOlvo0000::Shared(); }

const ValueSlots& TvekOlvo0000::valueSlots() const {
    static const ValueSlots kSlots = [] {
        ValueSlots s = BaseValueSlots();
        using V = PressValue;
        // Covers CurrentPosition up to ActualCrimpPosition, ChopperMode excluded, and so also
        // replaces the base entries for CrimpSet and PredictedPeakForce. The single assignments
        // below must follow this loop or it would overwrite them.
        for (auto v = static_cast<int>(V::CurrentPosition); v < static_cast<int>(V::ChopperMode); ++v)
            s[static_cast<size_t>(v)] = {SlotKind::NotSupported, 0};
        SetR51MotorAndAccessorySlots(s);
        SlotOf(s, V::QmvOn) = {SlotKind::Indexed, 121};  // get and range; the set also arms 120
        // ZoneEnd therefore reads as 0, not as the -1 of its neighbours.
        SlotOf(s, V::ZoneEnd) = {SlotKind::Absent, 0};
        return s;
    }();
    return kSlots;
}

bool TvekOlvo0000::isPressType() { return identityContains({"olvo0000"}); }

int TvekOlvo0000::getQualityState() {
    std::lock_guard<std::recursive_mutex> lock(CommandLock());
    FData = {124};
    FReply.assign(6, 0);
    sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", FReply, FData);
    // Only the first of the six reply bytes counts: 0x40 to 0x5F shift down to 2, 0x60 to 0x7F to
    // 3.
    switch (FReply[0] >> 5) {
        case 2:
            return 2;
        case 3:
            return 3;
        default:
            throw EVekError("Invalid NVK_RESULT: Undefined Mode");
    }
}

void TvekOlvo0000::newReference(int32_t n) {
    std::lock_guard<std::recursive_mutex> lock(CommandLock());
    // The reference is sent before any check, so an exception raised below does not take it back.
    setParWord(122, n);
    if (getQmvOn() != 1) return;
    if (getQualityState() != 2) throw EVekError("NVK_NEW_REFERENCE: Terminator not in Learning Mode");
}

void TvekOlvo0000::setValue(PressValue value, int32_t v) {
    if (value == PressValue::QmvOn) {
        // Held across both telegrams so that no other thread's command gets between 120 and 121.
        // Parameter 120 is set to 1 even when v is 0.
        std::lock_guard<std::recursive_mutex> lock(CommandLock());
        setParWord(120, 1);
        setParWord(121, v);
        return;
    }
    TvekFunctionsPress::setValue(value, v);
}

}  // namespace vek
