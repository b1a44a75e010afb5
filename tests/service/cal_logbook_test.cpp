// The device logbook in an extended list: the record read by offset, the
// detailed and brief columns, hidden entries, event texts in both languages.
#include "zem/service/cal_logbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/service/builtin_language.h"
#include "tests/service/recording_calibration_view.h"
#include "zem/devices/control/cal/cal_device_data.h"

namespace zem {
namespace {

// Writes a little-endian field of a raw entry.
void Put(std::array<uint8_t, 48>& e, size_t at, uint32_t v, int bytes) {
    // The low byte comes first: 0x00441231 with 4 bytes at offset 4 is stored as 31 12 44 00. The
    // caller must keep at + bytes within 48.
    for (int k = 0; k < bytes; ++k) e[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// The logbook entry in readable form. The defaults give a visible entry with code 0, so a test
// sets just what it needs. Signed values are passed as their 16-bit pattern, for example -40 as
// 0xFFD8.
struct RawEntry {
    uint16_t shown = 1, code = 0;
    uint32_t date = 0, time = 0;
    uint16_t heightAD = 0, heightUm = 0, forceAD = 0, gain = 0, forceF = 0, forceH = 0;
    uint16_t supplyAD = 0, supply = 0, temperatureAD = 0, temperature = 0;
    uint32_t first = 0, second = 0;
    uint16_t motor = 0;

    // The fields lie without gaps from offset 0 to 41; this layout has to agree with the offsets
    // that the logbook code reads.
    std::array<uint8_t, 48> Bytes() const {
        std::array<uint8_t, 48> e{};
        Put(e, 0, shown, 2);
        Put(e, 2, code, 2);
        Put(e, 4, date, 4);
        Put(e, 8, time, 4);
        Put(e, 12, heightAD, 2);
        Put(e, 14, heightUm, 2);
        Put(e, 16, forceAD, 2);
        Put(e, 18, gain, 2);
        Put(e, 20, forceF, 2);
        Put(e, 22, forceH, 2);
        Put(e, 24, supplyAD, 2);
        Put(e, 26, supply, 2);
        Put(e, 28, temperatureAD, 2);
        Put(e, 30, temperature, 2);
        Put(e, 32, first, 4);
        Put(e, 36, second, 4);
        Put(e, 40, motor, 2);
        // Nonzero filler, so that a read running past the motor field would change a cell instead
        // of showing 0.
        for (size_t k = 42; k < 48; ++k) e[k] = 0xEE;  // not shown
        return e;
    }
};

class CalLogbookTest : public ::testing::Test {
protected:
    // The columns have to exist before a fill, and their captions come from the store, so a failed
    // load stops the test here.
    void SetUp() override {
        ASSERT_TRUE(language_.loaded);
        SetupLogbookColumns(detailedRows_, true, store_);
        SetupLogbookColumns(briefRows_, false, store_);
    }

    // Both lists are filled from the same block, so differences between them come from the
    // detailed flag alone.
    void Fill() {
        FillLogbookList(data_, detailedRows_, true, store_);
        FillLogbookList(data_, briefRows_, false, store_);
    }

    // The order of these members matters: store_ refers into language_, and the row adapters refer
    // to the lists declared before them.
    test::BuiltInLanguage language_;
    CLanguageStore& store_ = language_.store;
    CCalDeviceData data_;
    CListCtrlEx detailed_, brief_;
    CListCtrlExRows detailedRows_{detailed_}, briefRows_{brief_};
};

TEST_F(CalLogbookTest, ColumnsOfTheDetailedAndTheBriefList) {
    ASSERT_EQ(detailed_.GetColumnCount(), 19);
    const std::vector<std::pair<const char*, int>> expected = {
        {"No.", 30},    {"Date", 120},        {"Event", 140},   {"LS-AD", 50},          {"Height", 50},
        {"F-AD", 50},   {"F-Gain", 50},       {"Force F", 60},  {"Force H", 60},        {"VCC-AD", 50},
        {"VCC", 50},    {"Accu-Voltage", 85}, {"Temp-AD", 60},  {"Temp", 60},           {"Temperature", 75},
        {"Cycles", 50}, {"Cycles left", 65},  {"MotorPos", 60}, {"Service Cycles", 120}};
    for (int c = 0; c < 19; ++c) {
        EXPECT_EQ(detailed_.GetColumnCaption(c), expected[size_t(c)].first);
        EXPECT_EQ(detailed_.GetColumnWidth(c), expected[size_t(c)].second);
        EXPECT_EQ(detailed_.GetColumnFormat(c), LVCFMT_CENTER);
    }
    ASSERT_EQ(brief_.GetColumnCount(), 4);
    EXPECT_EQ(brief_.GetColumnCaption(2), "Event");
    EXPECT_EQ(brief_.GetColumnCaption(3), "Service Cycles");
}

TEST_F(CalLogbookTest, HiddenEntriesAreMarkedInTheDetailedListAndLeftOutOfTheBrief) {
    data_.LogbookCount = 3;
    data_.Logbook[0] = RawEntry{}.Bytes();
    RawEntry hidden;
    hidden.shown = 0;
    data_.Logbook[1] = hidden.Bytes();
    // A value of 2 counts as shown too, so the test is for nonzero and not for 1.
    data_.Logbook[2] = RawEntry{.shown = 2}.Bytes();
    Fill();
    // The detailed list numbers entries by their place in the block, the brief one by visible
    // rows: the third entry is 3 in one and 2 in the other.
    EXPECT_EQ(test::ListColumn(detailed_, 0), (std::vector<std::string>{"1", "2 (H)", "3"}));
    EXPECT_EQ(test::ListColumn(brief_, 0), (std::vector<std::string>{"1", "2"}));
    // A fill leaves the mark on the last row, index 2 of three rows and 1 of two.
    EXPECT_EQ(detailed_.GetSelectionMark(), 2);
    EXPECT_EQ(brief_.GetSelectionMark(), 1);
    EXPECT_EQ(detailed_.GetExtendedStyle(), kCalListStyle);
}

TEST_F(CalLogbookTest, EachValueStandsUnderItsHeader) {
    RawEntry e;
    e.code = 31;
    // The hex digits are read as decimal ones. In the date the low byte is the day: 0x31, 0x12,
    // 0x44 give 31-12-44. In the time the hour is on top: 0x13, 0x45, 0x09 give 13:45:09.
    e.date = 0x00441231;
    e.time = 0x00134509;
    e.heightAD = 3100;
    e.heightUm = static_cast<uint16_t>(-40);
    e.forceAD = 2222;
    e.gain = 3;
    // Forces are shown divided by 1000 with three decimals, so 1500 gives 1.500KN and 25 gives
    // 0.025KN; supply and temperature are divided by 100.
    e.forceF = 1500;
    e.forceH = 25;
    e.supplyAD = 3333;
    e.supply = 1234;
    e.temperatureAD = 812;
    // Stored as 0xFF06; the cell must read it back as signed and show -2.50.
    e.temperature = static_cast<uint16_t>(-250);
    // Both counters appear twice: in columns of their own and together in the last column, with
    // second before first.
    e.first = 12000;
    e.second = 3000;
    e.motor = static_cast<uint16_t>(-1200);
    data_.LogbookCount = 1;
    data_.Logbook[0] = e.Bytes();
    Fill();

    ASSERT_EQ(detailed_.GetItemCount(), 1);
    const std::vector<std::string> row = [&] {
        std::vector<std::string> out;
        for (int c = 0; c < 19; ++c) out.push_back(detailed_.GetItemText(0, c));
        return out;
    }();
    // The two empty cells stand under Accu-Voltage and Temperature, which get no value from the
    // entry.
    EXPECT_EQ(row, (std::vector<std::string>{"1", "31-12-44 13:45:09", "Calibration", "3100", "-40", "2222",
                                             "3", "1.500KN", "0.025KN", "3333", "12.34V", "", "812",
                                             "-2.50'C", "", "12000", "3000", "-1200", "3000 / 12000"}));
    EXPECT_EQ(brief_.GetItemText(0, 1), "31-12-44 13:45:09");
    EXPECT_EQ(brief_.GetItemText(0, 3), "3000 / 12000");

    store_.SetLanguage(2);
    Fill();  // the event texts are looked up at each fill
    EXPECT_EQ(detailed_.GetItemText(0, 2), "Kalibrierung");
    EXPECT_EQ(brief_.GetItemText(0, 2), "Kalibrierung");
}

TEST_F(CalLogbookTest, EventTextsByCode) {
    // Covers a gap inside the table (2), the first code after its end (36) and the largest value
    // the 16-bit field can hold.
    const std::vector<std::pair<int, const char*>> cases = {{0, "(none)"},
                                                            {1, "Initiation"},
                                                            {2, "unknown"},
                                                            {10, "Force overload"},
                                                            {23, "Service cycles Depleted"},
                                                            {35, "Repair of electronics"},
                                                            {36, "unknown"},
                                                            {65535, "unknown"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(GetLogbookEventText(code, store_), text) << code;
    store_.SetLanguage(2);
    EXPECT_EQ(GetLogbookEventText(10, store_), "Kraft-Überladung");
    EXPECT_EQ(GetLogbookEventText(2, store_), "unbekannt");
}

TEST_F(CalLogbookTest, CountBeyondTheTableOrBelowOneIsBounded) {
    // Three rows are filled first, so that the zero count below proves that old rows are removed.
    data_.LogbookCount = 3;
    for (int i = 0; i < 3; ++i) data_.Logbook[size_t(i)] = RawEntry{}.Bytes();
    Fill();
    ASSERT_EQ(detailed_.GetItemCount(), 3);

    data_.LogbookCount = 0;
    Fill();
    EXPECT_EQ(detailed_.GetItemCount(), 0);
    EXPECT_EQ(brief_.GetItemCount(), 0);
    EXPECT_EQ(detailed_.GetSelectionMark(), -1);
    EXPECT_EQ(detailed_.GetSelectedCount(), 0);

    data_.LogbookCount = -5;
    Fill();
    EXPECT_EQ(detailed_.GetItemCount(), 0);

    // The whole table is valid, so the row count depends on the limit alone: 5000 is cut to the
    // table size, and the last row, index 999, carries number 1000.
    for (auto& entry : data_.Logbook) entry = RawEntry{}.Bytes();
    data_.LogbookCount = 5000;
    Fill();
    EXPECT_EQ(detailed_.GetItemCount(), CCalDeviceData::kLogbookEntries);
    EXPECT_EQ(detailed_.GetItemText(999, 0), "1000");
    EXPECT_EQ(detailed_.GetSelectionMark(), 999);
}

}  // namespace
}  // namespace zem
