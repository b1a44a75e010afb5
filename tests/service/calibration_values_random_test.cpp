// Random device blocks through every value display and fill: no crash, no
// undefined arithmetic (under the sanitizer build), the logbook list bounded
// by the table, and every text valid UTF-8.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "tests/service/builtin_language.h"
#include "tests/service/recording_calibration_view.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/service/cal_logbook.h"
#include "zem/service/calibration_values.h"

namespace zem {
namespace {

// Refills one device block in place with seeded random data, picks a page and combo selections,
// then sends each command below through UpdateDisplay with seven indices before the lists are
// filled. CCalibrationValues keeps the pointer it was given once, so each new block reaches it
// without another SetData. The second test does without the dialog and gives random logbook bytes
// straight to FillLogbookList, where the row counts can be checked against the clamped count.
constexpr int kCommands[] = {39,  40,  41,  42,  43,  44,  45,  46,  90,  157, 160,
                             162, 165, 166, 182, 190, 191, 198, 199, 201, 203, 214,
                             215, 216, 217, 218, 219, 230, 234, 238, 240, 241, 253};

class Randomizer {
public:
    // The same seed gives the same mt19937 sequence everywhere, but uniform_int_distribution is
    // left to the standard library, so a failing round repeats only with the same library.
    explicit Randomizer(uint32_t seed) : random_(seed) {}

    uint32_t Bits() { return random_(); }
    // Both ends are included, so Range(-1, 9) has eleven outcomes.
    int Range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    bool OneIn(int n) { return Range(1, n) == 1; }

    // A device word: often small or an edge value, else any 32 bits.
    int32_t Word() {
        // Values 4 and 5 both reach the default, so a third of the words are free 32-bit values
        // and each other case gets a sixth.
        switch (Range(0, 5)) {
            case 0:
                return 0;
            case 1:
                return Range(-3, 3);
            case 2:
                return Range(0, 4096);
            case 3:
                return OneIn(2) ? INT32_MIN : INT32_MAX;
            default:
                return static_cast<int32_t>(Bits());
        }
    }
    void Bytes(uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(Bits());
    }

    void Block(CCalDeviceData& d) {
        auto info = d.Info.Bytes();
        Bytes(info.data(), info.size());
        // The divisors of the value texts are 0 in many blocks.
        if (OneIn(3)) d.Info.SetTemperatureScaleB(0);
        // The zeros must come after the random bytes, which would otherwise overwrite them.
        if (OneIn(3)) d.Info.SetVoltageScaleB(0);
        for (int32_t* w : {&d.Word165, &d.MaxRawHeight, &d.Word166, &d.MotorPosition, &d.Word183, &d.Word162,
                           &d.Temperature, &d.LastPackageKind})
            *w = Word();
        for (auto* a : {&d.Word157, &d.Word41, &d.Word40, &d.Word39})
            for (int32_t& w : *a) w = Word();
        for (int32_t& w : d.ResultBlock) w = Word();
        // A step index near 0 often equals one of the indices the test passes; a free 32-bit value
        // would hardly ever match, and the test rows would stay unwritten.
        if (OneIn(2)) d.ResultBlock[0] = Range(-3, 3);
        d.Flag165 = static_cast<uint8_t>(Bits());
        d.DeviceDate = Bits();
        d.DeviceTime = Bits();
        // The first half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        uint64_t raw = uint64_t{Bits()} << 32 | Bits();
        // Free bit patterns include NaN, infinities and huge values; the other half stays within
        // -100 to 100 with three decimals.
        d.SpringRate = OneIn(2) ? std::bit_cast<double>(raw) : Range(-100000, 100000) / 1000.0;
        for (CalTestPoint& p : d.TestTable) {
            p = {static_cast<uint16_t>(Bits()), static_cast<uint16_t>(Bits()), static_cast<uint16_t>(Bits()),
                 static_cast<uint16_t>(OneIn(40) ? 0 : Bits())};
        }
        // The count runs below zero and far past the table, so a fill that trusted it would read
        // outside the logbook.
        d.LogbookCount = Range(-5, 5000);
    }

private:
    std::mt19937 random_;
};

class CalibrationValuesRandomTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(language_.loaded); }

    test::BuiltInLanguage language_;
    CLanguageStore& store_ = language_.store;
};

TEST_F(CalibrationValuesRandomTest, RandomBlocksThroughEveryDisplayAndFill) {
    Randomizer random(20261219);
    auto data = std::make_unique<CCalDeviceData>();
    test::RecordingCalibrationView view;
    view.SetLogging(false);
    SetupLogbookColumns(*view.GetList(CalControlId(6, 117)), true, store_);
    CCalibrationValues values(view, store_);
    values.SetData(data.get());

    // 33 commands with 7 indices make 231 calls a round, about 2.3 million in all.
    for (int round = 0; round < 10000; ++round) {
        random.Block(*data);
        const int page = random.Range(0, kCalPageCount - 1);
        view.SetPage(page);
        values.FillModelCombo(random.OneIn(2));
        values.FillPositionCombo(random.OneIn(2));
        values.FillHeightSteps(random.OneIn(2));
        // A selection the user made, also none.
        if (view.HasControl(CalControlId(page, 62)))
            view.SetComboSel(CalControlId(page, 62), random.Range(-1, 9));
        if (view.HasControl(CalControlId(page, 131)))
            view.SetComboSel(CalControlId(page, 131), random.Range(-1, 10));
        // The random index is drawn anew for each command and may be negative once cast to int.
        for (int command : kCommands)
            for (int index : {-2, -1, 0, 1, 2, 3, static_cast<int>(random.Bits())})
                values.UpdateDisplay(command, index);
        values.FillForcePointList();
        values.FillTestPointList();
        // Runs in 20 of the 10000 rounds, starting with round 0.
        if (round % 500 == 0) values.FillLogbook();
        ASSERT_TRUE(view.AllTextsValid()) << "round " << round;
        ASSERT_LE(view.MaxListRows(), CCalDeviceData::kLogbookEntries);
    }
}

TEST_F(CalibrationValuesRandomTest, RandomLogbookEntriesFillAtMostTheTable) {
    Randomizer random(4711);
    auto data = std::make_unique<CCalDeviceData>();
    CListCtrlEx detailed, brief;
    CListCtrlExRows detailedRows(detailed), briefRows(brief);
    SetupLogbookColumns(detailedRows, true, store_);
    SetupLogbookColumns(briefRows, false, store_);
    const int edges[] = {-5, -1, 0, 1, 999, 1000, 1001, 5000};
    for (int round = 0; round < 60; ++round) {
        for (auto& entry : data->Logbook) random.Bytes(entry.data(), entry.size());
        // The first eight rounds take the edge counts in order, so both sides of 0 and of 1000 are
        // met whatever the seed.
        data->LogbookCount = round < 8 ? edges[round] : random.Range(-5, 5000);
        // The operators group from the left: round 1 gives 1 % 2 and language 2, round 3 gives 0
        // and language 1, round 5 gives 2 % 2 and language 1. Even rounds keep the language set
        // before.
        if (round % 2) store_.SetLanguage(1 + round % 3 % 2);
        FillLogbookList(*data, detailedRows, true, store_);
        FillLogbookList(*data, briefRows, false, store_);
        const int bound = std::clamp(data->LogbookCount, 0, CCalDeviceData::kLogbookEntries);
        // The detailed list has a row for each counted entry, while the brief one may leave
        // entries out, so it has only an upper bound.
        ASSERT_EQ(detailed.GetItemCount(), bound);
        ASSERT_LE(brief.GetItemCount(), bound);
        // The last row is marked; with no rows this is -1.
        ASSERT_EQ(detailed.GetSelectionMark(), bound - 1);
        for (const CListCtrlEx* list : {&detailed, &brief})
            for (int r = 0; r < list->GetItemCount(); ++r)
                for (int c = 0; c < list->GetColumnCount(); ++c)
                    ASSERT_TRUE(vexo::IsValidUtf8(list->GetItemText(r, c))) << r << "," << c;
    }
}

}  // namespace
}  // namespace zem
