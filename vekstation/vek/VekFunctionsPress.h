// The press object: every feature of a vek press as one operation, built on
// the press link TVek. TvekFunctionsPress fixes the operations and their
// base behaviour; each press model (VekFunctionsR41, VekFunctionsR51, ...)
// maps them onto its own parameter indices and brings its error catalogue.
//
// Every operation holds the link's recursive command lock for its whole
// run, so the exchanges of one operation (a select and its read, the blocks
// of a curve) never interleave with another thread's. The lock is never held
// while waiting for another thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vekstation/vek/Vek.h"

namespace vek {

constexpr uint8_t VEK_CMD_START_2 = 10;
constexpr uint8_t VEK_CMD_START_7 = 15;
constexpr uint8_t VEK_CMD_SET_SUPERVISOR_LEVEL = 19;
constexpr uint8_t VEK_CMD_SET_USER_LEVEL = 20;
constexpr uint8_t VEK_CMD_DISABLE_USER_LEVEL = 21;
constexpr uint8_t VEK_CMD_ENABLE_USER_LEVEL = 22;
constexpr uint8_t VEK_CMD_GET_QUALITY = 58;
constexpr uint8_t VEK_CMD_CHECK_PAR_EXT = 63;

// Growable arrays of unsigned 16-bit samples.
using TForceCurve = std::vector<uint16_t>;
using TWordVector = std::vector<uint16_t>;

struct TParameterRange {
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Default = 0;
};

// Shape of the force curves of a press.
struct TCurveGeometry {
    bool Known = false;          // the other fields are valid
    bool InMillimetres = false;  // samples can be shown over ram height
    float Step = 0.0f;           // mm of ram travel per sample
    int16_t SampleCount = 0;
    int16_t BdcIndex = 0;    // sample at bottom dead centre
    int16_t BlockCount = 0;  // blocks a curve is read in
    int16_t BlockBytes = 0;  // reply bytes per block, two per sample
};

// A geometry a curve can be read and drawn with: at least one sample and one
// block, even block sizes whose blocks fit into the curve, the bottom dead
// centre inside it and, over millimetres, a finite positive step.
bool IsUsableCurveGeometry(const TCurveGeometry& g);

// The quality state of a GET_QUALITY answer: the top three bits, 000..011
// give 0..3, 100..111 give 0.
int QualityStateOf(uint16_t answer);

// Raised by Open when the connected press is not of the object's model.
class EVekErrorInvalidDeviceID : public EVekError {
public:
    EVekErrorInvalidDeviceID() : EVekError("Invalid Press Type") {}
};

// An operation the press model does not provide.
class EVekErrorAbstractCall : public EVekError {
public:
    EVekErrorAbstractCall(const std::string& model, const std::string& operation)
        : EVekError("[" + model + "." + operation + "] operation not provided by this press model") {}
};

// A broken assertion: its text and the unit it stands in.
class EVekAssertion : public std::runtime_error {
public:
    EVekAssertion(const std::string& text, const std::string& unit)
        : std::runtime_error(text + " (" + unit + ")") {}
};

// One press error of a catalogue. Text[0] German, Text[1] English.
struct TErrorInfoItem {
    int32_t Nr = 0;
    std::string Name;
    std::string Group;
    std::array<std::string, 2> Text;
};

// Error catalogue of a press model: turns an error number into a text.
// Texts are UTF-8. Built once per model; read-only afterwards but for the
// language.
class TErrorInfo {
public:
    virtual ~TErrorInfo() = default;
    TErrorInfo(const TErrorInfo&) = delete;
    TErrorInfo& operator=(const TErrorInfo&) = delete;

    // A copy of the first item of that number, or the fallback item.
    TErrorInfoItem getItem(int32_t number) const;
    // "ErrorNr: <n> : (<Name>)" CR LF <Group> CR LF <Text of the language>.
    std::string getText(int32_t number) const;
    // Position (from 0) of the first item of that number, or -1.
    int indexOf(int32_t number) const;
    // 1 German, 2 English; other values are ignored.
    void setLanguage(int language);
    int Language() const { return language_.load(); }
    const std::vector<TErrorInfoItem>& Items() const { return items_; }

protected:
    TErrorInfo() = default;
    void add(int32_t nr, const char* name, const char* group, const char* german, const char* english);
    std::vector<TErrorInfoItem>& items() { return items_; }

private:
    std::atomic<int> language_{2};
    std::vector<TErrorInfoItem> items_;
};

// The one catalogue of class C for the whole program, made on first use.
template <class C>
TErrorInfo& SharedCatalogue() {
    struct Catalogue : C {};
    static Catalogue catalogue;
    return catalogue;
}

// The values a press model maps onto parameter indices: the parameter
// triples (set, get, range), the read-only values and the QMV results.
enum class PressValue : uint8_t {
    MotorSpeed,
    MotorStroke,
    SplitCycleHeight,
    TriggerDown,
    TriggerUp,
    CurrentPosition,
    CrimpSet,
    PredictedPeakForce,
    CrimpPosition,
    S1,
    S2,
    S3,
    Blo,
    DriftLimit,
    StopLimit,
    TeachLimit,
    DriftCompensation,
    QmvOn,
    W1,
    W2,
    PeakForce,
    RS1,
    RS2,
    RS3,
    RSO,
    RU1,
    RU2,
    RU3,
    RUO,
    Zone1Length,
    Zone2Length,
    Zone3Length,
    ZoneEnd,
    ActualCrimpPosition,
    ChopperMode,
    ChopperDirection,
    ChopperTime,
    ChopperDelay,
    ChopperCount,
    AirfeederMode,
    AirfeederDirection,
    AirfeederTime,
    AirfeederDelay,
    AirfeederStartpos,
    RewinderMode,
    RewinderRpm,
    RewinderTime,
    RewinderWarnings,
    Count
};
// "MotorSpeed", "RS1", ...: the value's part of its operations' names.
const char* PressValueName(PressValue value);

// How a model answers one value.
enum class SlotKind : uint8_t {
    Abstract,      // not provided: EVekErrorAbstractCall
    Indexed,       // setParWord / getParWord / checkParExt with the index
    Absent,        // set sends nothing, get 0, range all zero
    Unset,         // set sends nothing, get 0, range left as it was
    NotSupported,  // set sends nothing, get -1, range left as it was
};
struct ValueSlot {
    SlotKind kind = SlotKind::Abstract;
    uint8_t index = 0;
};
// A model's slots: a full table over PressValue.
using ValueSlots = std::array<ValueSlot, static_cast<size_t>(PressValue::Count)>;
// The base slots: all abstract but CrimpSet (Unset), PredictedPeakForce and
// ActualCrimpPosition (Absent). Models start from it.
ValueSlots BaseValueSlots();
inline ValueSlot& SlotOf(ValueSlots& table, PressValue v) { return table[static_cast<size_t>(v)]; }

#define VEK_PRESS_TRIPLE(Name)                                           \
    void set##Name(int32_t value) { setValue(PressValue::Name, value); } \
    int16_t get##Name() { return getValue(PressValue::Name); }           \
    void get##Name##Range(TParameterRange& range) { getValueRange(PressValue::Name, range); }
#define VEK_PRESS_GET(Name) \
    int16_t get##Name() { return getValue(PressValue::Name); }

class TvekFunctionsPress : public TVek {
public:
    TvekFunctionsPress();
    ~TvekFunctionsPress() override;

    // The model's class name ("TvekR41", ...), for error texts.
    virtual const char* ClassName() const { return "TvekFunctionsPress"; }

    // The model's catalogue, shared by all press objects of the model.
    TErrorInfo* ErrorInfo = nullptr;
    // Written under CommandLock() by the first curve read; readers on
    // other threads take a copy with CurveGeometry().
    TCurveGeometry Geometry;
    TCurveGeometry CurveGeometry();

    // Telegram building blocks; values travel high byte first.
    void checkParExt(uint8_t index, TParameterRange& range);
    int16_t getParWord(uint8_t index);
    uint32_t getParLongWord(uint8_t index);
    void setParWord(uint8_t index, int32_t value);  // the low 16 bits
    int16_t sendQuery(uint8_t command);
    // Reads a curve in blocks (select SET_PAR [select, 0, b], then GET_PAR
    // [data]) after asking the geometry once; EVekError "invalid curve
    // geometry" for a geometry that IsUsableCurveGeometry refuses.
    void readForceCurve(uint8_t selectIndex, uint8_t dataIndex, TForceCurve& curve);

    void start();
    void start1();
    void start2();
    void start7();
    void setSupervisorLevel(bool on);
    void enableUserLevel(bool on);
    // GET_ERROR; the number also goes to the press trace.
    int16_t getError();

    // Connects and checks the model: open, INIT, isPressType; a press of
    // another model closes the link and raises EVekErrorInvalidDeviceID.
    void Open();
    virtual bool isPressType();
    virtual int getQualityState();
    virtual void startExt(int32_t crimpSet);
    virtual void newReference(int32_t n);
    virtual int32_t readDspParameter(uint16_t index, uint8_t subIndex);
    virtual void getCurveGeometry(TCurveGeometry& geometry);

    // Generic access to the values of the slot table.
    virtual void setValue(PressValue value, int32_t v);
    virtual int16_t getValue(PressValue value);
    virtual void getValueRange(PressValue value, TParameterRange& range);

    VEK_PRESS_TRIPLE(MotorSpeed)
    VEK_PRESS_TRIPLE(MotorStroke)
    VEK_PRESS_TRIPLE(SplitCycleHeight)
    VEK_PRESS_TRIPLE(TriggerDown)
    VEK_PRESS_TRIPLE(TriggerUp)
    VEK_PRESS_GET(CurrentPosition)
    void getCurrentPositionRange(TParameterRange& range) {
        getValueRange(PressValue::CurrentPosition, range);
    }
    VEK_PRESS_TRIPLE(CrimpSet)
    VEK_PRESS_TRIPLE(PredictedPeakForce)
    VEK_PRESS_TRIPLE(CrimpPosition)
    VEK_PRESS_TRIPLE(S1)
    VEK_PRESS_TRIPLE(S2)
    VEK_PRESS_TRIPLE(S3)
    VEK_PRESS_TRIPLE(Blo)
    VEK_PRESS_TRIPLE(DriftLimit)
    VEK_PRESS_TRIPLE(StopLimit)
    VEK_PRESS_TRIPLE(TeachLimit)
    VEK_PRESS_TRIPLE(DriftCompensation)
    VEK_PRESS_TRIPLE(QmvOn)
    VEK_PRESS_TRIPLE(W1)
    VEK_PRESS_TRIPLE(W2)
    VEK_PRESS_GET(PeakForce)
    VEK_PRESS_GET(RS1)
    VEK_PRESS_GET(RS2)
    VEK_PRESS_GET(RS3)
    VEK_PRESS_GET(RSO)
    VEK_PRESS_GET(RU1)
    VEK_PRESS_GET(RU2)
    VEK_PRESS_GET(RU3)
    VEK_PRESS_GET(RUO)
    VEK_PRESS_GET(Zone1Length)
    VEK_PRESS_GET(Zone2Length)
    VEK_PRESS_GET(Zone3Length)
    VEK_PRESS_GET(ZoneEnd)
    VEK_PRESS_GET(ActualCrimpPosition)
    VEK_PRESS_TRIPLE(ChopperMode)
    VEK_PRESS_TRIPLE(ChopperDirection)
    VEK_PRESS_TRIPLE(ChopperTime)
    VEK_PRESS_TRIPLE(ChopperDelay)
    VEK_PRESS_TRIPLE(ChopperCount)
    VEK_PRESS_TRIPLE(AirfeederMode)
    VEK_PRESS_TRIPLE(AirfeederDirection)
    VEK_PRESS_TRIPLE(AirfeederTime)
    VEK_PRESS_TRIPLE(AirfeederDelay)
    VEK_PRESS_TRIPLE(AirfeederStartpos)
    VEK_PRESS_TRIPLE(RewinderMode)
    VEK_PRESS_TRIPLE(RewinderRpm)
    VEK_PRESS_TRIPLE(RewinderTime)
    VEK_PRESS_TRIPLE(RewinderWarnings)

    virtual void getForceCurve(TForceCurve& curve);
    virtual void getReferenceCurve(TForceCurve& curve);
    virtual void getDebugVector1(TWordVector& vector);
    virtual void getDebugVector2(TWordVector& vector);

    virtual bool hasTerminalMode() { return false; }
    virtual bool hasCrimpSets() { return true; }
    virtual bool hasCrimpPosition() { return true; }
    // Micrometres per crimp-position increment.
    virtual double crimpPositionResolution() { return 2.5; }
    virtual void enterTerminalMode() {}

protected:
    // The model's slot table; the base answers BaseValueSlots().
    virtual const ValueSlots& valueSlots() const;
    [[noreturn]] void abstractCall(const std::string& operation) const;
    // The identity text holds one of the designations (compared as bytes).
    bool identityContains(std::initializer_list<const char*> designations);
    // Reads `count` blocks of `bytes` reply bytes into `values`, which is
    // first sized to `size` (values there stay, new ones are 0).
    void readBlocks(uint8_t selectIndex, uint8_t dataIndex, int count, int bytes, int size,
                    std::vector<uint16_t>& values);
    // SET_PAR with the given data bytes and no reply data.
    void sendSetPar(const TDynamicByteArray& data, const std::string& name = "VEK_CMD_SET_PAR");
};

#undef VEK_PRESS_TRIPLE
#undef VEK_PRESS_GET

}  // namespace vek
