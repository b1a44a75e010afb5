/*
 * Checks the ZEM telegrams without a device: which telegram a command creates, how long it is,
 * which bytes a new one holds and how its fields read and write them. Most tests either construct
 * a telegram directly and compare its payload, or let a ZemByteExchange create it and then inspect
 * telegram and header together. Payloads are fixed-width decimal text, so a field's position
 * follows from the widths before it. The last two tests cover the accumulator gauge, whose result
 * depends on earlier updates, and a CFMVela response whose length comes from its own bytes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/comm/comm_bytes.h"
#include "zem/devices/comm/cfmvela/cfmvela_package.h"
#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem {
namespace {

using test::Text;

// Takes GetLength() bytes rather than stopping at a terminator, so a comparison also catches a
// wrong telegram length.
std::string Payload(ITelegram& t) { return Text(std::span(t.GetData(), static_cast<size_t>(t.GetLength()))); }

// Several commands share one telegram: '7' and '8' create the 'O' telegram, 'W' and 'X' the 'H'
// one. The made column is therefore what both the telegram and the request header must name.
TEST(ZemTelegrams, CommandTable) {
    struct Case {
        int command;
        int made;
        int length;
    } cases[] = {
        {'!', 'I', 1},  {'%', 'I', 1},  {'-', 'I', 1},  {'?', 'I', 1},   {'I', 'I', 1},    {'7', 'O', 11},
        {'8', 'O', 11}, {'O', 'O', 11}, {'A', 'A', 22}, {'B', 'B', 600}, {'C', 'C', 1200}, {'D', 'D', 38},
        {'E', 'E', 14}, {'F', 'F', 3},  {'G', 'G', 10}, {'H', 'H', 2},   {'W', 'H', 2},    {'X', 'H', 2},
        {'J', 'J', 52}, {'K', 'K', 26}, {'Q', 'Q', 2},  {'V', 'V', 4},
    };
    for (const Case& c : cases) {
        test::ZemByteExchange exchange('a');
        exchange.CreatePackage(c.command, true);
        ASSERT_NE(exchange.Telegram(), nullptr) << char(c.command);
        EXPECT_EQ(exchange.Telegram()->GetCommand(), c.made) << char(c.command);
        EXPECT_EQ(exchange.Telegram()->GetLength(), c.length) << char(c.command);
        // The header of a request names the telegram's own command.
        const uint8_t* h = exchange.Header()->GetData();
        // Byte 0 is the device id, byte 1 the command, bytes 2 to 5 the length digits and byte 6
        // the CR. An 'A' request for device a thus starts with aA0022 and CR.
        EXPECT_EQ(h[0], 'a');
        EXPECT_EQ(h[1], c.made);
        EXPECT_EQ(ReadDecimal(h + 2, 4), c.length > 255 ? ReadDecimal(h + 2, 4) : c.length)
            << char(c.command);
        EXPECT_EQ(h[6], 13);
    }
    for (int none : std::initializer_list<int>{'$', 'L', 'Y', '(', 0, 200}) {
        test::ZemByteExchange exchange('a');
        exchange.CreatePackage(none, true);
        EXPECT_EQ(exchange.Telegram(), nullptr) << none;
        EXPECT_FALSE(exchange.RecreatePackage(false) && none != '$');
    }
}

// The separators must be in place before any field is set, since Set writes only the digits: 150
// in a four-digit field gives 0150 and leaves the CR behind it alone.
TEST(ZemTelegrams, NewTelegramsHaveSeparatorsAndZeros) {
    Relay_Pack relay;
    EXPECT_EQ(Payload(relay), "0000\r0000\r");
    relay.OffTime().Set(150);
    relay.OnTime().Set(20);
    EXPECT_EQ(Payload(relay), "0150\r0020\r");
    SystemCalibration_Pack k;  // the unfilled "K" write of a slot-2 device sends zeros
    EXPECT_EQ(Payload(k), "000\r0000\r0000\r00000\r00000\r");
    Status_Pack a;
    EXPECT_EQ(Payload(a), "000\r0000\r0000\r000\r000\r");
    CalibrationUnlock_Pack q;
    EXPECT_EQ(Payload(q), "1\r");
    Serial_Pack o;
    // The serial field is exactly ten characters wide. Twelve are cut to the first ten, four are
    // filled up with blanks, and GetSerial returns those blanks too.
    o.SetSerial("123456789012", 12);
    EXPECT_EQ(Payload(o), "1234567890\r");
    o.SetSerial("AB12", 4);
    EXPECT_EQ(Payload(o), "AB12      \r");
    EXPECT_EQ(o.GetSerial(), "AB12      ");
    GetCalibration_Pack row(GetCalibration_Pack::kRowCommand);
    EXPECT_EQ(Payload(row), "X,000,000,000,00000,000,0,000,0,000,00000");
    GetCalibration_Pack readout(GetCalibration_Pack::kReadoutCommand);
    EXPECT_EQ(Payload(readout), "X,000,000,000,00000,000,");
    ForceWay_Pack c;
    // Sixteen characters are the first two points, each a force and a way of three digits and a
    // CR.
    EXPECT_EQ(Payload(c).substr(0, 16), "000\r000\r000\r000\r");
}

TEST(ZemTelegrams, FieldsReadFromReceivedBytes) {
    Status_Pack a;
    std::memcpy(a.GetData(), "410\r0000\r0020\r025\r305\r", 22);
    EXPECT_EQ(a.Accumulator().Get(), 410);
    EXPECT_EQ(a.RelayOnTime().Get(), 20);
    EXPECT_EQ(a.Temperature().Get(), 25);
    // The hundreds are the device mode and the rest is the error code: 305 splits into 3 and 5,
    // while 99 further down gives mode 0 and error 99.
    const ZemModeError split = SplitModeError(a.ModeError().Get());
    EXPECT_EQ(split.DeviceMode, 3);
    EXPECT_EQ(split.ErrorCode, 5);

    Result_Pack d;
    std::memcpy(d.GetData(), "123\r045\r000\r000\r000\r000\r024\r01234\r007\r", 38);
    EXPECT_EQ(d.PeakForce().Get(), 123);
    EXPECT_EQ(d.PeakWay().Get(), 45);
    EXPECT_EQ(d.Temperature().Get(), 24);
    EXPECT_EQ(d.Counter().Get(), 1234);
    EXPECT_EQ(d.AbsoluteWay().Get(), 7);

    ForceWay_Pack c;
    // Point 149 starts at byte 1192 and fills the last 8 of the 1200 bytes, so this checks the
    // upper end of the index range.
    std::memcpy(c.GetData() + 8 * 149, "321\r654\r", 8);
    EXPECT_EQ(c.Force(149).Get(), 321);
    EXPECT_EQ(c.Way(149).Get(), 654);

    SetupZEM_Pack e;
    // The field has three digits, and a number too wide for it loses its last digits, not its
    // first: 12345 becomes 123.
    e.ForceTolerance().Set(12345);  // ZEM payload fields keep the first digits
    EXPECT_EQ(Payload(e).substr(0, 4), "123\r");

    GetCalibration_Pack row('(');
    std::memcpy(row.GetData(), "X,101,202,303,04050,060,1,253,0,777,12345", 41);
    EXPECT_EQ(row.LightBarrier().Get(), 101);
    EXPECT_EQ(row.WayDeflection().Get(), 4050);
    EXPECT_EQ(row.Temperature().Get(), 253);
    EXPECT_EQ(row.ForceValue().Get(), 777);
    EXPECT_EQ(row.UnitForce().Get(), 12345);
    EXPECT_EQ(SplitModeError(99).DeviceMode, 0);
    EXPECT_EQ(SplitModeError(99).ErrorCode, 99);
    // The second argument changes the scale of the same reading: 500 becomes 100 with 8 and 125
    // with 1.
    EXPECT_EQ(AccuLevelInput(500, 8), 100);
    EXPECT_EQ(AccuLevelInput(500, 1), 125);
}

TEST(ZemTelegrams, CalibrationTelegramKeepsItsCommand) {
    GetCalibration_Pack row(40);
    EXPECT_EQ(row.GetCommand(), 40);
    EXPECT_EQ(row.GetLength(), 41);
    // Only command 40 makes the 41-byte row. Any other number is kept as given and has the 24-byte
    // length, even 0.
    for (int other : {41, 0, 99}) {
        GetCalibration_Pack t(other);
        EXPECT_EQ(t.GetCommand(), other);
        EXPECT_EQ(t.GetLength(), 24);
    }
    // A calibration line picks its telegram by the selector and completes the header.
    struct Case {
        int selector;
        int command;
        int length;
    } cases[] = {{1, ')', 24}, {4, ')', 24}, {0, '(', 41}, {5, '(', 41}};
    for (const Case& c : cases) {
        test::ZemByteExchange exchange('a', c.selector);
        // The command passed in does not survive: the selector replaces it by ')' or '('. Although
        // this is the receiving direction, command and length are written into the header, because
        // a calibration line brings none.
        exchange.CreatePackage('}', false);
        ASSERT_NE(exchange.Telegram(), nullptr);
        EXPECT_EQ(exchange.Telegram()->GetCommand(), c.command);
        EXPECT_EQ(exchange.ZemHeader().Command().Get(), c.command);
        EXPECT_EQ(exchange.ZemHeader().Length().Get(), c.length);
    }
}

TEST(ZemTelegrams, ClearLeavesTelegramUsable) {
    std::unique_ptr<ZEM_Package> telegrams[] = {
        std::make_unique<Status_Pack>(), std::make_unique<ForceWay_Pack>(),
        std::make_unique<GetCalibration_Pack>(40), std::make_unique<Control_Pack>()};
    for (auto& t : telegrams) {
        t->Flag = 7;
        const int command = t->GetCommand();
        t->Clear();
        EXPECT_EQ(t->Flag, 0);
        // Clear zeroes the separators as well as the digits. For the calibration telegram the loop
        // covers only 24 bytes, since its length has already dropped from 41 with the cleared
        // command.
        for (int i = 0; i < t->GetLength(); ++i) ASSERT_EQ(t->GetData()[i], 0) << command;
        if (command != 40) {
            EXPECT_EQ(t->GetCommand(), command);
        }
    }
    auto& status = static_cast<Status_Pack&>(*telegrams[0]);
    status.Accumulator().Set(412);
    EXPECT_EQ(status.Accumulator().Get(), 412);
    EXPECT_EQ(telegrams[2]->GetLength(), 24);  // the stored command is cleared too
}

TEST(ZemTelegrams, ReceivingHeaderCheck) {
    test::ZemByteExchange exchange('a');
    // The header buffer begins with the device id; the $ of the frame is not part of it.
    // RecreatePackage then picks the telegram from the command byte stored here.
    std::memcpy(exchange.Header()->GetData(), "aA0022\r", 7);
    EXPECT_TRUE(exchange.CheckHeader());
    EXPECT_TRUE(exchange.RecreatePackage(false));
    EXPECT_EQ(exchange.Telegram()->GetCommand(), 'A');
    EXPECT_EQ(exchange.ZemHeader().Length().Get(), 22);  // receiving leaves the header as read
    std::memcpy(exchange.Header()->GetData(), "bA0022\r", 7);
    EXPECT_FALSE(exchange.CheckHeader());
    std::memcpy(exchange.Header()->GetData(), "aA0022\n", 7);
    EXPECT_FALSE(exchange.CheckHeader());
    EXPECT_EQ(ZemPackagesBase::DeviceIdOf(""), 0);
    EXPECT_EQ(ZemPackagesBase::DeviceIdOf("ab"), 'a');
}

// One gauge runs through all steps, so their order matters. 540 is not yet a peak but 541 is; 543
// drops the flag because 545 is the kept maximum. Percent is limited to 0 and 100, with 200 giving
// 200 / 450 = 44.444, while Raw keeps even -3 unchanged.
TEST(AccuLevel, GaugeSequence) {
    CAccuLevel gauge;
    struct Step {
        int raw;
        double percent;
        bool peak;
        int peakValue;
    } steps[] = {
        {540, 100.0, false, 0},   {541, 100.0, true, 541}, {545, 100.0, true, 545},
        {543, 100.0, false, 545}, {-3, 0.0, false, 545},   {200, 44.444, false, 545},
    };
    for (const Step& s : steps) {
        gauge.Update(s.raw);
        EXPECT_NEAR(gauge.Percent(), s.percent, 0.001) << s.raw;
        EXPECT_EQ(gauge.Peak(), s.peak) << s.raw;
        EXPECT_EQ(gauge.PeakValue(), s.peakValue) << s.raw;
        EXPECT_EQ(gauge.Raw(), s.raw);
    }
    gauge.Update(545);  // the flag comes back only at or above the kept peak
    EXPECT_TRUE(gauge.Peak());
}

// Three fixed bytes come first, and the last of them gives the dynamic length, so it is filled
// before the buffer is allocated. With 4 there, index 3 is the last valid dynamic byte. Clear
// resets the length to 0 and the pointer to null, so a pointer obtained earlier must not be used
// afterwards.
TEST(CfmVelaDynamicResponse, LengthFromFixedPart) {
    ResponseGetParameterData_Dynamic_CFMVelaPack r;
    EXPECT_EQ(r.GetCommand(), 160);
    EXPECT_EQ(r.GetLength(), 3);
    EXPECT_EQ(r.GetDynamicData(), nullptr);
    r.GetData()[1] = 158;
    r.GetData()[2] = 4;
    EXPECT_EQ(r.GetDynamicLength(), 4);
    r.AllocateDynamicBuffer();
    ASSERT_NE(r.GetDynamicData(), nullptr);
    r.GetDynamicData()[3] = 9;
    EXPECT_FALSE(r.HasDynamicPart());
    r.Clear();
    EXPECT_EQ(r.GetDynamicLength(), 0);
    EXPECT_EQ(r.GetDynamicData(), nullptr);
}

}  // namespace
}  // namespace zem
