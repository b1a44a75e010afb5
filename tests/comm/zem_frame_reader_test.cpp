/*
 * Checks that a byte buffer becomes a ZEM telegram, or the FrameRead value for the stage at which
 * reading stopped. Each test builds its bytes, passes them through ReadFirst and then looks at the
 * result and the telegram held by the exchange. An ordinary frame is $, device id, command letter,
 * four length digits, CR, payload and CR LF. A calibration line has no such header and ends in a
 * single CR, so the selector given to the exchange decides how it is read.
 */
#include "zem/devices/comm/zem/zem_frame_reader.h"

#include <gtest/gtest.h>

#include "tests/comm/comm_bytes.h"
#include "zem/devices/comm/zem/zem_codec.h"

namespace zem {
namespace {

using test::Bytes;
using test::Cat;

// Locating comes first because ReadZemFrame works on the found limits. A buffer without a start or
// an end yields ReadHead here, and the exchange stays untouched.
FrameRead ReadFirst(const std::vector<uint8_t>& buffer, test::ZemByteExchange& exchange,
                    bool calibration = false) {
    const FrameLocation at = LocateZemFrame(buffer, calibration);
    if (!at.Start || !at.End) return FrameRead::ReadHead;
    return ReadZemFrame(buffer, at, exchange);
}

// A point takes 8 bytes, so 100 points announce 0800 and point 99 is 099 CR 198 CR. The modulos
// keep the numbers within their three and four digits; a wider one would shift everything after
// it.
std::vector<uint8_t> CurveFrame(int points) {
    std::string payload;
    for (int i = 0; i < points; ++i) {
        char point[32];
        std::snprintf(point, sizeof point, "%03d\r%03d\r", i % 1000, 2 * i % 1000);
        payload += point;
    }
    char header[32];
    std::snprintf(header, sizeof header, "$aC%04d\r", points * 8 % 10000);
    return Cat(Cat(Bytes(std::string_view(header, 8)), Bytes(payload)), Bytes("\r\n"));
}

TEST(ZemFrameReader, ReadsAndRejectsFrames) {
    const auto status = Bytes(std::string_view("$aA0022\r410\r0000\r0020\r025\r305\r\r\n"));
    {
        test::ZemByteExchange exchange('a');
        ASSERT_EQ(ReadFirst(status, exchange), FrameRead::Ok);
        auto& a = static_cast<Status_Pack&>(*exchange.ZemTelegram());
        EXPECT_EQ(a.Accumulator().Get(), 410);
        EXPECT_EQ(a.ModeError().Get(), 305);
    }
    {
        test::ZemByteExchange exchange('a');
        ASSERT_EQ(ReadFirst(CurveFrame(100), exchange), FrameRead::Ok);
        auto& c = static_cast<ForceWay_Pack&>(*exchange.ZemTelegram());
        EXPECT_EQ(exchange.ZemHeader().Length().Get() / 8, 100);
        EXPECT_EQ(c.Force(99).Get(), 99);
        EXPECT_EQ(c.Way(99).Get(), 198);
    }
    // Several cases turn on the announced length: C1208 would be 151 points of 8 bytes, V0004
    // meets a CR LF after one of its four payload bytes, and C0016 is followed by only 8 bytes of
    // points.
    struct Case {
        std::vector<uint8_t> frame;
        FrameRead expected;
        const char* what;
    } cases[] = {
        {Bytes(std::string_view("$bA0022\r410\r0000\r0020\r025\r305\r\r\n")), FrameRead::CheckHead,
         "other device id"},
        {Bytes(std::string_view("$aA0022\n410\r0000\r0020\r025\r305\r\r\n")), FrameRead::CheckHead,
         "no CR after the header"},
        {Bytes(std::string_view("$aL0000\r\r\n")), FrameRead::CheckHead, "command without telegram"},
        {Bytes(std::string_view("$aA0021\r410\r0000\r0020\r025\r305\r\n")), FrameRead::CheckHead,
         "A shorter than its length"},
        {Bytes(std::string_view("$aA00-1\r\r\n")), FrameRead::CheckHead, "negative length"},
        {Bytes(std::string_view("$aC1208\r\r\n")), FrameRead::CheckHead, "C longer than 150 points"},
        {Bytes(std::string_view("$aA\r\n")), FrameRead::ReadHead, "header cut by the end"},
        {Bytes(std::string_view("$aV0004\r2\r\n3\r\r\n")), FrameRead::EndMismatch,
         "CR LF inside the payload"},
        {Bytes(std::string_view("$aV0004\r213\rxx\r\n")), FrameRead::EndMismatch, "bytes before the end"},
        {Bytes(std::string_view("$aC0016\r001\r002\r\r\n")), FrameRead::ReadData,
         "C payload short of its length"},
    };
    for (const Case& c : cases) {
        test::ZemByteExchange exchange('a');
        EXPECT_EQ(ReadFirst(c.frame, exchange), c.expected) << c.what;
    }
    EXPECT_STREQ(FrameReadTrace(FrameRead::EndMismatch), "Error Pack end=pen!\n");
    EXPECT_STREQ(FrameReadTrace(FrameRead::ReadHead), "Error Pack! read head\n");
}

TEST(ZemFrameReader, CalibrationLines) {
    // Without its CR this line has 24 bytes, the size of the ")" telegram, so the same bytes pass
    // with selector 1 and fall short with selector 0.
    const auto readout = Bytes("X,101,202,303,04050,060,\r");
    test::ZemByteExchange live('a', 1);
    ASSERT_EQ(ReadFirst(readout, live, true), FrameRead::Ok);
    EXPECT_EQ(live.Telegram()->GetCommand(), ')');
    EXPECT_EQ(static_cast<GetCalibration_Pack&>(*live.ZemTelegram()).WayTarget().Get(), 303);
    // With selector 0 the line must be the 41-byte "(" record.
    test::ZemByteExchange row('a', 0);
    EXPECT_EQ(ReadFirst(readout, row, true), FrameRead::ReadData);
    test::ZemByteExchange row2('a', 0);
    EXPECT_EQ(ReadFirst(Bytes("X,101,202,303,04050,060,1,253,0,777,12345\r"), row2, true), FrameRead::Ok);
    EXPECT_EQ(row2.Telegram()->GetCommand(), '(');
}

}  // namespace
}  // namespace zem
