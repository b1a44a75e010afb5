// The ZEM7200's data block: the device-information image by offset, clock
// words, the conversions over the calibration tables, press definitions.
#include "zem/devices/control/cal/cal_device_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zem/base/date_time.h"

namespace zem {
namespace {

// Little-endian bytes written out by hand.
void Put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
    // Low byte first: 0xFFF6 at offset 6 stores F6 there and FF at 7. Nothing checks the range, so
    // the caller's buffer must already reach at + 1.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
std::string Hex(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    // High digit first, two digits per byte, so the 772-byte image below becomes 1544 digits.
    for (uint8_t b : bytes) s += {kDigits[b >> 4], kDigits[b & 15]};
    return s;
}

// The height table of three valid points: (Raw 4000, Height 2000, Force 1000),
// (3000, 1500, 4000), (2000, 1000, 9000); offset 10.
std::unique_ptr<CCalDeviceData> HeightFixture() {
    auto d = std::make_unique<CCalDeviceData>();
    // The initializer's order is Force, Raw, Height, Valid, unlike the triples above. Raw and
    // Height fall together from point to point while Force rises, so the conversions must cope
    // with slopes of both signs.
    d->Info.SetHeightPoint(0, {1000, 4000, 2000, 1});
    d->Info.SetHeightPoint(1, {0, 9, 9, 0});  // invalid points are skipped
    d->Info.SetHeightPoint(2, {4000, 3000, 1500, 1});
    d->Info.SetHeightPoint(3, {9000, 2000, 1000, 1});
    d->Info.SetHeightZeroOffset(10);
    // Above every raw value the tests convert at first, so the upper limit plays no part until a
    // test lowers it.
    d->MaxRawHeight = 4095;
    return d;
}

TEST(CalDeviceData, ClockWords) {
    // Each decimal digit takes four bits: 59 is 5 x 16 + 9 = 0x59.
    EXPECT_EQ(CCalDeviceData::ToBcd(59), 0x59);
    EXPECT_EQ(CCalDeviceData::ToBcd(7), 0x07);
    EXPECT_EQ(CCalDeviceData::FromBcd(0x59), 59);

    // From the top byte down: years 0x44, month 0x12, day 0x31, each in BCD. The years count from
    // 1970, which is why UnpackDateTime turns the same 44 into 2014.
    const CalDate date = CCalDeviceData::UnpackDate(0x441231);
    EXPECT_EQ(date.Weekday, 0);
    EXPECT_EQ(date.Month, 12);
    EXPECT_EQ(date.Day, 31);
    EXPECT_EQ(date.Years, 44);
    EXPECT_EQ(CCalDeviceData::PackDate(date), 0x441231u);

    // 23:59:58 with the flag bit 22; weekday 6 in bits 13-15.
    const uint32_t time = 0x23u << 16 | 1u << 22 | 0x59u << 8 | 0x58u;
    // The flag shares the hour byte: 0x23 with bit 6 set is 0x63. Unpacking has to mask the bit
    // out of the hours and hand it back as 64, or packing again would lose it.
    const CalTime t = CCalDeviceData::UnpackTime(time);
    EXPECT_EQ(t.Hours, 23);
    EXPECT_EQ(t.Minutes, 59);
    EXPECT_EQ(t.Seconds, 58);
    EXPECT_EQ(t.Flag, 64);
    EXPECT_EQ(CCalDeviceData::PackTime(t), time);

    // The month byte 0xD2 is 110 10010 in binary: the top three bits are weekday 6, the lower five
    // are 0x12, month 12. Reading the whole byte as BCD would give a wrong month.
    const CalDateTime dt = CCalDeviceData::UnpackDateTime(0x44D231, time);
    EXPECT_EQ(dt.Year, 2014);
    EXPECT_EQ(dt.Month, 12);
    EXPECT_EQ(dt.Day, 31);
    EXPECT_EQ(dt.Weekday, 6);
    EXPECT_EQ(dt.Hour, 23);
    EXPECT_EQ(dt.Second, 58);
}

// No weekday is set in the fixed time, yet the date word must carry one, so it has to be worked
// out from year, month and day.
TEST(CalDeviceData, PcDateTimeReadsTheLocalTime) {
    SystemTime fixed;
    fixed.wYear = 2026;
    fixed.wMonth = 12;
    fixed.wDay = 19;
    fixed.wHour = 12;
    fixed.wMinute = 34;
    fixed.wSecond = 56;
    SetLocalTimeOverride(fixed);
    uint32_t date = 0, time = 0;
    CCalDeviceData::GetPcDateTime(&date, &time);
    // Taken off before the checks, so the fixed time does not outlast this test.
    SetLocalTimeOverride(std::nullopt);
    // 19.12.2026 is a Saturday (6); 56 years since 1970.
    EXPECT_EQ(date, 0x56u << 16 | 6u << 13 | 0x12u << 8 | 0x19u);
    EXPECT_EQ(time, 0x12u << 16 | 0x34u << 8 | 0x56u);
}

TEST(CalDeviceData, HeightTableConversions) {
    const auto d = HeightFixture();
    bool found = false;
    // 2500 lies halfway between Raw 3000 and 2000, so the height is halfway between 1500 and 1000,
    // 1250, plus the zero offset 10. Going back, HeightToRaw takes the offset off first.
    EXPECT_EQ(d->RawToHeight(2500, &found), 1260);
    EXPECT_TRUE(found);
    EXPECT_EQ(d->RawToHeight(1000, &found), 510);  // extended through the last two points
    EXPECT_TRUE(found);
    EXPECT_EQ(d->RawToHeight(4050, &found), 2035);  // before the first point: the first two
    EXPECT_TRUE(found);
    d->MaxRawHeight = 3500;
    EXPECT_EQ(d->RawToHeight(3600, &found), 1810);  // at or above the maximum: the first two, not found
    EXPECT_FALSE(found);

    // Halfway between forces 4000 and 9000; the zero offset belongs to heights and is not added.
    // For 5000 the first two points give 1000 - 3000 = -2000, which is cut to 0.
    EXPECT_EQ(d->RawToForce(2500), 6500);
    EXPECT_EQ(d->RawToForce(5000), 0);  // negative gives 0

    bool inside = false;
    EXPECT_EQ(d->HeightToRaw(1260, &inside), 2500);
    EXPECT_TRUE(inside);
    // 2110 - 10 = 2100 extends the first segment to 4200. The flag here means within the table's
    // heights, which is stricter than RawToHeight's: that one reports found for Raw 1000, while
    // its height 510 counts as outside on the way back.
    EXPECT_EQ(d->HeightToRaw(2110, &inside), 4200);
    EXPECT_FALSE(inside);
    EXPECT_EQ(d->HeightToRaw(510, &inside), 1000);
    EXPECT_FALSE(inside);
    EXPECT_EQ(d->HeightToRaw(-490, &inside), 0xFFFF & -1000);  // low 16 bits of a negative result

    // 6500 is halfway from 4000 to 9000, so Raw is halfway from 3000 to 2000. 8000 is four fifths
    // of the way: 3000 - 800 = 2200.
    EXPECT_EQ(d->ForceToRaw(6500), 2500);
    EXPECT_EQ(d->ForceToRaw(8000), 2200);
}

TEST(CalDeviceData, DegenerateAndEmptyTables) {
    CCalDeviceData d;
    // Starts as true, so the check below proves that the call itself writes false.
    bool found = true;
    EXPECT_EQ(d.RawToHeight(100, &found), 0);  // no valid points
    EXPECT_FALSE(found);
    d.MotorPosition = 1234;
    EXPECT_EQ(d.ForceToMotorPosition(5000), 1234);  // no pair: the current position
    EXPECT_EQ(d.MotorPositionToForce(5000), 0);

    // Two valid points with one Raw: the segment gives its first point's value.
    d.Info.SetHeightPoint(0, {100, 3000, 1500, 1});
    d.Info.SetHeightPoint(1, {200, 3000, 1000, 1});
    d.MaxRawHeight = 4095;
    // The slope would divide by the difference of the two Raw values, which is 0 here. The first
    // point's Height and Force are returned instead, and the reverse conversions below do the same
    // for equal Heights and Forces.
    EXPECT_EQ(d.RawToHeight(2000), 1500);
    EXPECT_EQ(d.RawToForce(2000), 100);
    d.Info.SetHeightPoint(1, {100, 2000, 1500, 1});  // one Height, one Force
    EXPECT_EQ(d.HeightToRaw(1000), 3000);
    EXPECT_EQ(d.ForceToRaw(500), 3000);

    // Unit temperature: B x 1000 / A, 0 when either scale is 0.
    EXPECT_EQ(d.UnitTemperature(), 0);
    d.Info.SetTemperatureScaleB(50);
    EXPECT_EQ(d.UnitTemperature(), 0);  // A = 0
    d.Info.SetTemperatureScaleA(4);
    EXPECT_EQ(d.UnitTemperature(), 12500);
    d.Info.SetTemperatureScaleB(0);
    EXPECT_EQ(d.UnitTemperature(), 0);
}

TEST(CalDeviceData, ForceTable) {
    CCalDeviceData d;
    // Readings 100, 200 (= 800 / 2^2), 400; RawA falls, RawB rises.
    d.Info.SetForcePoint(0, {3000, 1000, 100, 0, 1});
    // The third and fourth values are the reading and its exponent: the reading is divided by two
    // to that power. This point has Valid 2 and still counts for ForceValueToRaw: 150 gives 2500
    // only because 200 is a point of the table.
    d.Info.SetForcePoint(1, {2000, 2000, 800, 2, 2});
    d.Info.SetForcePoint(2, {1000, 4000, 400, 0, 1});
    EXPECT_EQ(d.ForceValueToRaw(150, 0), 2500);
    EXPECT_EQ(d.ForceValueToRaw(300, 0), 1500);
    EXPECT_EQ(d.ForceValueToRaw(1200, 1), 0);  // 600: extended below 0 gives 0
    // Strict: only points with Valid 1, i.e. (100, 1000) and (400, 4000).
    EXPECT_EQ(d.ForceValueToRawStrict(200, 0), 2000);
    // Valid 2 and 3 leave the strict table empty, but the points still serve ForceValueToRaw. In
    // the last check the reading 0 is extended from (100, 3000) and (200, 2000) to 3000 + 1000 =
    // 4000.
    d.Info.SetForcePoint(0, {3000, 1000, 100, 0, 3});
    d.Info.SetForcePoint(2, {1000, 4000, 400, 0, 2});
    EXPECT_EQ(d.ForceValueToRawStrict(200, 0), 0);  // no point with Valid 1
    // A device exponent of 65535 is a reading of 0, not a shift past 31 bits.
    EXPECT_EQ(d.ForceValueToRaw(100, 65535), 4000);
}

TEST(CalDeviceData, ForcePositionTable) {
    CCalDeviceData d;
    for (int i = 0; i < 10; ++i)
        d.Info.SetPositionPoint(i, {static_cast<uint16_t>(1000 * (i + 1)),
                                    static_cast<uint16_t>(100 * (i + 1)), static_cast<uint16_t>(i), 1});
    // The extra point is placed by its position, not by its force: 250 falls between 200 and 300,
    // although 8000 N is far above its neighbours. The later points move up by one, which makes
    // eleven rows out of ten.
    d.Info.SetPosition8000N(250);
    d.BuildForcePositionTable();
    // A reference, so the checks after the second build read the rebuilt table.
    const auto& t = d.ForcePositionTable;
    EXPECT_EQ(t[0].Position, 100);
    EXPECT_EQ(t[1].Position, 200);
    EXPECT_EQ(t[2].Position, 250);
    EXPECT_EQ(t[2].Force, 8000);
    EXPECT_EQ(t[2].Valid, 1);
    EXPECT_EQ(t[2].RawHeight, d.HeightToRaw(0));
    EXPECT_EQ(t[3].Position, 300);
    EXPECT_EQ(t[10].Position, 1000);
    // Positions 100 ... 1000 for 1000 ... 10000 N with 8000 N at 250 in between.
    EXPECT_EQ(d.ForceToMotorPosition(1500), 150);
    EXPECT_EQ(d.MotorPositionToForce(150), 1500);
    // The last two rows, 900 for 9000 N and 1000 for 10000 N, extend to 50000 N at position 5000.
    // With 15 bits kept, 50000 - 32768 = 17232 is left.
    EXPECT_EQ(d.MotorPositionToForce(5000), 32767 & 50000);  // extended; 15 bits kept

    // All stored positions below: nothing inserted, the eleventh point kept.
    d.ForcePositionTable[10] = {1, 2, 3, 4};
    d.Info.SetPosition8000N(5000);
    d.BuildForcePositionTable();
    EXPECT_EQ(t[9].Position, 1000);
    EXPECT_EQ(t[10].Position, 2);
}

TEST(CalDeviceData, InfoImageByOffset) {
    // The tables follow each other without gaps: ten height points of 8 bytes from 44, twenty
    // force points of 10 from 124, the two cycle counters at 324 and 328, ten position points of 8
    // from 332. Tests of the last entries catch a wrong entry size, which the first entry would
    // hide.
    std::vector<uint8_t> image(772, 0);
    Put32(image, 0, 0xFFFFFFFEu);  // scale A -2
    Put16(image, 4, 40000);
    Put16(image, 6, 0xFFF6);  // temperature offset -10
    Put16(image, 12, 0x8000);
    Put16(image, 14, 7200);
    std::memcpy(image.data() + 16, "SN1234567X", 10);  // no terminating zero
    Put16(image, 28, 250);
    Put16(image, 36, 0xFFFB);            // height zero offset -5
    Put16(image, 44 + 8 + 4, 0xFF38);    // height point 1: Height -200
    Put16(image, 124 + 19 * 10 + 6, 9);  // force point 19: Exponent 9
    Put32(image, 324, 123456);
    Put32(image, 328, 789);
    Put16(image, 332 + 9 * 8 + 2, 4321);  // position point 9
    image[771] = 0xAB;

    CCalDeviceData d;
    // One digit short, so the text no longer makes whole bytes of the full image and is refused.
    EXPECT_FALSE(d.SetInfoField(10, Hex(image).substr(1)));
    EXPECT_TRUE(d.SetInfoField(10, Hex(image)));
    EXPECT_EQ(d.Info.TemperatureScaleA(), -2);
    // The same 16 bits are read with or without a sign depending on the field: 40000 stays
    // positive here, while 0xFFF6 is -10 and 0x8000 is -32768.
    EXPECT_EQ(d.Info.TemperatureScaleB(), 40000);
    EXPECT_EQ(d.Info.TemperatureOffset(), -10);
    EXPECT_EQ(d.Info.VoltageOffset(), -32768);
    EXPECT_EQ(d.Info.ModelNumber(), 7200);
    // The text has ten bytes, 16 to 25, of which at most nine are read. The X in the tenth is
    // dropped, so a text without an end does not run into the next field.
    EXPECT_EQ(d.Info.SerialNumber(), "SN1234567");
    EXPECT_EQ(d.Info.Position8000N(), 250);
    EXPECT_EQ(d.Info.HeightZeroOffset(), -5);
    EXPECT_EQ(d.Info.HeightPoint(1).Height, -200);
    EXPECT_EQ(d.Info.ForcePoint(19).Exponent, 9);
    EXPECT_EQ(d.Info.TotalCycles(), 123456);
    EXPECT_EQ(d.Info.CyclesLeft(), 789);
    EXPECT_EQ(d.Info.PositionPoint(9).Position, 4321);
    EXPECT_EQ(d.Info.Bytes()[771], 0xAB);
    EXPECT_EQ(d.Info.HeightPoint(10).Raw, 0);  // outside the table
    d.Info.SetHeightPoint(-1, {1, 1, 1, 1});

    // Field 3: model and serial number from 24 hex digits; 23 store nothing.
    const std::string field3 = "d2045a37323030000000000";  // model 1234, "Z7200"
    EXPECT_FALSE(d.SetInfoField(3, field3));
    EXPECT_EQ(d.Info.ModelNumber(), 7200);
    // The 24 digits are 12 bytes written from image offset 14: d2 04 is 0x04D2 = 1234, and the
    // other ten are the serial number. The bytes around them keep what field 10 stored.
    EXPECT_TRUE(d.SetInfoField(3, field3 + "0"));
    EXPECT_EQ(d.Info.ModelNumber(), 1234);
    EXPECT_EQ(d.Info.SerialNumber(), "Z7200");
    EXPECT_EQ(d.Info.Position8000N(), 250);  // outside field 3
    for (int n : {0, 11, -1}) EXPECT_FALSE(d.SetInfoField(n, ""));

    // Cut to nine characters, with a zero written into the tenth byte at 16 + 9 = 25.
    d.Info.SetSerialNumber("1234567890AB");
    EXPECT_EQ(d.Info.SerialNumber(), "123456789");
    EXPECT_EQ(d.Info.Bytes()[25], 0);

    d.ClearMeasurementState();
    // The cleared value of both counters is -1, not 0, so a count of zero stays distinguishable.
    EXPECT_EQ(d.Info.TotalCycles(), -1);
    EXPECT_EQ(d.Info.CyclesLeft(), -1);
}

TEST(CalDeviceData, ReadyLevel) {
    CalReadyLevel r;
    r.Set(5000);
    EXPECT_DOUBLE_EQ(r.Level, 50.0);
    EXPECT_EQ(r.Ready, 0);
    // The level is the value divided by 100 and capped at 100, so 10001 and 10000 show the same
    // level. Ready needs more than 10000, and each call sets it anew: the last one takes it back
    // to 0.
    r.Set(10001);
    EXPECT_DOUBLE_EQ(r.Level, 100.0);
    EXPECT_EQ(r.Ready, 1);
    r.Set(10000);
    EXPECT_EQ(r.Ready, 0);
}

TEST(CalDeviceData, PressDefinitions) {
    std::vector<uint8_t> block(96, 0);
    std::memcpy(block.data(), "PRESS-ID-TWENTYONE-XYZ", 22);  // 22 bytes, no zero
    Put16(block, 22, 2150);
    Put16(block, 24, 300);
    Put16(block, 26, 50);
    Put16(block, 28, 0xFFF4);  // -12
    const float height = 1.235f;
    uint32_t bits;
    // The float's bits are copied into an integer so that Put32 can lay them out low byte first,
    // whatever the byte order of the machine.
    std::memcpy(&bits, &height, 4);
    Put32(block, 32, bits);
    block[36] = 1;
    block[37] = 2;
    Put32(block, 40, 7);
    std::memcpy(block.data() + 44, "Line 3", 6);

    CCalSession s;
    s.Curves.resize(3);
    ASSERT_TRUE(CopyPressDefinition(s, block));
    EXPECT_EQ(s.PressIDText(), "PRESS-ID-TWENTYONE-XY");  // 21 bytes
    EXPECT_EQ(s.SpecificationLimitForce, 2150);
    EXPECT_EQ(s.SpecificationLimitForceTORVA, 300);
    EXPECT_EQ(s.SpecificationLimitWay, 50);
    EXPECT_EQ(s.SpecificationLimitWayOffset, -12);
    EXPECT_FLOAT_EQ(s.OptimumHeight, 1.235f);
    EXPECT_EQ(s.InUse, 1);
    EXPECT_EQ(s.Sh_Mode, 2);
    EXPECT_EQ(s.Number, 7);
    EXPECT_EQ(s.DescriptionText(), "Line 3");
    EXPECT_EQ(s.Curves.size(), 3u);  // only the definition is copied

    // 44 bytes is the short form, which ends where the description begins. Sh_Mode becomes 0
    // although byte 37 still holds 2, and the old description is emptied rather than kept. A
    // length between the two forms, such as 45, is refused.
    block.resize(44);
    ASSERT_TRUE(CopyPressDefinition(s, block));
    EXPECT_EQ(s.DescriptionText(), "");
    EXPECT_EQ(s.Sh_Mode, 0);
    EXPECT_EQ(s.Number, 7);
    block.resize(45);
    EXPECT_FALSE(CopyPressDefinition(s, block));

    CCalSession to;
    // The description takes 52 bytes of the block, 44 to 95: 51 characters and the closing zero.
    // The longer text is cut to that.
    s.SetDescription(std::string(60, 'd'));
    CopyPressDefinition(&to, s, PressDefinitionForm::Full);
    EXPECT_EQ(to.DescriptionText(), std::string(51, 'd'));
    EXPECT_EQ(to.SpecificationLimitForce, 2150);
    // Source and target are the same object here, so a copy that cleared the target first would
    // lose the text.
    CopyPressDefinition(&to, to, PressDefinitionForm::Full);  // onto itself
    EXPECT_EQ(to.DescriptionText(), std::string(51, 'd'));
}

TEST(CalDeviceData, PressDefinitionCopyLinksTheSourceToTheTargetsProject) {
    // Made-up addresses that are only stored and compared, so no real project is needed.
    CDataObject* const a = reinterpret_cast<CDataObject*>(0x10);  // never dereferenced
    CDataObject* const b = reinterpret_cast<CDataObject*>(0x20);
    const struct {
        CDataObject* source;
        CDataObject* target;
        CDataObject* sourceAfter;
    } cases[] = {
        {nullptr, b, b},  // a source without a project takes the target's
        {a, b, a},        // one with keeps its own
        {nullptr, nullptr, nullptr},
        {a, nullptr, a},
    };
    for (const auto& c : cases) {
        CCalSession from;
        from.SetPressID("P1");
        from.SetDescription("Line 1");
        from.Number = 4;
        from.InUse = 1;
        from.PcProject = c.source;
        CCalSession to;
        to.PcProject = c.target;
        to.Curves.resize(2);
        // Curves, session data and transfer states belong to the target's own measurements. They
        // get values unlike the source's empty ones, so that a copy of the whole record would
        // show.
        to.SessionData[5] = 9;
        to.TransferCount = 3;
        to.TransferStates.assign(3, 1);
        // The source is not const for a reason: the call may write the target's project into it.
        CopyPressDefinition(&to, from);
        EXPECT_EQ(from.PcProject, c.sourceAfter);
        EXPECT_EQ(to.PcProject, c.target);  // the target keeps its own
        EXPECT_EQ(to.PressIDText(), "P1");
        EXPECT_EQ(to.DescriptionText(), "Line 1");
        EXPECT_EQ(to.Number, 4);
        EXPECT_EQ(to.Curves.size(), 2u);
        EXPECT_EQ(to.SessionData[5], 9);
        EXPECT_EQ(to.TransferCount, 3);
        EXPECT_EQ(to.TransferStates.size(), 3u);
    }
    // A null target changes nothing, not even the source's project.
    CCalSession from;
    from.SetPressID("P1");
    CopyPressDefinition(nullptr, from);
    EXPECT_EQ(from.PcProject, nullptr);
    EXPECT_EQ(from.PressIDText(), "P1");
    // A fresh record: both texts empty, everything cleared.
    const CCalSession fresh;
    EXPECT_EQ(fresh.PressIDText(), "");
    EXPECT_EQ(fresh.DescriptionText(), "");
    EXPECT_EQ(fresh.Number, 0);
    EXPECT_EQ(fresh.InUse, 0);
    EXPECT_EQ(fresh.Transferred, 0);
    EXPECT_EQ(fresh.PcProject, nullptr);
    EXPECT_TRUE(fresh.Curves.empty());
    EXPECT_TRUE(
        std::all_of(fresh.SessionData.begin(), fresh.SessionData.end(), [](uint8_t b) { return b == 0; }));
}

TEST(CalDeviceData, Sessions) {
    CCalDeviceData d;
    d.AllocSessions(3);
    ASSERT_EQ(d.Sessions.size(), 3u);
    EXPECT_EQ(d.SessionCount, 3);
    d.Sessions[1]->Curves.resize(5);
    d.Sessions[1]->TransferStates.assign(5, 1);
    d.Sessions[1]->TransferCount = 5;
    d.Sessions[1]->SessionData[7] = 9;
    // A bare pointer into Sessions, which owns the records. Whatever frees them has to reset it
    // too, or it would point to a deleted session.
    d.CurrentSession = d.Sessions[1].get();
    d.SessionsFilled = 2;
    // Clear empties the record in place: the session keeps its place in the list, and the pointer
    // to it stays valid.
    d.Sessions[1]->Clear();
    EXPECT_TRUE(d.Sessions[1]->Curves.empty());
    EXPECT_TRUE(d.Sessions[1]->TransferStates.empty());
    EXPECT_EQ(d.Sessions[1]->TransferCount, 0);
    EXPECT_EQ(d.Sessions[1]->SessionData[7], 0);
    // A negative count is taken as 0: the old sessions are dropped, and the count, the filled
    // count and the current session are reset along with them.
    d.AllocSessions(-4);
    EXPECT_TRUE(d.Sessions.empty());
    EXPECT_EQ(d.SessionCount, 0);
    EXPECT_EQ(d.SessionsFilled, 0);
    EXPECT_EQ(d.CurrentSession, nullptr);
}

}  // namespace
}  // namespace zem
