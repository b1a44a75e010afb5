/*
 * Exercises the register dump driver against a simulated UART and checks two things: the answer
 * record, and the state in which the chip is left. A read goes through uart.driver, whose port
 * accesses pass uart.io, which counts them and can be told to fail one, and end in the registers
 * of uart.chip. The driver must be opened first, and a test sets up the chip and copies its
 * registers before reading. The last tests leave the simulation and open real paths through
 * DevPortIo.
 */
#include "regdump/uart_register_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/regdump/port_io_fakes.h"

namespace vexo::regdump {
namespace {

using test::FakeUart;

// Every register a different value, so that a wrong address decoding shows.
void FillDistinct(Simulated16C950::Registers& r) {
    r.rhr = 0x01, r.ier = 0x02, r.isr = 0x03, r.fcr = 0x04, r.lcr = 0x05, r.mcr = 0x06, r.lsr = 0x07;
    r.msr = 0x08, r.spr = 0x09, r.dll = 0x0a, r.dlm = 0x0b, r.efr = 0x1c, r.xon1 = 0x0d, r.xon2 = 0x0e;
    r.xoff1 = 0x0f, r.xoff2 = 0x20, r.asr = 0x21, r.rfl = 0x22, r.tfl = 0x23;
    // The indexed registers start at 0x30, above the highest direct value 0x23, so a mix-up
    // between the two groups shows as well.
    for (std::size_t i = 0; i < r.icr.size(); ++i) r.icr[i] = static_cast<std::uint8_t>(0x30 + i);
    // The driver sets bits in ACR while it reads, so the entry value is zero and a bit left behind
    // is easy to detect afterwards.
    r.icr[kIcrAcr] = 0x00;
}

bool Read(FakeUart& uart, std::uint16_t base, UartRegisterRecord& answer) {
    return uart.driver->ReadRegisters(MakeRequest(base), answer);
}

TEST(UartRegisterDriver, ReadsEveryRegisterIntoItsAnswerByte) {
    FakeUart uart(0x2f8);
    FillDistinct(uart.chip.registers());
    // A copy, not a reference: the expectations must keep the entry values even if the read
    // changes the chip.
    const Simulated16C950::Registers r = uart.chip.registers();
    ASSERT_EQ(uart.driver->Open().status, OpenStatus::kOpened);
    UartRegisterRecord a{};
    // The fill makes a byte that the driver skips visible; without it the zero checks below would
    // pass on an untouched record.
    a.fill(0xee);
    ASSERT_TRUE(Read(uart, 0x2f8, a));

    const std::pair<std::size_t, std::uint8_t> expected[] = {
        {kRhr, r.rhr},
        {kIer, r.ier},
        {kIsr, r.isr},
        {kLcr, r.lcr},
        {kMcr, r.mcr},
        {kLsr, r.lsr},
        {kMsr, r.msr},
        {kSpr, r.spr},
        {kEfr, r.efr},
        {kXon1, r.xon1},
        {kXon2, r.xon2},
        {kXoff1, r.xoff1},
        {kXoff2, r.xoff2},
        {kDll, r.dll},
        {kDlm, r.dlm},
        {kAsr, r.asr},
        {kRfl, r.rfl},
        {kTfl, r.tfl},
        {kAcr, kAcrIcrReadEnable | kAcrAdditionalStatusEnable},  // as read while enabled
        {kCpr, r.icr[kIcrCpr]},
        {kTcr, r.icr[kIcrTcr]},
        {kCks, r.icr[kIcrCks]},
        {kTtl, r.icr[kIcrTtl]},
        {kRtl, r.icr[kIcrRtl]},
        {kFcl, r.icr[kIcrFcl]},
        {kFch, r.icr[kIcrFch]},
        {kId1, r.icr[kIcrId1]},
        {kId2, r.icr[kIcrId2]},
        {kId3, r.icr[kIcrId3]},
        {kRev, r.icr[kIcrRev]},
        {kNmr, r.icr[kIcrNmr]},
        {kMdm, r.icr[kIcrMdm]},
        {kFcr, r.fcr},
        {kGds, r.icr[kIcrGds]},
    };
    for (const auto& [byte, value] : expected) EXPECT_EQ(a[byte], value) << "answer byte " << byte;
    // These bytes carry no register, and they must have been cleared from 0xee to 0, so a
    // successful read writes them too.
    for (std::size_t unread : {0, 1, 2, 3, 19, 23, 36}) EXPECT_EQ(a[unread], 0) << "answer byte " << unread;
    EXPECT_EQ(uart.chip.channel_resets(), 0);
}

// The LCR, EFR and SPR values the chip holds when the read begins; the name becomes part of the
// test name.
struct EntryState {
    const char* name;
    std::uint8_t lcr, efr, spr;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes.
void PrintTo(const EntryState& e, std::ostream* os) { *os << e.name; }

class UartRegisterDriverRestore : public ::testing::TestWithParam<EntryState> {};

TEST_P(UartRegisterDriverRestore, ReadsTheSameRegistersAndPutsBackWhatItChanged) {
    const EntryState& e = GetParam();
    FakeUart uart(0xdc00);
    FillDistinct(uart.chip.registers());
    // A reference, so the next line changes the chip itself, while the copy after it stays fixed
    // for the comparison.
    Simulated16C950::Registers& r = uart.chip.registers();
    r.lcr = e.lcr, r.efr = e.efr, r.spr = e.spr;
    const Simulated16C950::Registers before = r;
    ASSERT_EQ(uart.driver->Open().status, OpenStatus::kOpened);
    UartRegisterRecord a{};
    ASSERT_TRUE(Read(uart, 0xdc00, a));
    // The answer must hold the values found on entry, not the ones the driver works with while it
    // switches register sets.
    EXPECT_EQ(a[kLcr], e.lcr);
    EXPECT_EQ(a[kEfr], e.efr);
    EXPECT_EQ(a[kSpr], e.spr);
    EXPECT_EQ(a[kRhr], before.rhr);
    EXPECT_EQ(a[kDll], before.dll);
    EXPECT_EQ(a[kXoff2], before.xoff2);
    EXPECT_EQ(a[kId1], before.icr[kIcrId1]);

    const Simulated16C950::Registers& after = uart.chip.registers();
    EXPECT_EQ(after.lcr, e.lcr);
    EXPECT_EQ(after.efr, e.efr);
    EXPECT_EQ(after.spr, e.spr);
    EXPECT_EQ(after.icr[kIcrAcr], 0x00);
    EXPECT_EQ(after.xoff2, before.xoff2);
    EXPECT_EQ(after.dll, before.dll);
    EXPECT_EQ(after.ier, before.ier);
    EXPECT_EQ(after.mcr, before.mcr);
    EXPECT_EQ(after.fcr, before.fcr);
    for (std::size_t i = 1; i < after.icr.size(); ++i) EXPECT_EQ(after.icr[i], before.icr[i]) << "ICR " << i;
    EXPECT_EQ(uart.chip.channel_resets(), 0);
}

// 0x83 is 0x03 with bit 7 added, and 0xd0 is 0x10 with the bits 0xc0 added; the SPR values differ
// so that a restore to a constant would fail.
INSTANTIATE_TEST_SUITE_P(States, UartRegisterDriverRestore,
                         ::testing::Values(EntryState{"plain", 0x03, 0x10, 0x00},
                                           EntryState{"divisor_latch_set", 0x83, 0x10, 0x5a},
                                           EntryState{"access_key_set", 0xbf, 0x10, 0xa5},
                                           EntryState{"not_enhanced", 0x1b, 0x00, 0x77},
                                           EntryState{"flow_control_on", 0x03, 0xd0, 0xff}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UartRegisterDriver, PutsTheUartBackAfterAnAccessFailsMidway) {
    // Builds a new chip for each round, because a failed put-back may leave the old one changed.
    // LCR 0x83 and EFR 0x00 make the driver change both, so both need restoring.
    auto make = [] {
        auto uart = std::make_unique<FakeUart>(0x2f8);
        FillDistinct(uart->chip.registers());
        uart->chip.registers().lcr = 0x83;
        uart->chip.registers().efr = 0x00;
        return uart;
    };
    // LCR, SPR and ACR, SPR, LCR and EFR, LCR.
    constexpr int kPutBackWrites = 7;
    int total = 0;
    {
        // A run without failures counts the accesses, so the loop below follows the driver when
        // its sequence gets longer or shorter.
        auto probe = make();
        ASSERT_EQ(probe->driver->Open().status, OpenStatus::kOpened);
        UartRegisterRecord b{};
        ASSERT_TRUE(Read(*probe, 0x2f8, b));
        total = probe->io->accesses;
    }
    // Keeps the loop from passing without testing anything, as it would with a total of 0.
    ASSERT_GT(total, 40);
    // Fail each access of a full read in turn; the chip must end up as it was.
    for (int failing = 0; failing < total; ++failing) {
        auto uart = make();
        const Simulated16C950::Registers before = uart->chip.registers();
        // Just one access fails, the one whose running number equals failing; the put-back writes
        // after it succeed.
        uart->io->fail = [failing](int access, bool, std::uint16_t) { return access == failing; };
        ASSERT_EQ(uart->driver->Open().status, OpenStatus::kOpened);
        UartRegisterRecord a{};
        a.fill(0xee);
        EXPECT_FALSE(Read(*uart, 0x2f8, a)) << failing;
        EXPECT_EQ(a[kRhr], 0xee) << "answer untouched after a failure, access " << failing;
        EXPECT_EQ(uart->chip.channel_resets(), 0);
        // With a total of 60, for example, accesses 53 to 59 would be the put-back. The read must
        // still report failure there, but the registers cannot be expected to match. The constant
        // has to follow the driver's put-back sequence.
        if (failing >= total - kPutBackWrites) continue;  // the put-back itself failed
        const Simulated16C950::Registers& after = uart->chip.registers();
        EXPECT_EQ(after.lcr, before.lcr) << failing;
        EXPECT_EQ(after.efr, before.efr) << failing;
        EXPECT_EQ(after.spr, before.spr) << failing;
        EXPECT_EQ(after.xoff2, before.xoff2) << failing;
        EXPECT_EQ(after.icr[kIcrAcr], 0x00) << failing;
    }
}

TEST(UartRegisterDriver, RefusesRequestsItCannotServe) {
    FakeUart uart;
    UartRegisterRecord a{};
    EXPECT_FALSE(Read(uart, 0x2f8, a)) << "not open";
    ASSERT_EQ(uart.driver->Open().status, OpenStatus::kOpened);
    // The UART takes eight ports: 0xfff9 + 7 is 0x10000, one too far, while 0xfff8 + 7 is 0xffff,
    // the last port.
    EXPECT_FALSE(Read(uart, 0xfff9, a)) << "registers past the end of the port space";
    EXPECT_TRUE(Read(uart, 0xfff8, a));
    UartRegisterRequest request = MakeRequest(0x2f8);
    // A nonzero third byte lifts the base above 0xffff; it must be refused, not cut down to 0x2f8.
    request[2] = 0x01;
    EXPECT_FALSE(uart.driver->ReadRegisters(request, a)) << "base beyond 16 bits";
    uart.driver->Close();
    EXPECT_FALSE(Read(uart, 0x2f8, a)) << "closed";
}

TEST(UartRegisterDriver, FailedOpenLeavesTheDriverClosed) {
    FakeUart uart;
    uart.io->open_result = {OpenStatus::kFailed, EACCES};
    const OpenResult result = uart.driver->Open();
    EXPECT_EQ(result.status, OpenStatus::kFailed);
    EXPECT_EQ(result.error_code, static_cast<unsigned long>(EACCES));
    UartRegisterRecord a{};
    EXPECT_FALSE(Read(uart, 0x2f8, a));
    // The refusal has to come before the first port access, not from a failing one.
    EXPECT_EQ(uart.io->accesses, 0);
}

TEST(Simulated16C950, PortsOutsideItsBaseFloatHigh) {
    Simulated16C950 chip(0x2f8);
    std::uint8_t v = 0;
    // An access outside the chip's own ports still succeeds: the read gives 0xff, and the write is
    // dropped, so LCR keeps 0x03.
    ASSERT_TRUE(chip.In(0x3f8 + 3, v));
    EXPECT_EQ(v, 0xff);
    ASSERT_TRUE(chip.Out(0x3f8 + 3, 0x80));
    ASSERT_TRUE(chip.In(0x2f8 + 3, v));
    EXPECT_EQ(v, 0x03);
}

class DevPortIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/regdump_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Fails without harm in tests that create no such file. rmdir removes empty directories
        // only, so a test that adds another file must delete it here.
        unlink((dir_ + "/plain").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

TEST_F(DevPortIoTest, MissingDeviceFailsWithItsErrorCode) {
    DevPortIo io(dir_ + "/port");
    const OpenResult r = io.Open();
    EXPECT_EQ(r.status, OpenStatus::kFailed);
    EXPECT_EQ(r.error_code, static_cast<unsigned long>(ENOENT));
    std::uint8_t v;
    EXPECT_FALSE(io.In(0x2f8, v));
}

TEST_F(DevPortIoTest, PlainFileIsNotAPortDevice) {
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before Open. Its 0x400 bytes reach past port 0x2f8, so a read could find data if the
    // file were accepted.
    std::ofstream(dir_ + "/plain") << std::string(0x400, '\x55');
    DevPortIo io(dir_ + "/plain");
    const OpenResult r = io.Open();
    EXPECT_EQ(r.status, OpenStatus::kNotSupported);
    EXPECT_EQ(r.error_code, kErrorNotSupported);
}

TEST_F(DevPortIoTest, DeviceThatYieldsNoBytesFailsTheRead) {
    // /dev/null opens like a device but returns zero bytes without an error, which must count as a
    // failed read.
    UartRegisterDriver driver(std::make_unique<DevPortIo>("/dev/null"));
    ASSERT_EQ(driver.Open().status, OpenStatus::kOpened);
    UartRegisterRecord a{};
    EXPECT_FALSE(driver.ReadRegisters(MakeRequest(0x2f8), a));
    driver.Close();
}

}  // namespace
}  // namespace vexo::regdump
