/*
 * Checks how Torva and Rz58 telegrams are laid out as bytes and which telegram class a header
 * leads to. The helpers write a command as three decimal digits into an exchange's header and then
 * call RecreatePackage, which picks the telegram from that header, so the order matters. With true
 * it prepares a request, whose frame is compared with fixed bytes; with false it treats the header
 * as received, and the tests look at the dynamic type, length or dynamic part. The exchanges are
 * local to a helper or test, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <typeinfo>

#include "zem/devices/comm/be_bytes.h"
#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/frames.h"
#include "zem/devices/comm/rz58/rz58_codec.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/comm/torva/torva_codec.h"
#include "zem/devices/comm/torva/torva_telegrams.h"

namespace zem {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A missing telegram becomes an empty span. Otherwise the span only borrows the bytes, so the
// exchange that owns the telegram has to stay alive while the frame is built.
std::span<const uint8_t> BytesOf(ITelegram* t) {
    return t ? std::span<const uint8_t>(t->GetData(), static_cast<size_t>(t->GetLength()))
             : std::span<const uint8_t>();
}

// The two processing hooks are empty, so a test runs only the byte side of the base class, and
// payload fields keep their constructor defaults.
struct TorvaBytes final : TorvaPackagesBase {
    using TorvaPackagesBase::TorvaPackagesBase;
    void FillRequest() override {}
    void ProcessReceived() override {}
};
struct Rz58Bytes final : Rz58PackagesBase {
    using Rz58PackagesBase::Rz58PackagesBase;
    void FillRequest() override {}
    void ProcessReceived() override {}
};

// A request of the command built as the link builds it.
Bytes TorvaRequest(int32_t command, std::string machine = "1") {
    TorvaBytes exchange(0, '#', machine);
    // The Torva header leaves out the lead character, which BuildTorvaFrame gets separately. The
    // command therefore sits at 11 here and at 12 in the finished frame.
    WriteDecimal(exchange.Header()->GetData() + 11, 3, command);
    EXPECT_TRUE(exchange.RecreatePackage(true));
    return BuildTorvaFrame('#', BytesOf(exchange.Header()), BytesOf(exchange.Telegram()));
}
Bytes Rz58Request(int32_t command, std::string machine = "1") {
    Rz58Bytes exchange(true, false, machine);
    WriteDecimal(exchange.Header()->GetData() + 12, 3, command);
    EXPECT_TRUE(exchange.RecreatePackage(true));
    // A header reports a marker of its own and not the command just written: -1 for the sending
    // header, -2 for the receiving one checked further down.
    EXPECT_EQ(exchange.Header()->GetCommand(), -1);
    return BuildRz58Frame(BytesOf(exchange.Header()), BytesOf(exchange.Telegram()));
}

TEST(TorvaTelegrams, GoldenRequestFrames) {
    // The 37 bytes are the lead, 18 header bytes, 13 payload bytes, three end bytes and two
    // closing characters. Machine "1" is padded to 01.
    const Bytes end = Cat(Of("#PROIT,0037,003,01,00,00,00,0000"), {0xFF, 0xFF, 0x0D, '0', '0'});
    EXPECT_EQ(TorvaRequest(3), end);
    EXPECT_EQ(TorvaRequest(3).size(), 37u);
    // A longer "MachineID" keeps its last two characters.
    const Bytes longId = TorvaRequest(4, "123");
    EXPECT_EQ(Bytes(longId.begin() + 16, longId.begin() + 19), Of("23,"));
    const Bytes system = TorvaRequest(8);
    // The length field counts the whole frame, so 97 less the fixed 24 leaves a payload of 73
    // bytes.
    EXPECT_EQ(Bytes(system.begin() + 7, system.begin() + 11), Of("0097"));
    EXPECT_EQ(system.size(), 97u);
    uint8_t f[4];
    WriteBe32f(f, 1.0f);
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{0x3F, 0x80, 0x00, 0x00}));
    EXPECT_FLOAT_EQ(ReadBe32f(f), 1.0f);
    const uint8_t word[2] = {0xFE, 0xD4};
    // The word is signed: 0xFED4 is 65236, and less 65536 that gives -300.
    EXPECT_EQ(ReadBe16(word), -300);
}

TEST(Rz58Telegrams, GoldenRequestFrames) {
    // Command 4 has no payload, so the frame is just the 32 header bytes, three end bytes and two
    // closing characters. The 140 bytes of command 29 below therefore carry 103 of payload.
    EXPECT_EQ(Rz58Request(4), Cat(Of("#PROMC,0037,004,01,00,00,000,000"), Cat({0xFF, 0xFF, 0x0D}, Of("82"))));
    const Bytes system = Rz58Request(29);
    EXPECT_EQ(Bytes(system.begin() + 7, system.begin() + 11), Of("0140"));
    EXPECT_EQ(system.size(), 140u);
    Rz58Bytes receiving(false, false, "1");
    EXPECT_EQ(receiving.Header()->GetCommand(), -2);
    EXPECT_EQ(std::memcmp(receiving.Header()->GetData() + 1, "RIDIZ", 5), 0);
}

// The class a received header gets, by lead, command and frame length.
const std::type_info* TorvaClass(uint8_t lead, int32_t command, int32_t frameLength) {
    TorvaBytes exchange(frameLength, lead, "");
    WriteDecimal(exchange.Header()->GetData() + 11, 3, command);
    if (!exchange.RecreatePackage(false)) return nullptr;
    // The exchange dies on return, but a type_info object lives until the program ends, so the
    // pointer stays valid.
    return &typeid(*exchange.Telegram());
}

TEST(TorvaTelegrams, ClassChoiceByLeadCommandAndFrameLength) {
    struct Case {
        uint8_t lead;
        int32_t command, frameLength;
        const std::type_info* type;
        int32_t length;
    };
    // The frame length less 24 is the payload: 39 gives 15 and 150 gives 126. For '%' a length
    // between two classes, such as 38, gets none. The lead counts as well: command 5 at 39 is a
    // response under '%' and a request under '#'.
    const Case cases[] = {
        {'%', 5, 37, &typeid(ResponseSetStatus_TORVAPack), 13},
        {'%', 5, 39, &typeid(ResponseSetStatus2_TORVAPack), 15},
        {'%', 5, 38, nullptr, 0},
        {'%', 7, 100, &typeid(ResponseGetSystem_TORVAPack), 76},
        {'%', 7, 150, &typeid(ResponseGetSystem2_TORVAPack), 126},
        {'%', 7, 99, nullptr, 0},
        {'%', 4, 39, &typeid(ResponseGetStatus_TORVAPack), 15},
        {'%', 6, 465, nullptr, 0},
        {'#', 5, 39, &typeid(SetStatus_TORVAPack), 15},
        {'#', 4, 37, &typeid(GetStatus_TORVAPack), 13},
        {'#', 9, 37, nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::type_info* type = TorvaClass(c.lead, c.command, c.frameLength);
        // Whether a class was found must agree first, because the next line dereferences both
        // pointers.
        ASSERT_EQ(type != nullptr, c.type != nullptr) << c.lead << c.command << " " << c.frameLength;
        if (c.type) EXPECT_EQ(*type, *c.type) << c.command << " " << c.frameLength;
    }
}

TEST(TorvaTelegrams, DataTelegramsSizeTheirDynamicPartFromTheHeader) {
    TorvaBytes exchange(0, '#', "");
    // The fixed share is 441 payload bytes plus 24 of framing, so 475 in the header leaves 10
    // dynamic bytes. The constructor got a frame length of 0, which shows that this size comes
    // from the header field.
    WriteDecimal(exchange.Header()->GetData() + 6, 4, 441 + 24 + 10);
    WriteDecimal(exchange.Header()->GetData() + 11, 3, 6);
    ASSERT_TRUE(exchange.RecreatePackage(false));
    EXPECT_EQ(exchange.Telegram()->GetDynamicLength(), 10);
    EXPECT_NE(exchange.Telegram()->GetDynamicData(), nullptr);
    // A header below the fixed length gets no telegram and no allocation.
    for (int32_t command : {6, 18}) {
        // For command 6 the dynamic size would be 100 - 465, a negative number, so RecreatePackage
        // has to refuse before it allocates.
        WriteDecimal(exchange.Header()->GetData() + 6, 4, 100);
        WriteDecimal(exchange.Header()->GetData() + 11, 3, command);
        EXPECT_FALSE(exchange.RecreatePackage(false)) << command;
    }
    // Constructor defaults of the prefix.
    StartTransmission_TORVAPack start;
    // The plain 0 entries are zero bytes and differ from the digit '0'. The two classes preset
    // different fields with digits, which is why both prefixes are spelled out.
    EXPECT_EQ(Bytes(start.GetData(), start.GetData() + 13),
              Bytes({0, 0, ',', 0, 0, ',', '0', '0', ',', '0', '0', '0', '0'}));
    OperationData_TORVAPack op;
    EXPECT_TRUE(op.HasDynamicPart());
    EXPECT_EQ(Bytes(op.GetData(), op.GetData() + 13),
              Bytes({'0', '0', ',', 0, 0, ',', 0, 0, ',', '0', '0', '0', '0'}));
}

TEST(Rz58Telegrams, ClassChoiceByLeadAndCommand) {
    // Returns the whole exchange because it owns the telegram. The result of RecreatePackage is
    // ignored on purpose, as the callers check Telegram() for null instead.
    auto make = [](bool deviceInitiated, int32_t command) {
        auto exchange = std::make_unique<Rz58Bytes>(false, deviceInitiated, "");
        WriteDecimal(exchange->Header()->GetData() + 12, 3, command);
        exchange->RecreatePackage(false);
        return exchange;
    };
    auto device = make(true, 5);
    ASSERT_NE(device->Telegram(), nullptr);
    EXPECT_EQ(typeid(*device->Telegram()), typeid(DeviceSetStatus_RZ58Pack));
    // The telegram reports 4 although the header said 5, so GetCommand cannot stand in for the
    // header's number here.
    EXPECT_EQ(device->Telegram()->GetCommand(), 4);
    EXPECT_EQ(device->Telegram()->GetLength(), 774);
    auto response = make(false, 5);
    ASSERT_NE(response->Telegram(), nullptr);
    EXPECT_EQ(typeid(*response->Telegram()), typeid(ResponseSetStatus_RZ58Pack));
    EXPECT_EQ(typeid(*make(true, 24)->Telegram()), typeid(TeachInData_RZ58Pack));
    EXPECT_EQ(typeid(*make(true, 27)->Telegram()), typeid(OperationData_RZ58Pack));
    EXPECT_EQ(make(false, 28)->Telegram()->GetLength(), 103);
    std::vector<int32_t> none = {1, 25, 26, 30, 31};
    // Adds 18 commands to the five above; with both values of initiated that makes 46 combinations
    // without a telegram.
    for (int32_t c = 6; c <= 23; ++c) none.push_back(c);
    for (bool initiated : {false, true})
        for (int32_t c : none) EXPECT_EQ(make(initiated, c)->Telegram(), nullptr) << initiated << " " << c;
    // Commands 24 and 27 have a class only when the device starts the exchange, as checked above,
    // so they cannot go into the shared list.
    EXPECT_EQ(make(false, 24)->Telegram(), nullptr);
    EXPECT_EQ(make(false, 27)->Telegram(), nullptr);
}

}  // namespace
}  // namespace zem
