// The CAL exchange of a ZEM7200 on devices of a project in a temp SQLite
// file: the request lines it fills, and what response lines leave in the
// device, its data block and the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "platform/debug_sink.h"
#include "tests/control/cal_fixture.h"

namespace zem::test {
namespace {

// The expected lines are written out in full, so a change of prefix, index or terminator shows
// here and not only a change of digits.
TEST_F(CalExchangeTest, ByteStringsGoOutAsHex) {
    Station();
    EXPECT_EQ(DataLine(16, std::string("\x01\xff", 2)), "S016I0=0x01ff\r");
    // The CRC follows the digits without brackets and is taken over the hex text "41", neither
    // over the raw byte nor over the "0x" before it.
    EXPECT_EQ(DataLine(82, "\x41"), "S082I0=0x41" + CalCrcText("41") + "\r");
    // Pins the CRC to a literal. The line above uses the same function on both sides and would
    // still match if the CRC itself changed.
    EXPECT_EQ(CalCrcText("41"), "ab2de132");
    EXPECT_EQ(DataLine(17, "ab"), "S017I0=\"ab\"\r");  // other commands as they are
}

// The device takes a fixed number of fields for its build: build 1 gets eight, builds 2 and 59
// nine with the description added, build 60 ten with Sh_Mode before the last field.
TEST_F(CalExchangeTest, PressDefinitionByFirmwareBuild) {
    Station();
    project_->GetRecord()->SetString("PressID", "P-7", false);
    project_->GetRecord()->SetString("Description", "Line 3", false);
    SetProject("SpecificationLimitForce", vexo::Variant(2150.4));
    SetProject("SpecificationLimitForceTORVA", vexo::Variant(300.0));
    SetProject("SpecificationLimitWay", vexo::Variant(50.0));
    SetProject("OptimumHeight", vexo::Variant(1.23456));
    SetProject("SpecificationLimitWayOffset", vexo::Variant(-12.5));
    SetProject("Sh_Mode", vexo::Variant(1.0));
    // Builds a new package from the project record on each call, so a value set between two calls
    // shows in the next line.
    auto line = [&](int32_t build) {
        D1().FirmwareBuild = build;
        CALPackages p(context_.get(), D1(), *D1().CalData());
        p.SetRequest(110, 0, 0, false, 1);
        p.FillRequest();
        return FormatCalRequest(*p.CalRequest());
    };
    // 1.23456 is rounded to three decimals, while the offset -12.5 goes out as -12 and not as -13.
    EXPECT_EQ(line(60), "S110I0=\"0;P-7;Line 3;2150;300;50;1.235;-12;1;0\"\r");
    EXPECT_EQ(line(1), "S110I0=\"0;P-7;2150;300;50;1.235;-12;0\"\r");
    EXPECT_EQ(line(2), "S110I0=\"0;P-7;Line 3;2150;300;50;1.235;-12;0\"\r");
    // 59 is the last build before the tenth field, so this pins the upper edge of the nine-field
    // form.
    EXPECT_EQ(line(59), line(2));

    // Separators in the texts, limits out of range, long texts.
    project_->GetRecord()->SetString("Description", "a\"b;c\rd", false);
    // The limits are clamped to 0..65535: 70000 goes out as 65535 and -5 as 0. The offset is not
    // clamped this way and keeps its -12.
    SetProject("SpecificationLimitForce", vexo::Variant(70000.0));
    SetProject("SpecificationLimitWay", vexo::Variant(-5.0));
    EXPECT_EQ(line(60), "S110I0=\"0;P-7;a_b_c_d;65535;300;0;1.235;-12;1;0\"\r");
    // Device bytes: Windows-1252, "_" for a character without a form there.
    project_->GetRecord()->SetString("PressID",
                                     "P\xE2\x98\x83"
                                     "7",
                                     false);
    // The literals are split because a hex escape takes in every hex digit after it; the "e" would
    // otherwise become part of \x9F.
    project_->GetRecord()->SetString("Description",
                                     "Gr\xC3\xB6\xC3\x9F"
                                     "e",
                                     false);
    // Two UTF-8 bytes become one device byte, C3 B6 to F6 and C3 9F to DF, and the three bytes of
    // the character without a form become a single "_".
    EXPECT_EQ(line(60),
              "S110I0=\"0;P_7;Gr\xF6\xDF"
              "e;65535;300;0;1.235;-12;1;0\"\r");
    project_->GetRecord()->SetString("PressID", std::string(30, 'p'), false);
    project_->GetRecord()->SetString("Description", std::string(80, 'd'), false);
    const std::string cut = line(60);
    // No other part of the line holds a small "p" or "d", so the counts measure the two texts
    // alone: 30 must come down to 21 or fewer, 80 to 51 or fewer.
    EXPECT_LE(std::count(cut.begin(), cut.end(), 'p'), 21) << cut;
    EXPECT_LE(std::count(cut.begin(), cut.end(), 'd'), 51) << cut;
}

TEST_F(CalExchangeTest, FirmwareSpringRateAndSerialNumber) {
    Station();
    // The digits are split by position: 1234 is version 1, revision 2, build 34, and the
    // three-digit 123 leaves one digit for the build, 3. The long-form flag keeps which of the two
    // came last.
    ASSERT_TRUE(Receive(D1(), "S243I0=1234\r"));
    EXPECT_EQ(D1().FirmwareVersion, 1);
    EXPECT_EQ(D1().InterfaceRevision, 2);
    EXPECT_EQ(D1().FirmwareBuild, 34);
    EXPECT_TRUE(D1().CalData()->FirmwareLongForm);
    ASSERT_TRUE(Receive(D1(), "S243I0=123\r"));
    EXPECT_EQ(D1().FirmwareVersion, 1);
    EXPECT_EQ(D1().InterfaceRevision, 2);
    EXPECT_EQ(D1().FirmwareBuild, 3);
    EXPECT_FALSE(D1().CalData()->FirmwareLongForm);

    const std::string id = std::to_string(D1().GetDeviceRow()->GetID());
    // The device sends thousandths, so 40000 is 40.0. The row is compared as a number, so the way
    // SQLite prints it does not matter.
    ASSERT_TRUE(Receive(D1(), "S214I0=40000\r"));
    EXPECT_DOUBLE_EQ(D1().CalData()->SpringRate, 40.0);
    EXPECT_EQ(std::stod(file::One(path_, "SELECT SpringRate FROM DEVICES WHERE ID=" + id)), 40.0);

    // Twelve characters come in and nine are kept, the same in the data block and in the row.
    ASSERT_TRUE(Receive(D1(), "S241I0=\"1234567890AB\"\r"));
    EXPECT_EQ(D1().CalData()->Info.SerialNumber(), "123456789");
    EXPECT_EQ(file::One(path_, "SELECT SerialNumber FROM DEVICES WHERE ID=" + id), "123456789");
}

TEST_F(CalExchangeTest, RelayTimesOnlyInSlotOne) {
    Station();
    ASSERT_TRUE(Receive(D1(), "S021I0=500\r"));
    EXPECT_EQ(Int(project_, "RelayOnTime"), 500);

    // A ZEM7200 initialised in slot 2 changes nothing.
    CHardware second;
    // Same device row and context as the first device; only the slot differs.
    ASSERT_TRUE(second.Init(D1().GetDeviceRow()->GetID(), kDeviceZem7200, context_.get(), nullptr, 2));
    ASSERT_EQ(second.Slot, 2);
    ASSERT_TRUE(Receive(second, "S021I0=700\r"));
    // Shows that the line was taken in. The unchanged 500 below therefore comes from the slot and
    // not from a dropped line.
    EXPECT_EQ(second.LastCommand, 21);
    EXPECT_EQ(Int(project_, "RelayOnTime"), 500);
}

TEST_F(CalExchangeTest, ClockWordsAndTexts) {
    Station();
    ASSERT_TRUE(Receive(D1(), "S090I0=1234\r"));
    ASSERT_TRUE(Receive(D1(), "S090I1=5678\r"));
    // Index 0 is the date; index 7 lands in the time just as index 1 does, so 9 replaces 5678.
    ASSERT_TRUE(Receive(D1(), "S090I7=9\r"));
    EXPECT_EQ(D1().CalData()->DeviceDate, 1234u);
    EXPECT_EQ(D1().CalData()->DeviceTime, 9u);
    // A text longer than its place is cut, here from 70 characters to 55.
    ASSERT_TRUE(Receive(D1(), "S142I0=\"" + std::string(70, 'x') + "\"\r"));
    EXPECT_EQ(std::string(D1().CalData()->Text142.data()), std::string(55, 'x'));
}

TEST_F(CalExchangeTest, CrcMismatchAsksAgainAndStoresNothing) {
    Station();
    std::strcpy(D1().CalData()->Text142.data(), "old");
    vexo::DebugCapture debug;
    EXPECT_FALSE(Receive(D1(), "P142I0=\"abc\"[00000000]\r"));
    EXPECT_TRUE(debug.Contains("CRC ERROR ASK CAL: C => CMD 142 INDEX 0"));
    EXPECT_STREQ(D1().CalData()->Text142.data(), "old");
    // A refused line leaves no trace: it is neither the last command nor counted as pushed, though
    // it begins with "P".
    EXPECT_EQ(D1().LastCommand, 0);
    EXPECT_EQ(D1().CalData()->PushedLineCount, 0);
    // Makes sure that the next line really carries the right CRC, which is taken over the text
    // without its quotes.
    ASSERT_EQ(CalCrcText("abc"), "352441c2");
    EXPECT_TRUE(Receive(D1(), "P142I0=\"abc\"[352441c2]\r"));
    EXPECT_STREQ(D1().CalData()->Text142.data(), "abc");
    EXPECT_EQ(D1().LastCommand, 142);
}

TEST_F(CalExchangeTest, LiveCurveAndSampleRate) {
    Station();
    // 77 is a marker: a line that must not touch the rate has to leave it in place.
    session_->GetRecord()->SetIntValue(D1().FieldSet.SampleRate, 77, false);
    ASSERT_EQ(Int(session_, D1().FieldSet.SampleRate), 77);
    ASSERT_TRUE(Receive(D1(), "S158I0=10\r"));  // no live curve yet
    EXPECT_EQ(Int(session_, D1().FieldSet.SampleRate), 77);

    // Empty calibration tables: the raw values stay.
    ASSERT_TRUE(Receive(D1(), "S155I0=0b" + std::string(3000, '1') + "\r"));
    // A point is three values of two base-64 digits, six characters, so 3000 give 500 points. The
    // digit "1" counts 1, and "11" is 1 x 64 + 1 = 65.
    EXPECT_EQ(D1().CalData()->LivePointCount, 500);
    EXPECT_EQ(D1().CalData()->LiveForce[499], 65);
    EXPECT_EQ(D1().CalData()->LiveWay[0], 65);
    EXPECT_EQ(D1().CalData()->LiveExternalForce[0], 65);
    // 2999 characters hold 499 whole points and five left over, which are dropped. The rate below
    // is worked out with these 499 points.
    ASSERT_TRUE(Receive(D1(), "S155I0=0b" + std::string(2999, '1') + "\r"));
    EXPECT_EQ(D1().CalData()->LivePointCount, 499);

    ASSERT_TRUE(Receive(D1(), "S158I0=0\r"));  // a zero rate divisor
    EXPECT_EQ(Int(session_, D1().FieldSet.SampleRate), 77);

    // 2 x 998 values over 499 points: 4 us a value.
    session_->GetRecord()->SetIntValue(D1().FieldSet.NumCurveValues, 998, false);
    // 1,000,000 us / 4 us gives the 250000 expected below.
    ASSERT_TRUE(Receive(D1(), "S158I0=2\r"));
    EXPECT_EQ(Int(session_, D1().FieldSet.SampleRate), 250000);
}

TEST_F(CalExchangeTest, LogbookPushedLinesAndPassThrough) {
    Station();
    // An entry is 48 bytes, 96 hex digits. One digit less and nothing is stored, not even the
    // bytes that are whole.
    ASSERT_TRUE(Receive(D1(), "S071I3=0x" + std::string(95, 'a') + "\r"));
    EXPECT_EQ(D1().CalData()->Logbook[3][0], 0);
    ASSERT_TRUE(Receive(D1(), "S071I3=0x" + std::string(96, 'a') + "\r"));
    EXPECT_EQ(D1().CalData()->Logbook[3][47], 0xaa);

    // The 246 line starts the count again and is not counted itself, so the old 9 is gone and the
    // three lines after it make 3.
    D1().CalData()->PushedLineCount = 9;
    ASSERT_TRUE(Receive(D1(), "P246I0=1\r"));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Receive(D1(), "P030I0=" + std::to_string(k) + "\r"));
    EXPECT_EQ(D1().CalData()->PushedLineCount, 3);
    EXPECT_EQ(D1().CalData()->Word30, 2);
}

TEST_F(CalExchangeTest, RandomLinesStayInsideTheArrays) {
    Station(kDeviceExternalCfm);
    // A fixed seed repeats the same lines from run to run, so a failure can be found again.
    std::mt19937 rng(30);
    const char* digits64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&";
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    for (int k = 0; k < 1000000; ++k) {
        std::string line = std::string(1, "GPS"[pick(3)]) + std::to_string(1 + pick(255));
        // One line in four draws its index from 0 to 1999, far beyond the small ones; the rest
        // stay below 25, where more of them meet an existing entry.
        line += "I" + std::to_string(pick(4) == 0 ? pick(2000) : pick(25));
        if (line[0] != 'G') {
            line += "=";
            switch (pick(6)) {
                case 0:
                    line += std::to_string(static_cast<int32_t>(rng()));
                    break;
                case 1:
                    line += std::to_string(pick(100000) - 50000) + ".5";
                    break;
                case 2:
                    line += "0x" + std::string(pick(120), "0123456789abcdef"[pick(16)]);
                    break;
                case 3:
                    line += "\"" + std::string(pick(80), 'q') + "\"";
                    break;
                case 4: {
                    line += "0b";
                    const int n = pick(40);
                    // The count is random, so the digits often end in the middle of a value or a
                    // point.
                    for (int j = 0; j < n; ++j) line += digits64[pick(64)];
                    break;
                }
                default:
                    // A value with an unknown prefix and no digits.
                    line += "0n!!";
                    break;
            }
        }
        line += "\r";
        Process(D1(), line);
    }
    // No value is checked. Getting here without a crash, or a report from a memory checker when
    // one is built in, is the result.
    SUCCEED();
}

}  // namespace
}  // namespace zem::test
