/*
 * Implements the operations common to the press models on top of the link's sendCmd. Named value
 * accesses run through setValue, getValue and getValueRange, which pick an action from the model's
 * slot table and pass indexed values to the telegram helpers. Those helpers share the members
 * FData and FReply, so each holds the command lock from filling the request until the reply is
 * decoded. The lock is recursive, which lets curve reads nest helpers inside one locked run.
 * Operations that a model must supply itself end in abstractCall, which throws.
 */
#include "vekstation/vek/VekFunctionsPress.h"

#include <cmath>
#include <mutex>

namespace vek {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---------------------------------------------------------------- helpers

bool IsUsableCurveGeometry(const TCurveGeometry& g) {
    if (!g.Known || g.SampleCount <= 0 || g.BlockCount <= 0) return false;
    // Samples are two bytes wide, so an odd block size would split one.
    if (g.BlockBytes <= 0 || g.BlockBytes % 2 != 0) return false;
    // Keeps the writes of readBlocks inside the curve: 10 blocks of 100 bytes hold 500 samples,
    // which fits a SampleCount of 500 but not 499. Fewer samples than SampleCount are allowed.
    if (static_cast<int32_t>(g.BlockCount) * (g.BlockBytes / 2) > g.SampleCount) return false;
    if (g.BdcIndex < 0 || g.BdcIndex >= g.SampleCount) return false;
    // Step matters only for curves over millimetres. The isfinite test also refuses NaN and
    // infinity.
    if (g.InMillimetres && !(std::isfinite(g.Step) && g.Step > 0.0f)) return false;
    return true;
}

int QualityStateOf(uint16_t answer) {
    // For example 0x6000 gives 3, while 0xA000 gives 5 and is therefore reported as 0.
    const int top = answer >> 13;
    return top <= 3 ? top : 0;
}

const char* PressValueName(PressValue value) {
    static const char* const kNames[] = {
        "MotorSpeed",
        "MotorStroke",
        "SplitCycleHeight",
        "TriggerDown",
        "TriggerUp",
        "CurrentPosition",
        "CrimpSet",
        "PredictedPeakForce",
        "CrimpPosition",
        "S1",
        "S2",
        "S3",
        "Blo",
        "DriftLimit",
        "StopLimit",
        "TeachLimit",
        "DriftCompensation",
        "QmvOn",
        "W1",
        "W2",
        "PeakForce",
        "RS1",
        "RS2",
        "RS3",
        "RSO",
        "RU1",
        "RU2",
        "RU3",
        "RUO",
        "Zone1Length",
        "Zone2Length",
        "Zone3Length",
        "ZoneEnd",
        "ActualCrimpPosition",
        "ChopperMode",
        "ChopperDirection",
        "ChopperTime",
        "ChopperDelay",
        "ChopperCount",
        "AirfeederMode",
        "AirfeederDirection",
        "AirfeederTime",
        "AirfeederDelay",
        "AirfeederStartpos",
        "RewinderMode",
        "RewinderRpm",
        "RewinderTime",
        "RewinderWarnings",
    };
    // Catches a missing or surplus name but not a wrong order: the names must follow the enum's
    // sequence, because the value is the array index.
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(PressValue::Count));
    const auto i = static_cast<size_t>(value);
    return i < static_cast<size_t>(PressValue::Count) ? kNames[i] : "?";
}

ValueSlots BaseValueSlots() {
    // Value initialisation makes every slot Abstract with index 0, so a value that a model forgets
    // to map throws instead of addressing some parameter.
    ValueSlots table{};
    SlotOf(table, PressValue::CrimpSet) = {SlotKind::Unset, 0};
    SlotOf(table, PressValue::PredictedPeakForce) = {SlotKind::Absent, 0};
    SlotOf(table, PressValue::ActualCrimpPosition) = {SlotKind::Absent, 0};
    return table;
}

// ---------------------------------------------------------------- TErrorInfo

void TErrorInfo::add(int32_t nr, const char* name, const char* group, const char* german,
                     const char* english) {
    // Duplicate numbers are not refused; lookups by number then find the entry added first.
    items_.push_back({nr, name, group, {german, english}});
}

int TErrorInfo::indexOf(int32_t number) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Nr == number) return static_cast<int>(i);
    return -1;
}

TErrorInfoItem TErrorInfo::getItem(int32_t number) const {
    const int i = indexOf(number);
    // Returned by value, so the caller's copy does not depend on the catalogue's storage.
    if (i >= 0) return items_[static_cast<size_t>(i)];
    return {number,
            "No error message available",
            "--",
            {"Kein Error Text verfügbar", "No error message available"}};
}

std::string TErrorInfo::getText(int32_t number) const {
    const TErrorInfoItem item = getItem(number);
    // Language 1 or 2 selects Text[0] or Text[1]. Number 3 in a catalogue naming it
    // UE_EMERGENCY_STOP starts with "ErrorNr: 3 : (UE_EMERGENCY_STOP)".
    return "ErrorNr: " + FormatInt("%d :", number) + " (" + item.Name + ")\r\n" + item.Group + "\r\n" +
           item.Text[static_cast<size_t>(language_.load() - 1)];
}

void TErrorInfo::setLanguage(int language) {
    // getText uses the language minus one as an array index without checking it, so nothing but 1
    // or 2 may be stored.
    if (language == 1 || language == 2) language_ = language;
}

// ---------------------------------------------------------------- building blocks

TvekFunctionsPress::TvekFunctionsPress() { Geometry.Known = false; }

TvekFunctionsPress::~TvekFunctionsPress() = default;

TCurveGeometry TvekFunctionsPress::CurveGeometry() {
    Lock lock(CommandLock());
    return Geometry;
}

// ClassName() is virtual, so the text names the actual model. The function never returns, which is
// why callers need no return or break after it.
void TvekFunctionsPress::abstractCall(const std::string& operation) const {
    throw EVekErrorAbstractCall(ClassName(), operation);
}

void TvekFunctionsPress::checkParExt(uint8_t index, TParameterRange& range) {
    Lock lock(CommandLock());
    FData = {index};
    // The twelve bytes are three 32-bit numbers: minimum at 0, maximum at 4, default at 8. The
    // range is written only after sendCmd has returned, so an exception from it leaves the
    // caller's values alone.
    FReply.assign(12, 0);
    sendCmd(VEK_CMD_CHECK_PAR_EXT, "VEK_CMD_CHECK_PAR_EXT", FReply, FData);
    range.Min = static_cast<int32_t>(BytesToLongWord(FReply, 0));
    range.Max = static_cast<int32_t>(BytesToLongWord(FReply, 4));
    range.Default = static_cast<int32_t>(BytesToLongWord(FReply, 8));
}

int16_t TvekFunctionsPress::getParWord(uint8_t index) {
    Lock lock(CommandLock());
    FData = {index};
    FReply.assign(2, 0);
    sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", FReply, FData);
    // The word is read as signed: 0xFFFE becomes -2.
    return static_cast<int16_t>(BytesToWord(FReply));
}

uint32_t TvekFunctionsPress::getParLongWord(uint8_t index) {
    Lock lock(CommandLock());
    FData = {index};
    FReply.assign(4, 0);
    sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", FReply, FData);
    return BytesToLongWord(FReply);
}

void TvekFunctionsPress::sendSetPar(const TDynamicByteArray& data, const std::string& name) {
    Lock lock(CommandLock());
    FData = data;
    // An empty reply buffer means that no reply data is expected, and it also drops the bytes of
    // the previous exchange.
    FReply.clear();
    sendCmd(VEK_CMD_SET_PAR, name, FReply, FData);
}

void TvekFunctionsPress::setParWord(uint8_t index, int32_t value) {
    // Higher bits are dropped without an error: 300 is sent as 1, 44, but 70000 wraps to 4464 and
    // goes out as 17, 112. Negative values travel in two's complement.
    const auto word = static_cast<uint16_t>(value);
    sendSetPar({index, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)});
}

int16_t TvekFunctionsPress::sendQuery(uint8_t command) {
    Lock lock(CommandLock());
    FData.clear();
    FReply.assign(2, 0);
    // The command has no name here, so its decimal number serves as the label, such as "(58)".
    sendCmd(command, "(" + std::to_string(command) + ")", FReply, FData);
    return static_cast<int16_t>(BytesToWord(FReply));
}

void TvekFunctionsPress::readBlocks(uint8_t selectIndex, uint8_t dataIndex, int count, int bytes, int size,
                                    std::vector<uint16_t>& values) {
    Lock lock(CommandLock());
    // Sizes the curve once, before the loop writes by index. With 2 blocks of 4 bytes and size 5,
    // block 0 fills samples 0 and 1, block 1 fills 2 and 3, and sample 4 is not written.
    values.resize(static_cast<size_t>(size), 0);
    const int w = bytes / 2;
    for (int b = 0; b < count; ++b) {
        // The select must come before its read, since the read names only the data parameter and
        // not the block. It also overwrites FData and FReply, so both are set up again afterwards.
        sendSetPar({selectIndex, 0, static_cast<uint8_t>(b)});
        FData = {dataIndex};
        FReply.assign(static_cast<size_t>(bytes), 0);
        sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", FReply, FData);
        for (int k = 0; k < w; ++k)
            values[static_cast<size_t>(b * w + k)] = BytesToWord(FReply, static_cast<size_t>(2 * k));
    }
}

void TvekFunctionsPress::readForceCurve(uint8_t selectIndex, uint8_t dataIndex, TForceCurve& curve) {
    Lock lock(CommandLock());
    // The geometry is asked for once per object and then reused. It is stored only after passing
    // the check, so a refused answer leaves Known false and the next curve read asks again.
    if (!Geometry.Known) {
        TCurveGeometry answer;
        getCurveGeometry(answer);
        // The press's answer sizes the curve and every block read.
        if (!IsUsableCurveGeometry(answer))
            throw EVekError("[TvekFunctionsPress.readForceCurve] invalid curve geometry");
        Geometry = answer;
    }
    readBlocks(selectIndex, dataIndex, Geometry.BlockCount, Geometry.BlockBytes, Geometry.SampleCount, curve);
}

// ---------------------------------------------------------------- commands

void TvekFunctionsPress::start() { sendSimpleCmd(VEK_CMD_START, "VEK_CMD_START"); }
void TvekFunctionsPress::start1() { sendSimpleCmd(VEK_CMD_START_1, "VEK_CMD_START_1"); }
void TvekFunctionsPress::start2() { sendSimpleCmd(VEK_CMD_START_2, "VEK_CMD_START_2"); }
void TvekFunctionsPress::start7() { sendSimpleCmd(VEK_CMD_START_7, "VEK_CMD_START_7"); }

void TvekFunctionsPress::setSupervisorLevel(bool on) {
    if (on)
        sendSimpleCmd(VEK_CMD_SET_SUPERVISOR_LEVEL, "VEK_CMD_SET_SUPERVISOR_LEVEL");
    else
        sendSimpleCmd(VEK_CMD_SET_USER_LEVEL, "VEK_CMD_SET_USER_LEVEL");
}

void TvekFunctionsPress::enableUserLevel(bool on) {
    if (on)
        sendSimpleCmd(VEK_CMD_ENABLE_USER_LEVEL, "VEK_CMD_ENABLE_USER_LEVEL");
    else
        sendSimpleCmd(VEK_CMD_DISABLE_USER_LEVEL, "VEK_CMD_DISABLE_USER_LEVEL");
}

int16_t TvekFunctionsPress::getError() {
    const int16_t number = sendQuery(VEK_CMD_GET_ERROR);
    // Tracing is optional, so the pointer is tested before use.
    if (DeviceTrace) DeviceTrace->Add(FormatInt("[Vek] Press Error: %d", number));
    return number;
}

void TvekFunctionsPress::Open() {
    // Not under the command lock: close stops the listener, whose handlers
    // may send commands.
    if (DeviceTrace) DeviceTrace->Add("[Vek] Open");
    open();
    init();
    // The model check needs a working link, hence its place after open and init. On a mismatch the
    // link is closed before the exception leaves, so the caller does not keep a connection to the
    // wrong press.
    if (isPressType()) return;
    close();
    throw EVekErrorInvalidDeviceID();
}

// A designation may stand anywhere in the identity, and upper and lower case are distinct. The
// identity is fetched once for all designations, and an empty list gives false.
bool TvekFunctionsPress::identityContains(std::initializer_list<const char*> designations) {
    const std::string id = getId();
    for (const char* d : designations)
        if (id.find(d) != std::string::npos) return true;
    return false;
}

// ---------------------------------------------------------------- model operations

bool TvekFunctionsPress::isPressType() { abstractCall("isPressType"); }
int TvekFunctionsPress::getQualityState() { abstractCall("getQualityState"); }
// Unlike its neighbours, this does nothing by default, so callers may use it on models without an
// extended start.
void TvekFunctionsPress::startExt(int32_t) {}
void TvekFunctionsPress::newReference(int32_t) { abstractCall("newReference"); }
int32_t TvekFunctionsPress::readDspParameter(uint16_t, uint8_t) { abstractCall("readDspParameter"); }
void TvekFunctionsPress::getCurveGeometry(TCurveGeometry&) { abstractCall("getCurveGeometry"); }
void TvekFunctionsPress::getForceCurve(TForceCurve&) { abstractCall("getForceCurve"); }
void TvekFunctionsPress::getReferenceCurve(TForceCurve&) { abstractCall("getReferenceCurve"); }
// The debug vectors are left untouched by default; a caller sees whatever they held before.
void TvekFunctionsPress::getDebugVector1(TWordVector&) {}
void TvekFunctionsPress::getDebugVector2(TWordVector&) {}

const ValueSlots& TvekFunctionsPress::valueSlots() const {
    // Built on the first call and shared by all objects that do not override valueSlots(), so the
    // returned reference stays valid after the object is gone.
    static const ValueSlots kSlots = BaseValueSlots();
    return kSlots;
}

void TvekFunctionsPress::setValue(PressValue value, int32_t v) {
    // The index is not range-checked, so value must be below PressValue::Count.
    const ValueSlot slot = valueSlots()[static_cast<size_t>(value)];
    switch (slot.kind) {
        case SlotKind::Abstract:
            abstractCall(std::string("set") + PressValueName(value));
        case SlotKind::Indexed:
            setParWord(slot.index, v);
            return;
        // The remaining kinds drop the value silently; the caller gets no sign that nothing was
        // sent.
        default:
            return;
    }
}

int16_t TvekFunctionsPress::getValue(PressValue value) {
    const ValueSlot slot = valueSlots()[static_cast<size_t>(value)];
    switch (slot.kind) {
        case SlotKind::Abstract:
            abstractCall(std::string("get") + PressValueName(value));
        case SlotKind::Indexed:
            return getParWord(slot.index);
        case SlotKind::NotSupported:
            return -1;
        // Absent and Unset both read as 0 without any exchange with the press.
        default:
            return 0;
    }
}

void TvekFunctionsPress::getValueRange(PressValue value, TParameterRange& range) {
    const ValueSlot slot = valueSlots()[static_cast<size_t>(value)];
    switch (slot.kind) {
        case SlotKind::Abstract:
            abstractCall(std::string("get") + PressValueName(value) + "Range");
        case SlotKind::Indexed:
            checkParExt(slot.index, range);
            return;
        case SlotKind::Absent:
            // Clears a range the caller may have reused from another value.
            range = TParameterRange{};
            return;
        // Unset and NotSupported do not write the range, so callers should initialise it before
        // the call.
        default:
            return;
    }
}

}  // namespace vek
