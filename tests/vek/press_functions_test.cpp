// Press objects of every model against the press simulator: the telegrams
// each operation sends, what it makes of the replies, and the error
// catalogues.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/vek/press_link_fixture.h"
#include "vekstation/vek/VekFunctionsOlvo0000.h"
#include "vekstation/vek/VekFunctionsR41.h"
#include "vekstation/vek/VekFunctionsR42.h"
#include "vekstation/vek/VekFunctionsR51.h"
#include "vekstation/vek/VekFunctionsR51A.h"
#include "vekstation/vek/VekFunctionsR52.h"

namespace vek {
namespace {

using vexo::test::Bytes;
using vexo::test::PressAnswer;

// A write carries this code, the index and the value with its high byte first. A read carries just
// its code and the index.
constexpr uint8_t kSetPar = 50;
constexpr uint8_t kGetPar = 51;

// A geometry answer to GET_PAR [17], laid out by hand: word InMillimetres,
// single Step, SampleCount, BdcIndex, BlockCount, BlockBytes, high byte first.
Bytes GeometryReply(int inMm, float step, int samples, int bdc, int blocks, int blockBytes) {
    // The float's bits are copied with memcpy because reading them through a cast pointer would
    // break the aliasing rules. The size of 4 assumes a 32-bit float.
    uint32_t bits;
    std::memcpy(&bits, &step, 4);
    // The first word's high byte is fixed at 0, so inMm must lie within 0 to 255. The whole reply
    // comes to 2 + 4 + 8 = 14 bytes.
    Bytes b = {0, static_cast<uint8_t>(inMm)};
    // Sends the most significant byte first: 1.0f has the bits 0x3F800000 and becomes 3F 80 00 00.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(bits >> shift));
    // Negative numbers pass through the masks as 16-bit two's complement, so -600 goes out as FD
    // A8. The tests of refused geometries depend on this.
    for (int v : {samples, bdc, blocks, blockBytes}) {
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        b.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return b;
}

// Words 0x0100 + k, k = 0 .. n-1, as reply bytes.
Bytes Ramp(int n) {
    Bytes b;
    // The low byte holds k alone, so n may be at most 256 before the values repeat. Ramp(13) gives
    // 26 bytes, 0x0100 to 0x010C.
    for (int k = 0; k < n; ++k) {
        b.push_back(0x01);
        b.push_back(static_cast<uint8_t>(k));
    }
    return b;
}

// Values 0x0100 + (i mod w), as Ramp(w) in every block gives them.
void ExpectBlockRamps(const std::vector<uint16_t>& values, size_t size, size_t w) {
    // A failed ASSERT leaves just this helper, not the calling test. The size is checked first so
    // that the loop cannot run past a short vector.
    ASSERT_EQ(values.size(), size);
    // With w = 13, value 12 is 0x010C and value 13 is 0x0100 again. A block stored at the wrong
    // offset breaks this pattern.
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(values[i], 0x0100 + i % w) << i;
}

class PressFunctionsTest : public PressObjectTest {
protected:
    // Lets a test compare the message of a failing operation in one expression. An empty result
    // means that no exception came, so a test can also use it to show success.
    template <class Fn>
    static std::string ErrorOf(Fn fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

// ---------------------------------------------------------------- catalogues

TEST(ErrorCatalogueTest, TextsOfTheModels) {
    TvekR41 r41;
    TvekR51 r51;
    TvekR52 r52;
    TvekR42 r42;
    TvekOlvo0000 olvo;
    // The text has three lines: number and name, a second field or "--", and the message. A number
    // absent from the catalogue keeps its number and gets the fallback in both other places,
    // negative numbers included. Number 11 shows the split: the R42 knows it and the R52 does not.
    struct Case {
        TvekFunctionsPress* press;
        int nr;
        const char* text;
    } cases[] = {
        {&r41, 99, "ErrorNr: 99 : (No error message available)\r\n--\r\nNo error message available"},
        {&r41, 17, "ErrorNr: 17 : (CONV_RESOLVER_SYSTEM_ERROR)\r\n--\r\nResolver error"},
        {&r41, 18,
         "ErrorNr: 18 : (DATABASE_FAILURE)\r\n--\r\nDatabase error. Please confirm error on VOZ manually"},
        {&r51, 41, "ErrorNr: 41 : (--)\r\n--\r\nTrigger is out of moving range"},
        {&r51, -3, "ErrorNr: -3 : (No error message available)\r\n--\r\nNo error message available"},
        {&r51, 48,
         "ErrorNr: 48 : (UE_QMVMAN_QMV_MEASURE_CAP)\r\nPrint\r\nQMV capacitor measurement out of range"},
        {&r42, 11, "ErrorNr: 11 : (UE_ENCODER_PARITY_ERROR)\r\n--\r\nEncoder Parity Error"},
        {&r52, 11, "ErrorNr: 11 : (No error message available)\r\n--\r\nNo error message available"},
        {&r52, 44,
         "ErrorNr: 44 : (ACSDRV_SHORT_CONNECTION_MOTOR_PHASES)\r\nADC\r\nShort-circuit between motor phases"},
        {&r42, 61,
         "ErrorNr: 61 : (ACSDRV_NOT_RESETTED)\r\nACS\r\nServo control not ready. Received Start command "
         "without prior reset"},
        {&olvo, 7,
         "ErrorNr: 7 : (UE_OLVO_APPLICATION_NOT_RESPONDING)\r\n--\r\nNo connection to Olvo Application on "
         "Host Computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.press->ClassName()) + " " + std::to_string(c.nr));
        // The models here have not been opened, so the catalogue must be in place after
        // construction. The check guards the dereference that follows.
        ASSERT_NE(c.press->ErrorInfo, nullptr);
        EXPECT_EQ(c.press->ErrorInfo->getText(c.nr), c.text);
    }
}

TEST(ErrorCatalogueTest, OneSharedCatalogueOfEachModelWithItsItemsInOrder) {
    TvekR41 a, b;
    TvekR51 r51;
    TvekR51A r51a;
    TvekR52 r52;
    TvekR42 r42;
    TvekOlvo0000 olvo;
    // Addresses are compared, not contents: two objects of one model, and the R51 with the R51A,
    // must point to the very same catalogue. A change made through one of them would show in the
    // other.
    EXPECT_EQ(a.ErrorInfo, b.ErrorInfo);
    EXPECT_EQ(r51.ErrorInfo, r51a.ErrorInfo);
    EXPECT_NE(r52.ErrorInfo, r51.ErrorInfo);
    EXPECT_NE(r42.ErrorInfo, r52.ErrorInfo);
    EXPECT_EQ(a.ErrorInfo->Items().size(), 19u);
    EXPECT_EQ(r51.ErrorInfo->Items().size(), 38u);
    EXPECT_EQ(r52.ErrorInfo->Items().size(), 45u);
    EXPECT_EQ(olvo.ErrorInfo->Items().size(), 19u);
    // The encoder errors come after the Rx2 items.
    ASSERT_EQ(r42.ErrorInfo->Items().size(), 49u);
    // indexOf answers with the position in the list, not the error number. The 45 items shared
    // with the R52 fill positions 0 to 44, so the four encoder errors 11 to 14 take 45 to 48.
    EXPECT_EQ(r42.ErrorInfo->indexOf(11), 45);
    EXPECT_EQ(r42.ErrorInfo->indexOf(14), 48);
    EXPECT_EQ(r42.ErrorInfo->indexOf(12345), -1);
    for (auto* info : {a.ErrorInfo, r51.ErrorInfo, r52.ErrorInfo, r42.ErrorInfo, olvo.ErrorInfo})
        EXPECT_EQ(info->Language(), 2);

    // Texts as they stand: the trailing blank, the doubled blanks, the German slot.
    const auto& rx2 = r52.ErrorInfo->Items();
    // The blank at the end belongs to the text. Trimming or collapsing blanks in the catalogue
    // would fail this comparison and the next two.
    EXPECT_EQ(rx2[2].Text[0], "Keine Lastspannung vorhanden ");
    EXPECT_EQ(rx2[20].Text[0], "Überstrom an RCS Lampe  detektiert");
    EXPECT_EQ(rx2.back().Text[0], "Servo Regler nicht rückgestellt.  Startbefehl erhalten ohne Rückstellen");
    EXPECT_EQ(r51.ErrorInfo->getItem(37).Name, "UE_UNDIFENED_ACS_ERROR");
    EXPECT_EQ(olvo.ErrorInfo->getItem(18).Text[0], "Servo Drive fault. Check HMI Software");
    // Asking for an unknown number does not fail: the returned item carries the number asked for
    // and the fallback text. Callers who must know whether an entry exists need indexOf, which
    // gives -1.
    const TErrorInfoItem none = a.ErrorInfo->getItem(77);
    EXPECT_EQ(none.Nr, 77);
    EXPECT_EQ(none.Text[0], "Kein Error Text verfügbar");
}

// ---------------------------------------------------------------- quality, open

TEST(QualityStateTest, TopThreeBitsOfTheAnswer) {
    // The answer shifted right by 13 gives the state, but just for 0 to 3. 0x7FFF gives 3, while
    // 0x8000 gives 4 and, like everything above it, becomes state 0.
    const std::pair<uint16_t, int> cases[] = {{0x0000, 0}, {0x1FFF, 0}, {0x2000, 1}, {0x4000, 2}, {0x6000, 3},
                                              {0x7FFF, 3}, {0x8000, 0}, {0xE000, 0}, {0xFFFF, 0}};
    for (const auto& [answer, state] : cases) EXPECT_EQ(QualityStateOf(answer), state) << std::hex << answer;
}

TEST_F(PressFunctionsTest, QualityStateAndErrorNumberAreQueries) {
    auto& p = OpenPress<TvekR41>("xxR41xxxxx");
    // 0x7FFF has the top bits 011 and so means state 3. The thirteen low bits are set to show that
    // they are ignored.
    press.Answer(VEK_CMD_GET_QUALITY, {{0x7F, 0xFF}});
    press.Answer(VEK_CMD_GET_ERROR, {{0x00, 0x11}});
    EXPECT_EQ(p.getQualityState(), 3);
    EXPECT_EQ(p.getError(), 17);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{VEK_CMD_GET_QUALITY}, {VEK_CMD_GET_ERROR}}));
    bool traced = false;
    // Other lines may stand in the trace, so the whole of it is searched for the line that
    // getError adds besides returning the number.
    for (const auto& line : trace.Lines()) traced |= line.find("[Vek] Press Error: 17") != std::string::npos;
    EXPECT_TRUE(traced);
}

TEST_F(PressFunctionsTest, StartsAndAccessLevelsAreSimpleCommands) {
    auto& p = OpenPress<TvekR51>("R51       ");
    p.setSupervisorLevel(true);
    p.setSupervisorLevel(false);
    p.enableUserLevel(true);
    p.enableUserLevel(false);
    // The codes do not run in parallel: for the supervisor level the lower code, 19, switches on,
    // while for the user level the higher one, 22, does.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{19}, {20}, {22}, {21}}));
    EXPECT_TRUE(HasLine("[Vek Tx] VEK_CMD_SET_USER_LEVEL"));
    EXPECT_TRUE(HasLine("[Vek Tx] VEK_CMD_DISABLE_USER_LEVEL"));
    // Each start is answered with READY before the next command goes out.
    const std::pair<void (TvekFunctionsPress::*)(), uint8_t> starts[] = {{&TvekFunctionsPress::start, 1},
                                                                         {&TvekFunctionsPress::start1, 9},
                                                                         {&TvekFunctionsPress::start2, 10},
                                                                         {&TvekFunctionsPress::start7, 15}};
    // WaitForAcks takes a running total and not a count for each start, so the number grows by one
    // with every READY.
    size_t acks = 0;
    for (const auto& [start, code] : starts) {
        (p.*start)();
        // Checked before READY is sent, so the start code must go out on its own, with no query
        // before or after it.
        EXPECT_EQ(Sent(), (std::vector<Bytes>{{code}}));
        // Without this message the next command would be held back, because a started press has to
        // report ready first. The wait that follows makes sure the message has been acknowledged
        // before the loop goes on.
        press.SendMessage(VEK_CMD_READY);
        ASSERT_TRUE(press.WaitForAcks(++acks));
    }
    EXPECT_TRUE(HasLine("[Vek Tx] VEK_CMD_START_7"));
    press.Answer(VEK_CMD_GET_QUALITY, {{0x20, 0x00}});
    EXPECT_EQ(p.getQualityState(), 1);
    // The quality query appears in the trace as a number in parentheses, whereas the starts and
    // level commands appear by name.
    EXPECT_TRUE(HasLine("[Vek Tx] (58)"));
    press.Answer(kGetPar, 104, {{0, 9}});
    EXPECT_EQ(p.readDspParameter(9762, 1), 9);
    EXPECT_TRUE(HasLine("[Vek Tx] Set MOT_DSP_IX_SX"));
}

TEST_F(PressFunctionsTest, OpenOnAnotherModelSendsInitClosesAndRaises) {
    // Scripted before Open, which asks for the identity while connecting. The answer names an
    // R51A, which an R41 object must not accept.
    press.Answer(VEK_CMD_GET_ID, {ToBytes("vek R51A  ")});
    TvekR41 r41;
    r41.SetComPort(3);
    r41.DeviceTrace = &trace;
    std::string what;
    try {
        r41.Open();
    } catch (const EVekErrorInvalidDeviceID& e) {
        what = e.what();
    }
    EXPECT_EQ(what, "Invalid Press Type");
    EXPECT_FALSE(r41.isOpen());
    // The identity is asked last, so a press of the wrong model has already been reset and
    // initialised when it is refused. Nothing is sent to it afterwards.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{VEK_CMD_FC_RESET}, {VEK_CMD_INIT}, {VEK_CMD_GET_ID}}));
}

TEST_F(PressFunctionsTest, IdentitiesOfTheModels) {
    // R62 is an R52; an R51A passes the R51 test too.
    EXPECT_TRUE(OpenPress<TvekR52>("vek R62   ").isOpen());
    EXPECT_TRUE(OpenPress<TvekR52>("W315      ").isOpen());
    EXPECT_TRUE(OpenPress<TvekR51>("R51A      ").isOpen());
    EXPECT_TRUE(OpenPress<TvekOlvo0000>("olvo0000  ").isOpen());
    press.Answer(VEK_CMD_GET_ID, {ToBytes("OLVO0000  ")});
    // The type test asks the press for its identity again instead of using the one from opening.
    // The comparison minds case: olvo0000 was accepted just before, OLVO0000 is not.
    EXPECT_FALSE(link->isPressType());
    // The model name is looked for inside the answer, so leading and trailing bytes do not matter,
    // even those above 0x7F. The escape \xC4 ends by itself before the R, which is not a hex
    // digit.
    press.Answer(VEK_CMD_GET_ID, {ToBytes("\xC4R42\x80     ")});  // bytes outside ASCII around it
    TvekR42 r42;
    r42.SetComPort(3);
    r42.DeviceTrace = &trace;
    // Ends the connection opened last before r42 opens its own.
    link->close();
    EXPECT_NO_THROW(r42.Open());
    r42.close();
}

// ---------------------------------------------------------------- R41

TEST_F(PressFunctionsTest, R41ReadsItsForceCurveIn39BlocksOf13Samples) {
    auto& p = OpenPress<TvekR41>("R41       ");
    // One scripted answer serves all 39 block reads, so the same ramp comes back in every block
    // and the curve holds 39 * 13 = 507 values.
    press.Answer(kGetPar, 12, {Ramp(13)});
    TForceCurve curve;
    p.getForceCurve(curve);
    // Each block takes a write to index 11 that selects it and a read of index 12 that fetches it,
    // 78 telegrams in all. The reference curve below does the same through 7 and 8.
    EXPECT_EQ(Sent(), BlockPairs(11, 12, 39));
    ExpectBlockRamps(curve, 507, 13);
    press.Answer(kGetPar, 8, {Ramp(13)});
    p.getReferenceCurve(curve);
    EXPECT_EQ(Sent(), BlockPairs(7, 8, 39));
    EXPECT_FALSE(p.Geometry.InMillimetres);
}

TEST_F(PressFunctionsTest, R41Operations) {
    auto& p = OpenPress<TvekR41>("R41       ");
    // The reply has four bytes but the result is just the first word, 0x0102 = 258. The remaining
    // two bytes are ignored.
    press.Answer(kGetPar, 5, {{0x01, 0x02, 0x03, 0x04}});
    EXPECT_EQ(p.getRUO(), 258);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 5}}));

    // The limits are 32 bits wide, unlike the values: 0xFFFFFFF6 is -10 and 0x00010000 is 65536,
    // which no 16-bit value could hold.
    press.Answer(VEK_CMD_CHECK_PAR_EXT, 168, {{0xFF, 0xFF, 0xFF, 0xF6, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 7}});
    TParameterRange range;
    p.getRewinderTimeRange(range);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{VEK_CMD_CHECK_PAR_EXT, 168}}));
    EXPECT_EQ(range.Min, -10);
    EXPECT_EQ(range.Max, 65536);
    EXPECT_EQ(range.Default, 7);

    // No chopper mode and no current position on an R41: answered here.
    EXPECT_EQ(p.getChopperMode(), 0);
    p.setChopperMode(3);
    p.getChopperModeRange(range);
    // The OR is 0 just when all three numbers are. They still held -10, 65536 and 7 from the call
    // before, so this shows that the range is cleared and not merely left alone.
    EXPECT_EQ(range.Min | range.Max | range.Default, 0);
    EXPECT_EQ(p.getCurrentPosition(), 0);
    p.setCrimpPosition(5);
    EXPECT_EQ(p.getActualCrimpPosition(), 0);
    p.startExt(3);
    EXPECT_EQ(Sent(), std::vector<Bytes>{});

    // Just the low 16 bits travel: 70000 is 0x11170, so 0x1170 = 4464 goes to the press. The
    // setter raises no error for a value that is too large.
    p.setMotorSpeed(70000);
    p.newReference(1);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 98, 0x11, 0x70}, {kSetPar, 2, 0, 1}}));

    // An R41 treats absent operations in two ways. Those above are answered on the spot with 0 or
    // ignored, while these raise an error that names the class and the operation. Callers
    // therefore have to ask the has... methods before they use a crimp position.
    EXPECT_EQ(ErrorOf([&] { p.readDspParameter(9762, 1); }),
              "[TvekR41.readDspParameter] operation not provided by this press model");
    EXPECT_EQ(ErrorOf([&] { p.getCrimpPosition(); }),
              "[TvekR41.getCrimpPosition] operation not provided by this press model");
    EXPECT_THROW(p.getCrimpPositionRange(range), EVekErrorAbstractCall);
    EXPECT_EQ(Sent(), std::vector<Bytes>{});
    EXPECT_FALSE(p.hasCrimpSets() || p.hasCrimpPosition() || p.hasTerminalMode());
}

// Every get of a model asks its own index.
TEST_F(PressFunctionsTest, ParameterIndicesOfR41R51AndOlvo0000) {
    using V = PressValue;
    struct Model {
        const char* identity;
        std::vector<std::pair<V, uint8_t>> indices;
    };
    // Kept apart from the R51 list because the Olvo0000 uses the same five indices. Both lists get
    // them appended below.
    const std::vector<std::pair<V, uint8_t>> motorR51 = {{V::MotorSpeed, 96},
                                                         {V::MotorStroke, 98},
                                                         {V::SplitCycleHeight, 99},
                                                         {V::TriggerDown, 100},
                                                         {V::TriggerUp, 101}};
    // Relies on the fourteen accessory values standing together in the enum, from ChopperMode on:
    // the value at offset i has index 160 + i, up to 173. Inserting or moving an enum value in
    // that run would break this table.
    std::vector<std::pair<V, uint8_t>> accessoriesR51;
    for (int i = 0; i < 14; ++i)
        accessoriesR51.push_back({static_cast<V>(static_cast<int>(V::ChopperMode) + i), 160 + i});

    // Unlike the R51, this model does not number its accessories in enum order: ChopperDirection
    // is 169 while ChopperCount is 160. ChopperMode and CurrentPosition are left out because an
    // R41 answers them without a telegram.
    std::vector<std::pair<V, uint8_t>> r41 = {{V::MotorSpeed, 98},
                                              {V::MotorStroke, 99},
                                              {V::SplitCycleHeight, 101},
                                              {V::TriggerDown, 102},
                                              {V::TriggerUp, 103},
                                              {V::S1, 17},
                                              {V::S2, 18},
                                              {V::S3, 19},
                                              {V::Blo, 21},
                                              {V::DriftLimit, 23},
                                              {V::StopLimit, 22},
                                              {V::TeachLimit, 20},
                                              {V::DriftCompensation, 49},
                                              {V::QmvOn, 1},
                                              {V::W1, 15},
                                              {V::W2, 16},
                                              {V::PeakForce, 4},
                                              {V::RS1, 29},
                                              {V::RS2, 30},
                                              {V::RS3, 31},
                                              {V::RSO, 6},
                                              {V::RU1, 32},
                                              {V::RU2, 33},
                                              {V::RU3, 34},
                                              {V::Zone1Length, 24},
                                              {V::Zone2Length, 25},
                                              {V::Zone3Length, 26},
                                              {V::ZoneEnd, 28},
                                              {V::ChopperDirection, 169},
                                              {V::ChopperTime, 170},
                                              {V::ChopperDelay, 172},
                                              {V::ChopperCount, 160},
                                              {V::AirfeederMode, 161},
                                              {V::AirfeederDirection, 162},
                                              {V::AirfeederTime, 164},
                                              {V::AirfeederDelay, 165},
                                              {V::AirfeederStartpos, 163},
                                              {V::RewinderMode, 166},
                                              {V::RewinderRpm, 167},
                                              {V::RewinderTime, 168},
                                              {V::RewinderWarnings, 171}};
    std::vector<std::pair<V, uint8_t>> r51 = {{V::CurrentPosition, 102},
                                              {V::CrimpSet, 18},
                                              {V::PredictedPeakForce, 21},
                                              {V::CrimpPosition, 19},
                                              {V::S1, 6},
                                              {V::S2, 7},
                                              {V::S3, 8},
                                              {V::Blo, 9},
                                              {V::TeachLimit, 10},
                                              {V::StopLimit, 11},
                                              {V::DriftLimit, 12},
                                              {V::DriftCompensation, 2},
                                              {V::QmvOn, 1},
                                              {V::W1, 4},
                                              {V::W2, 5},
                                              {V::PeakForce, 22},
                                              {V::RS1, 41},
                                              {V::RS2, 42},
                                              {V::RS3, 43},
                                              {V::RSO, 40},
                                              {V::RU1, 37},
                                              {V::RU2, 38},
                                              {V::RU3, 39},
                                              {V::RUO, 36},
                                              {V::Zone1Length, 32},
                                              {V::Zone2Length, 33},
                                              {V::Zone3Length, 34},
                                              {V::ActualCrimpPosition, 240}};
    // The only index that differs for this model from the shared motor and accessory lists. The
    // values it lacks are answered with fixed numbers and so could not be checked by their
    // telegram.
    std::vector<std::pair<V, uint8_t>> olvo = {{V::QmvOn, 121}};
    for (auto* list : {&r51, &olvo}) {
        list->insert(list->end(), motorR51.begin(), motorR51.end());
        list->insert(list->end(), accessoriesR51.begin(), accessoriesR51.end());
    }
    auto check = [&](TvekFunctionsPress& p, const std::vector<std::pair<V, uint8_t>>& indices) {
        for (const auto& [value, index] : indices) {
            SCOPED_TRACE(std::string(p.ClassName()) + " " + PressValueName(value));
            // The index goes into the reply's low byte, so each parameter has its own answer and a
            // mix-up shows. The high byte 0x80 makes the value negative and tests the sign as
            // well: index 98 gives 0x8062, which is -32670.
            press.Answer(kGetPar, index, {{0x80, static_cast<uint8_t>(index)}});
            EXPECT_EQ(p.getValue(value), static_cast<int16_t>(0x8000 | index));
            // Compared inside the loop, so each get must send exactly one telegram.
            EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, index}}));
        }
    };
    check(OpenPress<TvekR41>("R41       "), r41);
    check(OpenPress<TvekR51>("R51       "), r51);
    check(OpenPress<TvekOlvo0000>("olvo0000  "), olvo);
}

// ---------------------------------------------------------------- R51, R51A

TEST_F(PressFunctionsTest, R51Operations) {
    auto& p = OpenPress<TvekR51>("R51       ");
    // A negative crimp position is sent as 0, in contrast to other setters such as setS3 on an
    // R51A, which pass negative values on in two's complement.
    p.setCrimpPosition(-5);
    p.setCrimpPosition(0x1234);
    p.setS3(7);  // an R51 takes no S3
    p.enterTerminalMode();
    // The start number travels as one byte, so 300 goes out as 300 - 256 = 44.
    p.startExt(300);
    EXPECT_EQ(
        Sent(),
        (std::vector<Bytes>{
            {kSetPar, 19, 0, 0}, {kSetPar, 19, 0x12, 0x34}, {kSetPar, 255, 0, 1}, {VEK_CMD_START_EXT, 44}}));
    // The next command waits for the press's READY after the start.
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(press.WaitForAcks(1));

    press.Answer(kGetPar, 104, {{0xFF, 0xFE}});
    // The select carries the address 9758 as 0x26 0x1E and then the sub-index 20. The reply to
    // index 104 is signed, so 0xFFFE reads as -2.
    EXPECT_EQ(p.readDspParameter(9758, 20), -2);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 103, 0x26, 0x1E, 20}, {kGetPar, 104}}));

    EXPECT_EQ(p.getZoneEnd(), 0);
    // Filled beforehand to show that the call leaves its argument as it is, neither emptied nor
    // resized, on a model without debug vectors.
    TWordVector vector = {5};
    p.getDebugVector1(vector);
    EXPECT_EQ(vector, TWordVector{5});
    EXPECT_EQ(Sent(), std::vector<Bytes>{});
    EXPECT_TRUE(p.hasCrimpSets() && p.hasCrimpPosition() && p.hasTerminalMode());

    // The fixed geometry: 40 blocks of 15 samples, never asked.
    press.Answer(kGetPar, 27, {Ramp(15)});
    TForceCurve curve;
    p.getForceCurve(curve);
    // The block reads come first and alone: the R51 knows its geometry from the start, so no query
    // of index 17 may precede them. 40 blocks of 15 samples make the 600 values checked next.
    EXPECT_EQ(Sent(), BlockPairs(26, 27, 40));
    EXPECT_EQ(curve.size(), 600u);
    EXPECT_EQ(p.Geometry.BdcIndex, 399);
    EXPECT_TRUE(p.Geometry.InMillimetres);
}

TEST_F(PressFunctionsTest, R51AAsksItsGeometryBeforeItsFirstCurveOnlyAndTakesS3) {
    auto& p = OpenPress<TvekR51A>("R51A      ");
    EXPECT_FALSE(p.Geometry.Known);
    // Block sizes are in bytes and a sample takes two, so 20 bytes are 10 samples and 4 blocks
    // fill the 40 samples exactly.
    press.Answer(kGetPar, 17, {GeometryReply(1, 0.01f, 40, 20, 4, 20)});
    press.Answer(kGetPar, 24, {Ramp(10)});
    TForceCurve curve;
    // The first curve read triggers the geometry query. It has to come before the first block,
    // since the number of blocks and the size of the curve follow from its answer.
    p.getReferenceCurve(curve);
    std::vector<Bytes> expected = {{kGetPar, 17}};
    const auto blocks = BlockPairs(23, 24, 4);
    expected.insert(expected.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(curve.size(), 40u);
    const TCurveGeometry g = p.CurveGeometry();
    EXPECT_TRUE(g.Known && g.InMillimetres);
    EXPECT_FLOAT_EQ(g.Step, 0.01f);
    EXPECT_EQ(g.BdcIndex, 20);
    press.Answer(kGetPar, 27, {Ramp(10)});
    p.getForceCurve(curve);
    // No query of index 17 this time: the geometry belongs to the press object and serves both
    // kinds of curve once it is known.
    EXPECT_EQ(Sent(), BlockPairs(26, 27, 4));

    p.setS3(-2);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 8, 0xFF, 0xFE}}));
}

// ---------------------------------------------------------------- Rx2

TEST_F(PressFunctionsTest, R52ReadsDebugVectorsAndCurvesWithThePressGeometry) {
    auto& p = OpenPress<TvekR52>("R52       ");
    press.Answer(kGetPar, 242, {Ramp(15)});
    TWordVector vector;
    p.getDebugVector1(vector);
    // Debug vectors have a fixed layout of 14 blocks with 15 words, 210 in all, so they are read
    // without asking for the curve geometry.
    EXPECT_EQ(Sent(), BlockPairs(241, 242, 14));
    ExpectBlockRamps(vector, 210, 15);
    press.Answer(kGetPar, 244, {Ramp(15)});
    p.getDebugVector2(vector);
    EXPECT_EQ(Sent(), BlockPairs(243, 244, 14));

    // The press's geometry: 7 blocks of 12 samples in a curve of 90.
    press.Answer(kGetPar, 17, {GeometryReply(0, 0.0f, 90, 0, 7, 24)});
    press.Answer(kGetPar, 27, {Ramp(12)});
    // Longer than the coming curve and filled with a marker, to tell apart what the read writes,
    // what it keeps and what it cuts off.
    TForceCurve curve(100, 0xEEEE);
    p.getForceCurve(curve);
    std::vector<Bytes> expected = {{kGetPar, 17}};
    const auto blocks = BlockPairs(26, 27, 7);
    expected.insert(expected.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(Sent(), expected);
    ASSERT_EQ(curve.size(), 90u);
    // The 7 blocks of 12 samples fill positions 0 to 83, so this is the last sample of the last
    // block, 83 mod 12 = 11. Positions 84 to 89 belong to the curve but get no data, and a caller
    // who needs them defined must clear the vector first.
    EXPECT_EQ(curve[83], 0x0100 + 11);
    EXPECT_EQ(curve[84], 0xEEEE);  // beyond the blocks: as it was
    p.getForceCurve(curve);
    // The geometry is kept from the first read, even though its blocks do not fill the curve.
    EXPECT_EQ(Sent(), BlockPairs(26, 27, 7));
    p.setS3(3);  // as on an R51: no S3 write
    EXPECT_EQ(Sent(), std::vector<Bytes>{});
    EXPECT_TRUE(p.hasCrimpPosition());

    TvekR42 r42;
    // Asked of an object that has not been opened: these answers come from the model's class, not
    // from the press. The R42 lacks the crimp position that the R52 has.
    EXPECT_FALSE(r42.Geometry.Known);
    EXPECT_FALSE(r42.hasCrimpPosition());
    EXPECT_TRUE(r42.hasTerminalMode());
}

TEST_F(PressFunctionsTest, AGeometryWhoseBlocksDoNotFitItsCurveIsRefusedAndAskedAgain) {
    auto& p = OpenPress<TvekR42>("R42       ");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows start from a layout that fits exactly, 40 blocks of 30 bytes for 600 samples, and
    // break a rule each. 41 blocks would need 615 samples, 29 bytes would split a sample, and a
    // BDC index has to lie within 0 to 599. The step is tested just with InMillimetres set.
    struct Case {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"negative sample count", GeometryReply(0, 1.0f, -600, 0, 40, 30)},
        {"no samples", GeometryReply(0, 1.0f, 0, 0, 0, 30)},
        {"no blocks", GeometryReply(0, 1.0f, 600, 0, 0, 30)},
        {"negative block count", GeometryReply(0, 1.0f, 600, 0, -1, 30)},
        {"odd block size", GeometryReply(0, 1.0f, 600, 0, 40, 29)},
        {"no block bytes", GeometryReply(0, 1.0f, 600, 0, 40, 0)},
        {"negative block bytes", GeometryReply(0, 1.0f, 600, 0, 40, -30)},
        {"blocks beyond the curve", GeometryReply(0, 1.0f, 600, 0, 41, 30)},
        {"huge blocks", GeometryReply(0, 1.0f, 600, 0, 1, 30000)},
        {"bdc before the curve", GeometryReply(0, 1.0f, 600, -1, 40, 30)},
        {"bdc at the end", GeometryReply(0, 1.0f, 600, 600, 40, 30)},
        {"NaN step in mm", GeometryReply(1, nan, 600, 399, 40, 30)},
        {"infinite step in mm", GeometryReply(1, inf, 600, 399, 40, 30)},
        {"zero step in mm", GeometryReply(1, 0.0f, 600, 399, 40, 30)},
        {"negative step in mm", GeometryReply(1, -0.005f, 600, 399, 40, 30)},
    };
    // Holds known values so that a refused geometry can be seen to leave the caller's curve alone,
    // both its size and its contents.
    TForceCurve curve = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        press.Answer(kGetPar, 17, {c.reply});
        EXPECT_EQ(ErrorOf([&] { p.getForceCurve(curve); }),
                  "[TvekFunctionsPress.readForceCurve] invalid curve geometry");
        // A refused geometry must not be stored. If it were, the next pass would skip the query
        // and work with the bad numbers of this one.
        EXPECT_FALSE(p.CurveGeometry().Known);
        // The check comes before the first select, so a bad geometry costs a single telegram.
        EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 17}}));  // no block read
        EXPECT_EQ(curve, (TForceCurve{1, 2, 3}));
    }
    // A sound answer is taken at the next read: a NaN step counts only over millimetres.
    press.Answer(kGetPar, 17, {GeometryReply(0, nan, 600, 599, 40, 30)});
    press.Answer(kGetPar, 27, {Ramp(15)});
    p.getForceCurve(curve);
    // One geometry query and 40 blocks with two telegrams each. The index 599 in this answer is
    // the last one allowed.
    EXPECT_EQ(Sent().size(), 81u);
    EXPECT_EQ(curve.size(), 600u);
    EXPECT_TRUE(p.CurveGeometry().Known);

    // The fixed geometries pass the same rules.
    EXPECT_TRUE(IsUsableCurveGeometry(TvekR41::FixedGeometry()));
    EXPECT_TRUE(IsUsableCurveGeometry(TvekR51::FixedGeometry()));
}

// ---------------------------------------------------------------- Olvo0000

TEST_F(PressFunctionsTest, Olvo0000QualityStateFromTheNvkResult) {
    auto& p = OpenPress<TvekOlvo0000>("olvo0000  ");
    // The state is in the top three bits of the first byte, and just 2 and 3 are valid here: 0x5F
    // is 010 11111 and gives 2. 0x20, 0xE0 and 0x00 give 1, 7 and 0, which raise an error. The -1
    // in the table stands for that error and is no state.
    const std::pair<uint8_t, int> cases[] = {{0x5F, 2},  {0x7F, 3},  {0x40, 2}, {0x60, 3},
                                             {0x20, -1}, {0xE0, -1}, {0x00, -1}};
    for (const auto& [first, state] : cases) {
        SCOPED_TRACE(first);
        press.Answer(kGetPar, 124, {{first, 1, 2, 3, 4, 5}});
        if (state >= 0) {
            EXPECT_EQ(p.getQualityState(), state);
        } else {
            EXPECT_EQ(ErrorOf([&] { p.getQualityState(); }), "Invalid NVK_RESULT: Undefined Mode");
        }
        // The standard quality command is not used on this model; the state comes from parameter
        // 124 alone, also when the result is refused.
        EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 124}}));
    }
}

TEST_F(PressFunctionsTest, Olvo0000ReferencesQmvSwitchAndAbsentValues) {
    auto& p = OpenPress<TvekOlvo0000>("olvo0000  ");
    // With QMV off, newReference stops after reading the switch. It needs the result in parameter
    // 124 just when the switch is on, as the next case shows.
    press.Answer(kGetPar, 121, {{0, 0}});
    p.newReference(1);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 122, 0, 1}, {kGetPar, 121}}));

    press.Answer(kGetPar, 121, {{0, 1}});
    press.Answer(kGetPar, 124, {{0x7F, 0, 0, 0, 0, 0}});
    // The error comes after the write to 122 has gone out, so the press has the request although
    // the caller sees a failure. The first byte 0x7F means state 3; the call accepts state 2,
    // which 0x5F gives below.
    EXPECT_EQ(ErrorOf([&] { p.newReference(1); }), "NVK_NEW_REFERENCE: Terminator not in Learning Mode");
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 122, 0, 1}, {kGetPar, 121}, {kGetPar, 124}}));
    press.Answer(kGetPar, 124, {{0x5F, 0, 0, 0, 0, 0}});
    EXPECT_NO_THROW(p.newReference(2));
    // Discards the telegrams of the successful call, so that the next comparison starts empty.
    Sent();

    p.setQmvOn(0);
    // Switching QMV off takes two writes: 120 is set to 1 before 121 receives the value itself.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 120, 0, 1}, {kSetPar, 121, 0, 0}}));

    // Values this model lacks are answered with -1 and without a telegram, except ZoneEnd, which
    // gives 0. Callers must not take the -1 for a measurement.
    EXPECT_EQ(p.getPeakForce(), -1);
    EXPECT_EQ(p.getRUO(), -1);
    EXPECT_EQ(p.getZone2Length(), -1);
    EXPECT_EQ(p.getZoneEnd(), 0);
    EXPECT_EQ(p.getCurrentPosition(), -1);
    EXPECT_EQ(p.getActualCrimpPosition(), -1);
    EXPECT_EQ(p.readDspParameter(9758, 20), -1);
    EXPECT_EQ(p.getS1(), -1);
    p.setS1(5);
    p.setCrimpPosition(5);
    p.startExt(3);
    // Absent ranges leave the caller's numbers as they are, where an R41 clears them to 0. The sum
    // below puts the three into one number, 1 * 100 + 2 * 10 + 3 = 123.
    TParameterRange range{1, 2, 3};
    p.getCurrentPositionRange(range);
    p.getDriftLimitRange(range);
    EXPECT_EQ(range.Min * 100 + range.Max * 10 + range.Default, 123);
    TForceCurve curve = {9};
    p.getForceCurve(curve);
    p.getReferenceCurve(curve);
    EXPECT_EQ(curve, TForceCurve{9});
    EXPECT_FALSE(p.CurveGeometry().Known);
    // Covers every call since the QMV switch, so none of the reads, writes, starts or curve
    // requests for absent functions may reach the press.
    EXPECT_EQ(Sent(), std::vector<Bytes>{});
    EXPECT_FALSE(p.hasTerminalMode());
    EXPECT_TRUE(p.hasCrimpSets() && p.hasCrimpPosition());
}

// ---------------------------------------------------------------- threads

TEST_F(PressFunctionsTest, SelectsAndTheirReadsNeverInterleaveBetweenThreads) {
    // Both threads share one press object, and each operation is a select followed by a read that
    // depends on it. The object has to keep the pair together, or a read would fetch what the
    // other thread selected.
    auto& p = OpenPress<TvekR51>("R51       ");
    press.Answer(kGetPar, 104, {{0, 1}});
    press.Answer(kGetPar, 27, {Ramp(15)});
    // Each string is written by one thread and read after the joins, so neither needs a lock.
    // Exceptions have to be caught inside the threads, as one leaving a thread would end the
    // program.
    std::string dspError, curveError;
    // Atomic because one thread sets it while the other polls it. The DSP loop runs until the
    // curves are done and at least 20 times, so the two overlap for as long as possible.
    std::atomic<bool> curvesDone{false};
    int dspReads = 0;
    std::thread dsp([&] {
        dspError = ErrorOf([&] {
            while (!curvesDone || dspReads < 20) p.readDspParameter(9758, static_cast<uint8_t>(++dspReads));
        });
    });
    std::thread curves([&] {
        curveError = ErrorOf([&] {
            TForceCurve curve;
            for (int i = 0; i < 5; ++i) p.getForceCurve(curve);
        });
        // Stands after ErrorOf and so runs even when a curve read fails. Otherwise the DSP loop
        // would go on for ever and the join would hang.
        curvesDone = true;
    });
    // Both joins must come before dspReads is used below, since that counter is a plain int.
    dsp.join();
    curves.join();
    EXPECT_EQ(dspError, "");
    EXPECT_EQ(curveError, "");
    const auto sent = Sent();
    // Two telegrams for each DSP read and 2 * 5 * 40 = 400 for the curves; 20 DSP reads would make
    // 440. The even count also keeps sent[i + 1] inside the vector.
    ASSERT_EQ(sent.size(), 2u * dspReads + 2u * 5 * 40);
    for (size_t i = 0; i < sent.size(); i += 2) {
        // Walks the log in pairs, each of which must begin with a select. A single telegram
        // slipped in between would shift a read to this place.
        ASSERT_EQ(sent[i][0], kSetPar) << i;
        // The select tells which read has to follow: 103 belongs to the DSP parameter in 104, any
        // other to the curve block in 27.
        const Bytes expectedRead = {kGetPar, static_cast<uint8_t>(sent[i][1] == 103 ? 104 : 27)};
        ASSERT_EQ(sent[i + 1], expectedRead) << i;
    }
}

}  // namespace
}  // namespace vek
