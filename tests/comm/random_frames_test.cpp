// Bounded random input (fixed seed) through every locator and the ZEM frame
// reader: located positions stay inside the buffer and nothing outside it is
// read (the sanitizer build checks the reads).
#include <gtest/gtest.h>

#include <random>

#include "tests/comm/comm_bytes.h"
#include "zem/devices/comm/cal/cal_codec.h"
#include "zem/devices/comm/cfmvela/cfmvela_codec.h"
#include "zem/devices/comm/device_kinds.h"
#include "zem/devices/comm/rz58/rz58_codec.h"
#include "zem/devices/comm/sle/sle_codec.h"
#include "zem/devices/comm/slpc/slpc_codec.h"
#include "zem/devices/comm/torva/torva_codec.h"
#include "zem/devices/comm/uvo/uvo_codec.h"
#include "zem/devices/comm/zem/zem_codec.h"
#include "zem/devices/comm/zem/zem_frame_reader.h"

namespace zem {
namespace {

// Bytes that matter to some family, mixed with any byte.
constexpr uint8_t kSigns[] = {'$', 'X', 13,  10,  '%', '#', 'R', 'I', 'D', 'Z', 0xFF, '0',  '3', '7',
                              2,   3,   'S', 'P', '<', 0,   'a', 'A', 'C', 'V', ',',  0x84, '}', '('};

// The length is drawn from 0 to maxLength inclusive, so empty buffers occur too. Each byte comes
// from kSigns three times out of four and from the full range 0 to 255 otherwise, because uniform
// bytes alone would seldom form a frame's marks.
std::vector<uint8_t> RandomBuffer(std::mt19937& rng, size_t maxLength) {
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<size_t> sign(0, sizeof kSigns - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::vector<uint8_t> out(length(rng));
    for (uint8_t& b : out) b = pick(rng) ? kSigns[sign(rng)] : static_cast<uint8_t>(any(rng));
    // Now and then a plausible header, so that the length rules are reached.
    if (out.size() > 40 && pick(rng) == 0) {
        // The two RIDIZ heads carry a decimal length at offset 7, where CheckInside reads it. The
        // bytes behind a head stay random. A 41-byte frame fits only from size 61 on: it then
        // starts at 61 / 3 = 20 and ends at 61.
        static const char* kHeads[] = {"%RIDIZ,0041,", "#RIDIZ,0037,",       "$aA0022\r",
                                       "$aC0800\r",    "$aV0004\r213\r\r\n", "X,101,202,303,04050,060,\r"};
        const char* head = kHeads[sign(rng) % 6];
        const size_t at = out.size() / 3;
        // In the smallest buffer that gets here, 41 bytes, the head starts at 13 and the longest
        // one, 25 bytes, ends at 38. strlen leaves out the terminating zero.
        std::memcpy(out.data() + at, head, std::strlen(head));
    }
    // Plants a binary head: byte 2, then a length with its low byte at offset 3 and its high byte
    // at offset 4. Keeping the length below 32 lets the frame end inside many of the buffers. From
    // 13 bytes on, at + 4 is a valid index (3 + 4 = 7).
    if (out.size() > 12 && pick(rng) == 0) {
        const size_t at = out.size() / 4;
        out[at] = 2;
        out[at + 3] = static_cast<uint8_t>(any(rng) % 32);
        out[at + 4] = 0;
    }
    return out;
}

// The family's locator; the SLE's with the address 0x84.
FrameLocation LocateAs(DeviceFamily family, std::span<const uint8_t> buffer, bool calibration) {
    // Only the Zem locator takes the calibration flag; the others ignore it.
    switch (family) {
        case DeviceFamily::Zem:
            return LocateZemFrame(buffer, calibration);
        case DeviceFamily::Torva:
            return LocateTorvaFrame(buffer);
        case DeviceFamily::Rz58:
            return LocateRz58Frame(buffer);
        case DeviceFamily::CfmVela:
            return LocateCfmVelaFrame(buffer);
        case DeviceFamily::Uvo:
            return LocateUvoFrame(buffer);
        case DeviceFamily::Sle:
            return LocateSleFrame(buffer, 0x84);
        case DeviceFamily::Cal:
            return LocateCalLine(buffer);
        case DeviceFamily::Slpc:
            return LocateSlpcText(buffer);
        default:
            return {};
    }
}

// Returns void because the ASSERT macros leave the function with a plain return.
void CheckInside(const FrameLocation& at, const std::vector<uint8_t>& buffer, DeviceFamily family) {
    const size_t size = buffer.size();
    // The start and the end are checked separately, since a location may have only one of them.
    if (at.Start) {
        ASSERT_LT(at.Lead, size);
        ASSERT_LE(at.S, size);
    }
    if (at.End) {
        ASSERT_LE(at.E, size);
        ASSERT_GE(at.E, 1u);
        ASSERT_LE(at.T, at.E);
    }
    if (!at.Start || !at.End) return;
    ASSERT_LE(at.Lead, at.T);
    ASSERT_GT(at.E, at.Lead);
    // The length-framed families end exactly where their length says.
    if (family == DeviceFamily::Rz58) {
        // For "%RIDIZ,0041," the four digits at offset 7 give 41, which must be the whole distance
        // from Lead to E.
        ASSERT_EQ(at.E - at.Lead, static_cast<size_t>(ReadDecimal(buffer.data() + at.Lead + 7, 4)));
        ASSERT_EQ(buffer[at.T], 0xFF);
    }
    if (family == DeviceFamily::CfmVela) {
        // The length counts 10 bytes less than the frame: low byte 5 and high byte 0 make 15
        // bytes.
        ASSERT_EQ(at.E - at.Lead, 10u + buffer[at.Lead + 3] + 256u * buffer[at.Lead + 4]);
        ASSERT_EQ(buffer[at.T], 3);
    }
}

TEST(RandomFrames, LocatorsStayInsideTheBuffer) {
    std::mt19937 rng(15);
    const DeviceFamily families[] = {DeviceFamily::Zem,     DeviceFamily::Torva, DeviceFamily::Rz58,
                                     DeviceFamily::CfmVela, DeviceFamily::Uvo,   DeviceFamily::Sle,
                                     DeviceFamily::Cal,     DeviceFamily::Slpc};
    for (int round = 0; round < 20000; ++round) {
        // Every 50th round allows nearly a full receive buffer; the rest stay short to keep the
        // test quick.
        const auto buffer = RandomBuffer(rng, round % 50 == 0 ? kRxBufferSize - 1 : 300);
        for (DeviceFamily family : families) {
            for (bool calibration : {false, true}) {
                if (calibration && family != DeviceFamily::Zem) continue;
                const FrameLocation at = LocateAs(family, buffer, calibration);
                // A failed ASSERT ends only CheckInside, so this wrapper is needed to stop the
                // test at the first bad location.
                ASSERT_NO_FATAL_FAILURE(CheckInside(at, buffer, family));
            }
        }
    }
}

TEST(RandomFrames, ZemReaderReadsOnlyTheBuffer) {
    std::mt19937 rng(1015);
    int read = 0;
    for (int round = 0; round < 50000; ++round) {
        const auto buffer = RandomBuffer(rng, 400);
        for (bool calibration : {false, true}) {
            const FrameLocation at = LocateZemFrame(buffer, calibration);
            if (!at.Start || !at.End) continue;
            // A new exchange for each frame keeps one read from affecting the next.
            test::ZemByteExchange exchange('a', round % 6);
            const FrameRead result = ReadZemFrame(buffer, at, exchange);
            if (result == FrameRead::Ok) {
                ++read;
                ASSERT_NE(exchange.Telegram(), nullptr);
                ASSERT_LE(exchange.ZemHeader().Length().Get(), exchange.Telegram()->GetLength());
            }
        }
    }
    // Without a single accepted frame the assertions in the loop would never have run.
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace zem
