/*
 * Checks both directions of the device protocols: builders that turn headers and payloads into
 * outgoing bytes, and locators that find the next frame in a receive buffer. Builder results are
 * compared with literal bytes, while locator input comes from literals or from small helpers that
 * lay out a frame independently of the builders. A locator reports whether it found a start and an
 * end, with S at the start of the content, T at the end sign and E one past the frame. A start
 * without an end means more bytes are awaited; an end without a start marks bytes that belong to
 * no frame.
 */
#include "zem/devices/comm/frames.h"

#include <gtest/gtest.h>

#include "tests/comm/comm_bytes.h"
#include "zem/base/crc32.h"
#include "zem/devices/comm/cal/cal_codec.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/cfmvela/cfmvela_codec.h"
#include "zem/devices/comm/rz58/rz58_codec.h"
#include "zem/devices/comm/sle/sle_codec.h"
#include "zem/devices/comm/slpc/slpc_codec.h"
#include "zem/devices/comm/torva/torva_codec.h"
#include "zem/devices/comm/uvo/uvo_codec.h"
#include "zem/devices/comm/zem/zem_codec.h"
#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem {
namespace {

using test::Bytes;
using test::Cat;

// The span borrows the telegram's memory, so the telegram has to outlive its use.
std::span<const uint8_t> Span(const ITelegram* t) {
    return {t->GetData(), static_cast<size_t>(t->GetLength())};
}

TEST(FrameBuilders, GoldenFrames) {
    // ZEM read request: the header's length reads 0, so no payload goes out.
    test::ZemByteExchange request('a');
    // CreatePackage has to come first, since the length is then overwritten with 0. The result is
    // 8 header bytes plus CR LF, 10 in all, although the telegram object still exists.
    request.CreatePackage('A', true);
    request.ZemHeader().Length().Set(0);
    const auto zemRequest = BuildZemFrame(Span(request.Header()), Span(request.Telegram()));
    EXPECT_EQ(zemRequest, Bytes({0x24, 0x61, 0x41, 0x30, 0x30, 0x30, 0x30, 0x0D, 0x0D, 0x0A}));

    // A write with its full header carries the 22 payload bytes.
    test::ZemByteExchange write('a');
    write.CreatePackage('A', true);
    const auto zemWrite = BuildZemFrame(Span(write.Header()), Span(write.Telegram()));
    ASSERT_EQ(zemWrite.size(), 32u);
    EXPECT_EQ(Bytes(std::string_view("$aA0022\r")),
              std::vector<uint8_t>(zemWrite.begin(), zemWrite.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(zemWrite.begin() + 8, zemWrite.begin() + 30),
              std::vector<uint8_t>(write.Telegram()->GetData(), write.Telegram()->GetData() + 22));
    EXPECT_EQ(zemWrite[30], 0x0D);
    EXPECT_EQ(zemWrite[31], 0x0A);

    // The 37 bytes are the lead, 18 header bytes, 13 bytes of fixed part and the five closing
    // bytes, which agrees with the 0037 in the header text.
    const auto torva = BuildTorvaFrame('#', Bytes("PROIT,0037,003,01,"), Bytes("00,00,00,0000"));
    EXPECT_EQ(torva, Cat(Bytes("#PROIT,0037,003,01,00,00,00,0000"), Bytes({0xFF, 0xFF, 0x0D, 0x30, 0x30})));
    EXPECT_EQ(torva.size(), 37u);

    // The sum covers the end sign too: the 32 header bytes add up to 1655, FF FF 0D adds 523, and
    // 2178 mod 256 is 130, written as 82 in hex.
    const auto rz58 = BuildRz58Frame(Bytes("#PROMC,0037,004,01,00,00,000,000"), {});
    EXPECT_EQ(rz58, Cat(Bytes("#PROMC,0037,004,01,00,00,000,000"), Bytes({0xFF, 0xFF, 0x0D, '8', '2'})));

    // STX and ETX enclose the 4 header bytes, and a 4-byte CRC follows, so an empty payload gives
    // 10 bytes.
    const auto cfm = BuildCfmVelaFrame(Bytes({0x10, '1', 0, 0}), {}, {});
    EXPECT_EQ(cfm, Bytes({0x02, 0x10, 0x31, 0x00, 0x00, 0x03, 0x54, 0x59, 0x74, 0x4D}));
    // A 2-byte fixed part makes 12 bytes.
    EXPECT_EQ(BuildCfmVelaFrame(Bytes({0x11, '1', 2, 0}), Bytes({7, 8}), {}).size(), 12u);

    EXPECT_EQ(BuildSleFrame(0x84, Bytes("RD2")), Bytes({0x84, 0x52, 0x44, 0x32, 0x0D}));
    EXPECT_EQ(BuildUvoFrame(Bytes({27, 228}), Bytes({1, 2})), Bytes({27, 228, 1, 2}));
    EXPECT_EQ(BuildSlpcFrame("<a/>"), Bytes({'<', 'a', '/', '>', 0}));
}

// The sum is reduced modulo 256 and padded to two upper-case digits: 256 + 0xE7 leaves E7.
TEST(FrameBuilders, Rz58ChecksumIsTwoHexDigits) {
    uint8_t out[2];
    WriteRz58Checksum(out, 10);
    EXPECT_EQ(test::Text(out), "0A");
    WriteRz58Checksum(out, 256 + 0xE7);
    EXPECT_EQ(test::Text(out), "E7");
}

// Takes ownership of value, which must be null or a heap object that nothing else owns.
CCalRequest Request(int command, int index, bool put, CCalValue* value) {
    CCalRequest r;
    r.Command = command;
    r.Index = index;
    r.Put = put;
    r.Value.reset(value);
    return r;
}

// Returns a raw owning pointer; in these tests it is handed to Request, which stores it in the
// request's Value.
CCalValue* Value(int type) {
    auto* v = new CCalValue;
    v->Type = type;
    return v;
}

// The first letter follows from the request: S when there is a value to send, C for a put without
// one, G otherwise. A kCalNoValue object counts as no value. The command is padded to three digits
// but not cut, so 1000 keeps all four, and reals carry eight decimals. The Radix64 case stops
// after the index, without even the CR.
TEST(CalRequestLine, OneWriterForEveryForm) {
    auto integer = [](int n) {
        CCalValue* v = Value(kCalInteger);
        v->Integer = n;
        return v;
    };
    auto real = [](double d) {
        CCalValue* v = Value(kCalReal);
        v->Real = d;
        return v;
    };
    auto text = [](int type, const char* t) {
        CCalValue* v = Value(type);
        v->Text = t;
        return v;
    };
    struct Case {
        CCalRequest request;
        const char* line;
    };
    Case cases[] = {
        {Request(12, 3, false, nullptr), "G012I3\r"},
        {Request(12, 0, false, Value(kCalNoValue)), "G012I0\r"},
        {Request(30, 0, true, nullptr), "C030I0\r"},  // mode 3: a command request
        {Request(7, 0, false, integer(5)), "S007I0=5\r"},
        {Request(21, 0, false, integer(150)), "S021I0=150\r"},
        {Request(21, 0, false, integer(-40)), "S021I0=-40\r"},
        {Request(21, 0, false, real(1.5)), "S021I0=1.50000000\r"},
        {Request(21, 0, false, real(-0.125)), "S021I0=-0.12500000\r"},
        {Request(16, 0, false, text(kCalHex, "01ff")), "S016I0=0x01ff\r"},  // bytes 01 FF as hex text
        {Request(110, 0, false, text(kCalText, "abc")), "S110I0=\"abc\"\r"},
        {Request(1000, 12, false, nullptr), "G1000I12\r"},
        {Request(155, 0, false, text(kCalRadix64, "0b")), "S155I0"},  // another type: no value, no CR
    };
    for (Case& c : cases) EXPECT_EQ(FormatCalRequest(c.request), c.line) << c.line;
}

TEST(CalRequestLine, FreeingValues) {
    CCalValue v;
    v.Type = kCalText;
    v.Text = "abc";
    v.Text2 = "d";
    v.FreeData();
    EXPECT_TRUE(v.Text.empty());
    EXPECT_TRUE(v.Text2.empty());
    // The integer would make this an S line; once the value is freed, the same request is written
    // as a G line.
    CCalRequest r = Request(1, 0, false, Value(kCalInteger));
    r.FreeValue();
    EXPECT_EQ(r.Value, nullptr);
    EXPECT_EQ(FormatCalRequest(r), "G001I0\r");
}

// ---- locators ----

struct Located {
    bool start, end;
    size_t s, t, e;
};

// Positions are compared just for the signs that are expected, so the zeros given for a missing
// start or end are not checked.
void ExpectAt(const FrameLocation& at, Located want, const char* what) {
    EXPECT_EQ(at.Start, want.start) << what;
    EXPECT_EQ(at.End, want.end) << what;
    if (want.start) {
        EXPECT_EQ(at.S, want.s) << what;
    }
    if (want.end) {  // NOLINT
        EXPECT_EQ(at.T, want.t) << what;
        EXPECT_EQ(at.E, want.e) << what;
    }
}

std::vector<uint8_t> ZemStatusFrame() {
    return Bytes(
        std::string_view("$aA0022\r"
                         "410\r0000\r0020\r025\r305\r"
                         "\r\n"));
}

// A device frame of RZ58 written out from its layout: header, payload,
// FF FF CR and the byte sum as two hex digits.
std::vector<uint8_t> Rz58DeviceFrame(char lead, const std::vector<uint8_t>& payload) {
    char header[40];
    // The length counts the whole frame: 32 header bytes, the payload, 3 bytes of end sign and 2
    // sum digits. A 10-byte payload therefore gives 0047. The string has 32 characters plus a NUL,
    // which the string_view below leaves out.
    std::snprintf(header, sizeof header, "%cRIDIZ,%04zu,004,01,00,00,000,000", lead, payload.size() + 37);
    auto frame = Cat(Bytes(std::string_view(header, 32)), payload);
    frame = Cat(frame, Bytes({0xFF, 0xFF, 0x0D}));
    // The loop runs after the end sign is appended, because FF FF CR counts towards the sum.
    unsigned sum = 0;
    for (uint8_t b : frame) sum += b;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum % 256);
    return Cat(frame, Bytes(std::string_view(hex, 2)));
}

// A CFM-Vela frame written out from its layout.
std::vector<uint8_t> CfmVelaFrame(uint8_t command, const std::vector<uint8_t>& payload) {
    // The payload length goes out low byte first, so 881 (0x0371) becomes 71 03.
    auto frame = Bytes(
        {0x02, command, '1', static_cast<int>(payload.size() & 0xFF), static_cast<int>(payload.size() >> 8)});
    frame = Cat(frame, payload);
    frame.push_back(0x03);
    // The CRC runs from STX through ETX, so it must be computed after the ETX is added; it is then
    // appended low byte first.
    const uint32_t crc = UpdateCrc32(0, frame.data(), frame.size());
    return Cat(frame, Bytes({static_cast<int>(crc & 0xFF), static_cast<int>((crc >> 8) & 0xFF),
                             static_cast<int>((crc >> 16) & 0xFF), static_cast<int>(crc >> 24)}));
}

TEST(FrameLocators, Zem) {
    const auto frame = ZemStatusFrame();
    ASSERT_EQ(frame.size(), 32u);
    const auto half = std::vector<uint8_t>(frame.begin(), frame.begin() + 16);
    ExpectAt(LocateZemFrame(Cat(frame, half), false), {true, true, 1, 30, 32}, "frame plus half a frame");
    ExpectAt(LocateZemFrame(half, false), {true, false, 1, 0, 0}, "half a frame waits");
    // Three noise bytes put the $ at 3. S points behind it at 4, and T and E move by the same
    // three bytes.
    ExpectAt(LocateZemFrame(Cat(Bytes("xy\r"), frame), false), {true, true, 4, 33, 35}, "noise before $");
    ExpectAt(LocateZemFrame(Bytes("noise\r\nmore"), false), {false, true, 0, 5, 7}, "CR LF without $");
    ExpectAt(LocateZemFrame(Bytes("noise"), false), {false, false, 0, 0, 0}, "nothing");
    // Calibration mode: an "X" before any "$" starts a line ending at CR.
    const auto line = Bytes("X,123,456\r$aA");
    // S stays on the X itself here, unlike a $ frame, where it points one past the sign. The CR is
    // at 9, so E is 10 and the following $ is left for the next search.
    ExpectAt(LocateZemFrame(line, true), {true, true, 0, 9, 10}, "calibration line");
    EXPECT_TRUE(LocateZemFrame(line, true).CalibrationLine);
    ExpectAt(LocateZemFrame(line, false), {true, false, 11, 0, 0}, "no X line outside calibration mode");
    ExpectAt(LocateZemFrame(Cat(frame, Bytes("X,1\r")), true), {true, true, 1, 30, 32}, "$ before X");
}

TEST(FrameLocators, Rz58) {
    // Samples that hold FF FF 0D no longer cut the frame.
    const auto payload = Bytes({0x00, 0x12, 0xFF, 0xFF, 0x0D, 0x41, 0xFF, 0xFF, 0x0D, 0x30});
    const auto frame = Rz58DeviceFrame('%', payload);
    ASSERT_EQ(frame.size(), 47u);
    const auto whole = LocateRz58Frame(frame);
    ExpectAt(whole, {true, true, 0, 42, 47}, "samples holding the end sign");
    EXPECT_FALSE(whole.DeviceInitiated);
    EXPECT_TRUE(LocateRz58Frame(Rz58DeviceFrame('#', {})).DeviceInitiated);

    // An end sign whose checksum has not arrived: nothing ends yet.
    const auto cut = std::vector<uint8_t>(frame.begin(), frame.end() - 2);
    ExpectAt(LocateRz58Frame(cut), {true, false, 0, 0, 0}, "frame without its sum");
    ExpectAt(LocateRz58Frame(Bytes({'a', 0xFF, 0xFF, 0x0D, '8'})), {false, false, 0, 0, 0},
             "end sign without sum");
    // Without a lead, the end sign at 1 counts once both sum digits are there; E is 6, which
    // leaves the b in the buffer.
    ExpectAt(LocateRz58Frame(Bytes({'a', 0xFF, 0xFF, 0x0D, '8', '2', 'b'})), {false, true, 0, 1, 6},
             "end without start");
    ExpectAt(LocateRz58Frame(Bytes("%RIDIZ,0037,00")), {true, false, 0, 0, 0}, "header not yet in");

    // A lead whose length does not lead to an end sign is dropped, and the
    // search goes on to the next lead.
    auto bad = Bytes("%RIDIZ,0040,004,01,00,00,000,000ABCDEFGH");
    const auto next = Rz58DeviceFrame('#', {});
    ExpectAt(LocateRz58Frame(Cat(bad, next)), {true, true, 40, 72, 77}, "dropped lead, next frame");
    // T and E of 1 cover just the rejected lead, not the bytes behind it.
    ExpectAt(LocateRz58Frame(bad), {false, true, 0, 1, 1}, "dropped lead only");
    ExpectAt(LocateRz58Frame(Bytes("#RIDIZ,0012,004,01,00,00,000,000")), {false, true, 0, 1, 1},
             "length below 37");

    // A claimed end not yet arrived: kept while nothing complete follows,
    // dropped once a complete frame with a matching sum starts behind it.
    const auto claims = Bytes("%RIDIZ,0900,004,01,00,00,000,000");
    ExpectAt(LocateRz58Frame(Cat(claims, next)), {true, true, 32, 64, 69},
             "complete frame behind a long claim");
    ExpectAt(LocateRz58Frame(Cat(claims, std::vector<uint8_t>(next.begin(), next.end() - 1))),
             {true, false, 0, 0, 0}, "incomplete frame behind a long claim");
    auto spoilt = next;
    // Flipping the lowest bit turns the last sum digit from 3 into 2, so the frame stays complete
    // but its sum no longer matches.
    spoilt.back() ^= 1;
    ExpectAt(LocateRz58Frame(Cat(claims, spoilt)), {true, false, 0, 0, 0},
             "frame with a wrong sum behind a long claim");
    // Longer than the operation data frame: dropped at once.
    ExpectAt(LocateRz58Frame(Bytes("%RIDIZ,1441,027,01,00,00,000,000")), {false, true, 0, 1, 1},
             "above 1440");
    ExpectAt(LocateRz58Frame(Bytes("%RIDIZ,1440,027,01,00,00,000,000")), {true, false, 0, 0, 0},
             "1440 waits");
}

TEST(FrameLocators, CfmVela) {
    const auto status = Bytes({0x02, 0x90, 0x31, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00,
                               0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x03, 0x34, 0x4C, 0x5B, 0x4E});
    // Ties the CfmVelaFrame helper to the literal frame, CRC included, before the other cases
    // build on it. The length 0x0C marks bytes 5 to 16 as payload, and the first of them has the
    // value of an ETX.
    EXPECT_EQ(status, CfmVelaFrame(0x90, std::vector<uint8_t>(status.begin() + 5, status.begin() + 17)));
    ExpectAt(LocateCfmVelaFrame(status), {true, true, 1, 17, 22}, "mode byte 03 in the payload");

    // Two buffered frames are found one by one, not as one.
    const auto first = CfmVelaFrame(0x91, {});
    const auto second = CfmVelaFrame(0x90, Bytes({3, 3, 3, 3}));
    const auto both = Cat(first, second);
    const auto at = LocateCfmVelaFrame(both);
    ExpectAt(at, {true, true, 1, 5, 10}, "first of two");
    // Positions count from the start of the span passed in, so the second frame again has S at 1,
    // with its ETX at 9 behind four payload bytes.
    ExpectAt(LocateCfmVelaFrame(std::span(both).subspan(at.E)), {true, true, 1, 9, 14}, "second of two");

    // The eight bytes already hold payload bytes equal to ETX, yet the length puts the real one at
    // 9, so the search waits.
    ExpectAt(LocateCfmVelaFrame(std::span(second).first(8)), {true, false, 1, 0, 0}, "incomplete");
    ExpectAt(LocateCfmVelaFrame(Bytes({0x02, 0x90, 0x31})), {true, false, 1, 0, 0}, "header not yet in");
    // A length above the largest telegram's rejects that STX.
    ExpectAt(LocateCfmVelaFrame(Cat(Bytes({0x02, 0x90, 0x31, 0xFF, 0xFF}), first)), {true, true, 6, 10, 15},
             "too long, then a frame");
    ExpectAt(LocateCfmVelaFrame(Bytes({0x02, 0x90, 0x31, 0xFF, 0xFF, 0x00})), {false, true, 0, 1, 1},
             "too long");
    // No ETX where the length puts it: that STX is no start either.
    ExpectAt(LocateCfmVelaFrame(Bytes({0x02, 0x91, 0x31, 0x00, 0x00, 0x07, 1, 4, 5, 6, 7})),
             {false, true, 0, 1, 1}, "ETX missing");

    // A claimed end not yet arrived gives way to a complete frame behind it
    // only when that frame's CRC matches; above 881 payload bytes at once.
    const auto claims = Bytes({0x02, 0x90, 0x31, 0x71, 0x03});  // 881
    ExpectAt(LocateCfmVelaFrame(claims), {true, false, 1, 0, 0}, "881 waits");
    ExpectAt(LocateCfmVelaFrame(Cat(claims, first)), {true, true, 6, 10, 15},
             "complete frame behind a long claim");
    auto spoilt = first;
    spoilt.back() ^= 1;
    ExpectAt(LocateCfmVelaFrame(Cat(claims, spoilt)), {true, false, 1, 0, 0},
             "frame with a wrong CRC behind a claim");
    ExpectAt(LocateCfmVelaFrame(Bytes({0x02, 0x90, 0x31, 0x72, 0x03})), {false, true, 0, 1, 1}, "above 881");
}

TEST(FrameLocators, SingleSignFamilies) {
    // The two characters before the lead put S at 3; the end sign begins at 21 and the two
    // characters after it take E to 26.
    ExpectAt(LocateTorvaFrame(Cat(Bytes("ab%CFMIT,0024,004,01,"), Bytes({0xFF, 0xFF, 0x0D, '0', '0'}))),
             {true, true, 3, 21, 26}, "TORVA");
    ExpectAt(LocateTorvaFrame(Bytes("#CFMIT,00")), {true, false, 1, 0, 0}, "TORVA waiting");
    ExpectAt(LocateUvoFrame(Bytes({9, 0x02, 27, 228, 1, 0x03, 5})), {true, true, 2, 5, 6}, "UVO");
    // This reply has no STX, so just the end is reported: ETX at 3 and E at 4.
    ExpectAt(LocateUvoFrame(Bytes({27, 228, 1, 0x03})), {false, true, 0, 3, 4}, "UVO reply without STX");
    ExpectAt(LocateSleFrame(Bytes({'x', 0x84, 'l', '1', 0x0D}), 0x84), {true, true, 2, 4, 5}, "SLE");
    ExpectAt(LocateCalLine(Bytes("xP021I0=150\r")), {true, true, 2, 11, 12}, "CAL");
    ExpectAt(LocateSlpcText(Bytes({'<', 'd', '>', 0})), {true, true, 1, 3, 4}, "SLPC");
    // A message start whose end was lost gives way to the next message.
    const auto lost = Bytes("<data><press nr=\"7\">PC</press><curve><values count=\"3\">1,2");
    const auto message = Cat(Bytes("<pressinfo><version>V1</version></pressinfo>"), Bytes({0}));
    ExpectAt(LocateSlpcText(Cat(lost, message)),
             {true, true, lost.size() + 1, lost.size() + message.size() - 1, lost.size() + message.size()},
             "SLPC after a lost end");
    // The 16 bytes of closing tags are not taken as a start although they begin with <. The
    // message starts at 16, which gives S 17, and its NUL is at 30.
    ExpectAt(LocateSlpcText(Cat(Bytes("</values></data>"), Cat(Bytes("<data>x</data>"), Bytes({0})))),
             {true, true, 17, 30, 31}, "SLPC after the rest of a dropped text");
    EXPECT_EQ(LocateSleFrame(Bytes({0x84, 'l', 0x0D}), 0x84).E, 3u);
}

}  // namespace
}  // namespace zem
