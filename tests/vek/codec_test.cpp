// Bytes on the press line: checksum, toggle bits, names and value packing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vekstation/vek/DataConverter.h"
#include "vekstation/vek/Vek.h"

namespace vek {
namespace {

using Bytes = TDynamicByteArray;

// A reply as the press sends it, written out by hand: FD, toggle | checksum, data.
Bytes Reply(int toggle, const Bytes& data) {
    // The sum starts at 253 because the checksum covers the command byte FD as well as the data.
    unsigned sum = 253;
    for (uint8_t b : data) sum += b;
    // With no data, 253 % 128 is 125, so the checksum is 127 - 125 = 2, and toggle 1 in bit 7
    // makes it 0x82.
    Bytes t = {253, static_cast<uint8_t>(toggle << 7 | (127 - sum % 128))};
    for (uint8_t b : data) t.push_back(b);
    return t;
}

// What the listener does with a reply it accepts: check, then flip the send toggle.
void Accept(TVekFlowControl& flow, const Bytes& reply) {
    // Both checks throw, so a refused reply never reaches the flip and the send toggle stays as it
    // was.
    flow.check(reply[0], reply[1]);
    TVekCheckSum::check(reply, nullptr);
    flow.toggleSend();
}

TEST(VekCodec, CommandSequenceAfterTheFlowControlReset) {
    TVekFlowControl flow;
    EXPECT_EQ(BuildTelegram(VEK_CMD_FC_RESET, {}, flow), (Bytes{0xFE, 0x81}));
    EXPECT_EQ(Reply(1, {}), (Bytes{0xFD, 0x82}));
    Accept(flow, {0xFD, 0x82});

    // Accepting the reset's reply flipped the toggle from 1 to 0, so INIT goes out with bit 7
    // clear: 127 - 3 = 0x7C.
    EXPECT_EQ(BuildTelegram(VEK_CMD_INIT, {}, flow), (Bytes{0x03, 0x7C}));
    Accept(flow, {0xFD, 0x02});

    // Toggle 1 again: 127 - 60 is 0x43, and bit 7 makes it 0xC3.
    EXPECT_EQ(BuildTelegram(VEK_CMD_GET_ID, {}, flow), (Bytes{0x3C, 0xC3}));
    const Bytes id = {'x', 'x', 'R', '5', '1', 'A', 'x', 'x', 'x', 'x'};
    const Bytes reply = Reply(1, id);
    ASSERT_EQ(reply.size(), 12u);
    EXPECT_NO_THROW(Accept(flow, reply));

    // Data counts in the checksum: 51 + 20 = 71 and 127 - 71 = 0x38. After the flip only bit 7
    // differs, giving 0xB8.
    EXPECT_EQ(BuildTelegram(VEK_CMD_GET_PAR, {20}, flow), (Bytes{0x33, 0x38, 0x14}));
    flow.toggleSend();
    EXPECT_EQ(BuildTelegram(VEK_CMD_GET_PAR, {20}, flow), (Bytes{0x33, 0xB8, 0x14}));
}

TEST(VekCodec, ResetAlwaysTravelsWithToggleOne) {
    TVekFlowControl flow;
    // Two flips bring the toggle back to 0, so the 1 below comes from building the reset, which
    // also stores it in the flow.
    flow.toggleSend();
    flow.toggleSend();
    EXPECT_EQ(BuildTelegram(VEK_CMD_FC_RESET, {}, flow), (Bytes{0xFE, 0x81}));
    EXPECT_EQ(flow.sendToggle(), 1);
}

TEST(VekCodec, ReplyWithTheWrongToggleIsStaleEvenWithAGoodChecksum) {
    TVekFlowControl flow;  // send toggle 0
    EXPECT_THROW(flow.check(0xFD, 0x82), EVekFlowCtrlAck);
    // 0xFC is held to the same toggle rule as FD. Its checksum is good too: 252 % 128 is 124,
    // which leaves 3.
    EXPECT_THROW(flow.check(0xFC, 0x83), EVekFlowCtrlAck);
    EXPECT_NO_THROW(flow.check(0xFD, 0x02));
    EXPECT_EQ(flow.sendToggle(), 0);  // a check alone flips nothing
}

TEST(VekCodec, PressMessagesAndTheirAcknowledgements) {
    TVekFlowControl flow;
    // The first message is taken whatever its bit.
    EXPECT_NO_THROW(flow.check(0x80, 0x7F));
    EXPECT_EQ(BuildTelegram(VEK_CMD_ACK, {}, flow), (Bytes{0xFD, 0x02}));
    // The flip comes after the ACK is built, because the ACK carries the bit of the message just
    // taken.
    flow.toggleReceive();
    // The same READY again: a repetition, acknowledged as before.
    EXPECT_THROW(flow.check(0x80, 0x7F), EVekFlowCtrlMsg);
    // The failed check leaves the flow so that this ACK repeats bit 0. The second flip then makes
    // it expect bit 1 again.
    EXPECT_EQ(BuildTelegram(VEK_CMD_ACK, {}, flow), (Bytes{0xFD, 0x02}));
    flow.toggleReceive();
    // A new READY carries the other bit.
    EXPECT_NO_THROW(flow.check(0x80, 0xFF));
    EXPECT_EQ(BuildTelegram(VEK_CMD_ACK, {}, flow), (Bytes{0xFD, 0x82}));
    flow.toggleReceive();

    // A reset from the press: acknowledged with toggle 1, then new messages carry 0.
    for (uint8_t control : {0x01, 0x81}) {
        // The reset is taken with either toggle bit, whatever bit the flow expected next.
        EXPECT_NO_THROW(flow.check(0xFE, control));
        EXPECT_TRUE(flow.receiveSynchronised());
        EXPECT_EQ(BuildTelegram(VEK_CMD_ACK, {}, flow), (Bytes{0xFD, 0x82}));
        flow.toggleReceive();
        EXPECT_NO_THROW(flow.check(0x80, 0x7F));
        flow.toggleReceive();
    }
}

TEST(VekCodec, ChecksumMismatchIsTracedAndRaised) {
    TTrace trace;
    // The low seven bits of the sum over the whole telegram must be 127: 0x80 + 0x7F is 255, and
    // 255 % 128 is 127.
    EXPECT_NO_THROW(TVekCheckSum::check({0x80, 0x7F}, &trace));
    EXPECT_NO_THROW(TVekCheckSum::check({0x80, 0xFF}, &trace));  // the toggle bit is not checked
    EXPECT_THROW(TVekCheckSum::check({0x80, 0x7E}, &trace), EVekCheckSum);
    Bytes reply = Reply(0, {1, 2, 3});
    // The data byte 2 becomes 0x12. The sum moves by 16, which is no multiple of 128, so the
    // checksum cannot match.
    reply[3] ^= 0x10;
    EXPECT_THROW(TVekCheckSum::check(reply, &trace), EVekCheckSum);
    // One line for each of the two failures; the good telegrams leave no trace.
    ASSERT_EQ(trace.Count(), 2);
    EXPECT_NE(trace.GetLine(0).find(", [Vek FlowControl] Error"), std::string::npos);
    // Carries out of bit 7 do not matter.
    EXPECT_EQ(TVekCheckSum::calculate({0xFF, 0, 0xFF, 0xFF}), 127 - (0xFF * 3) % 128);
}

TEST(VekCodec, CommandNames) {
    const auto& names = VekCommandNames();
    EXPECT_EQ(names[0], "CMD-0");
    EXPECT_EQ(names[30], "CMD-30");
    EXPECT_EQ(names[99], "CMD-99");
    EXPECT_EQ(names[255], "CMD-255");
    EXPECT_EQ(names[60], "GET_ID");
    EXPECT_EQ(names[252], "SYN_ERROR");
    EXPECT_EQ(names[158], "INPUT_16_EVENT");
}

TEST(VekCodec, StartCommands) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        const bool start = code == 1 || (code >= 9 && code <= 18) || code == 23 || code == 29;
        EXPECT_EQ(IsStartCommand(static_cast<uint8_t>(code)), start) << code;
    }
}

TEST(VekCodec, ExceptionTexts) {
    EXPECT_STREQ(EVekWaitTimeout(600).what(), "[TVekTelegram.waitForReceivedData] timeout (600ms)");
    EXPECT_STREQ(EVekErrorWaitTimeout().what(), "[TVekAsynchFlag.waitForReadyFlag]");
    EXPECT_STREQ(EVekErrorCommandNotImplemented().what(),
                 "[TVekTransceiver.sendReceive] command not implemented! (SYN_ERROR)");
    EXPECT_STREQ(EVekErrorNoCommunication().what(), "vek: No Communication");
}

TEST(DataConverter, Readers) {
    struct Case {
        Bytes bytes;
        float single;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x01}, 0.0f},  // subnormal
        {{0x80, 0x00, 0x00, 0x00}, 0.0f},
        {{0x3F, 0x80, 0x00, 0x00}, 1.0f},
        {{0xC0, 0x00, 0x00, 0x00}, -2.0f},
        {{0x41, 0x20, 0x00, 0x00}, 10.0f},
        {{0x7F, 0x7F, 0xFF, 0xFF}, std::numeric_limits<float>::max()},
    };
    // Bytes are read high byte first: 0x41200000 has exponent 3 and mantissa 1.25, so 10. The
    // subnormal must come out as zero. Negative zero compares equal to 0.0f, so its sign is not
    // tested.
    for (const Case& c : cases) EXPECT_EQ(BytesToSingle(c.bytes), c.single);
    EXPECT_EQ(BytesToSingle(Bytes{0x7F, 0x80, 0x00, 0x00}), std::numeric_limits<float>::infinity());
    EXPECT_EQ(BytesToSingle(Bytes{0xFF, 0x80, 0x00, 0x00}), -std::numeric_limits<float>::infinity());
    // NaN is unequal even to itself, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(BytesToSingle(Bytes{0x7F, 0xC0, 0x00, 0x00})));

    EXPECT_EQ(BytesToWord(Bytes{0xFF, 0xFE}), 0xFFFE);
    EXPECT_EQ(static_cast<int16_t>(BytesToWord(Bytes{0xFF, 0xFE})), -2);
    EXPECT_EQ(BytesToLongWord(Bytes{0x12, 0x34, 0x56, 0x78}), 0x12345678u);
    EXPECT_EQ(BytesToWord(Bytes{9, 0x01, 0x02}, 1), 0x0102);
    EXPECT_EQ(BytesToString(Bytes{'R', '5', '1', 'A'}, 3), "R51");
    EXPECT_THROW(BytesToWord(Bytes{1}), std::out_of_range);
    // Offset 1 leaves three of the four bytes a long word needs, and the reader throws instead of
    // reading past the end.
    EXPECT_THROW(BytesToLongWord(Bytes{1, 2, 3, 4}, 1), std::out_of_range);
}

TEST(DataConverter, WritersRoundTrip) {
    Bytes out;
    AppendWord(out, 0xABCD);
    AppendLongWord(out, 0x01020304);
    AppendSingle(out, -2.0f);
    EXPECT_EQ(out, (Bytes{0xAB, 0xCD, 1, 2, 3, 4, 0xC0, 0, 0, 0}));
    // The writers append without clearing: two bytes of word and four of long word put the single
    // at offset 6.
    EXPECT_EQ(BytesToSingle(out, 6), -2.0f);
}

}  // namespace
}  // namespace vek
