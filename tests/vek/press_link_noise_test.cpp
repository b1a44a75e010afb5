// Random bytes on the line mixed with valid press messages and damaged replies.
#include <gtest/gtest.h>

#include <random>

#include "tests/vek/press_link_fixture.h"

namespace vek {
namespace {

using vexo::test::Bytes;
using vexo::test::PressFault;

class PressLinkNoiseTest : public PressLinkTest {
protected:
    // Lets the listener drop a half-read header or body: their limits run
    // out. The listener looks at the clock between real poll steps, so the
    // time is moved on more than once to reach it even on a busy machine.
    void Resync() {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the bytes are read
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < 14; ++i) {
                clock.AdvanceMs(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Moves the clock until the exchange has ended.
    std::string Drive(Pending& exchange) {
        for (int i = 0;
             i < 400 && exchange.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
            clock.AdvanceMs(20);
        return exchange.get();
    }
};

TEST_F(PressLinkNoiseTest, RandomBytesMixedWithPressMessages) {
    std::mt19937 rng(53);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<uint8_t> messageCodes = {96, 97, 98, 99, 100, 101, 254};
    for (int c = 128; c <= 158; ++c) messageCodes.push_back(static_cast<uint8_t>(c));

    ASSERT_NO_THROW(vek.open());
    press.Answer(VEK_CMD_GET_PAR, 0, {{0, 0}});
    Bytes first(2);
    vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", first, {0});  // every later dispatch knows N = 2

    size_t messages = 0;
    for (int round = 0; round < 60; ++round) {
        // Noise: bytes with bit 6 set, so no two of them form a valid
        // telegram header; among them stale and current ACK, SYN_ERROR and
        // FC_RESET codes, bad checksums and unknown codes.
        Bytes noise(static_cast<size_t>(pick(1, 12)));
        for (auto& b : noise) b = static_cast<uint8_t>(pick(0, 255) | 0x40);
        press.SendRaw(noise);
        Resync();

        const uint8_t code =
            messageCodes[static_cast<size_t>(pick(0, static_cast<int>(messageCodes.size()) - 1))];
        press.SendMessage(code, pick(0, 3) == 0);
        ++messages;
        ASSERT_TRUE(press.WaitForAcks(messages)) << "round " << round;

        if (round % 3 == 0) {
            const uint8_t index = static_cast<uint8_t>(1 + round);
            const Bytes data = {static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255))};
            press.Answer(VEK_CMD_GET_PAR, index, {data});
            switch (pick(0, 3)) {
                case 1:
                    press.QueueFault({.corrupt = true});
                    break;
                case 2:
                    press.QueueFault({.stale = true});
                    break;
                case 3:
                    press.QueueFault({.cutTo = pick(1, 3)});
                    break;
                default:
                    break;
            }
            Bytes reply(2);
            auto exchange = Async([&] { vek.sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply, {index}); });
            EXPECT_EQ(Drive(exchange), "") << "round " << round;
            EXPECT_EQ(reply, data) << "round " << round;
            Resync();
        }
    }
    EXPECT_EQ(press.Acks().size(), messages);  // every valid message once, nothing else
    EXPECT_EQ(press.BadAcks(), 0);
}

}  // namespace
}  // namespace vek
