/*
 * Drives the console session in memory: arguments and a string of keys go in, and the screen text,
 * exit code and port accesses are checked. The session prints a banner, takes a base address from
 * the first argument or the prompt, then asks for keys and dumps the registers until q or the end
 * of input. A simulated chip behind a fake port backend supplies the values, and the fake can
 * refuse the open or chosen accesses. The last tests skip the session and print hand-made records
 * directly.
 */
#include "regdump/regdump_console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/regdump/port_io_fakes.h"
#include "tests/regdump/regdump_expected.h"

namespace vexo::regdump {
namespace {

using test::FakeUart;

struct Session {
    int exit_code;
    std::string screen;
};

Session RunSession(FakeUart& uart, const std::vector<std::string>& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    const int rc = RunRegdump(args, in, out, *uart.driver);
    return {rc, out.str()};
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

TEST(RegdumpConsole, PromptedSessionPrintsTheSimulatedRegistersExactly) {
    FakeUart uart;
    // The newline ends the address and is not taken as a key. The space is the one key that
    // triggers a read, and q ends the session after a second key prompt.
    const Session s = RunSession(uart, {}, "2f8\n q");
    EXPECT_EQ(s.exit_code, kExitOk);
    EXPECT_EQ(s.screen, std::string(test::kBanner) + test::kPrompt + test::kKeyPrompt2f8 +
                            test::kSimulatedDump + test::kKeyPrompt2f8);
    EXPECT_EQ(uart.io->opens, 1);
    EXPECT_EQ(uart.io->closes, 1);
}

struct BaseCase {
    std::vector<std::string> args;
    std::string input;
    // Serves as the expected text and, parsed as hex, as the base of the simulated chip.
    std::string shown;
};

void PrintTo(const BaseCase& c, std::ostream* os) {
    *os << (c.args.empty() ? "input \"" + c.input + "\"" : "argument \"" + c.args[0] + "\"") << " -> "
        << c.shown;
}

class RegdumpBaseAddress : public ::testing::TestWithParam<BaseCase> {};

TEST_P(RegdumpBaseAddress, IsTakenFromArgumentOrPromptAndAddressesTheUart) {
    const BaseCase& c = GetParam();
    const auto base = static_cast<std::uint16_t>(std::stoul(c.shown, nullptr, 16));
    FakeUart uart(base);  // the chip answers only at this base
    // x causes one dump and q ends the loop, so the key prompt with the base address appears
    // twice. Leftover text such as "rest of line" must be discarded, since its characters would
    // otherwise count as keys.
    const Session s = RunSession(uart, c.args, c.input + "xq");
    EXPECT_EQ(s.exit_code, kExitOk);
    EXPECT_EQ(s.screen.find(test::kPrompt) != std::string::npos, c.args.empty());
    EXPECT_EQ(Count(s.screen, "\nbase address = " + c.shown + "\n"), 2) << s.screen;
    EXPECT_NE(s.screen.find("ID  : 16c950b\n"), std::string::npos) << s.screen;
    ASSERT_FALSE(uart.io->ports.empty());
    for (std::uint16_t port : uart.io->ports) {
        EXPECT_GE(port, base);
        EXPECT_LE(port, base + 7);
    }
}

// Parsing takes the leading hex digits and stops at the first other character: 3f8junk gives 3f8
// and zz gives 0. A 0x prefix is accepted, and an argument after the first is ignored.
INSTANTIATE_TEST_SUITE_P(Cases, RegdumpBaseAddress,
                         ::testing::Values(BaseCase{{"2f8"}, "", "2f8"}, BaseCase{{"dc00"}, "", "dc00"},
                                           BaseCase{{"112f8"}, "", "12f8"},  // low 16 bits only
                                           BaseCase{{"0x3E8"}, "", "3e8"}, BaseCase{{"3f8junk"}, "", "3f8"},
                                           BaseCase{{"zz"}, "", "0"}, BaseCase{{"2e8", "extra"}, "", "2e8"},
                                           BaseCase{{}, "dc00\n", "dc00"},
                                           BaseCase{{}, "  \n 112F8 rest of line\n", "12f8"},
                                           BaseCase{{}, "0x2e8\n", "2e8"}, BaseCase{{}, "zz\n", "0"}),
                         [](const auto& info) {
                             return (info.param.args.empty() ? "prompt_" : "arg_") + info.param.shown + "_" +
                                    std::to_string(info.index);
                         });

TEST(RegdumpConsole, RequestCarriesTheBaseAsLittleEndianWord) {
    // Low byte first: 0xdc00 becomes 00, dc, and the other six bytes stay zero.
    EXPECT_EQ(MakeRequest(0xdc00), (UartRegisterRequest{0x00, 0xdc, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(MakeRequest(0x02f8), (UartRegisterRequest{0xf8, 0x02, 0, 0, 0, 0, 0, 0}));
}

TEST(RegdumpConsole, OnlyLowerCaseQEndsTheLoopAndEndOfInputEndsIt) {
    struct Case {
        std::string keys;
        int dumps;
        int key_prompts;
    };
    // Each key before q gives one dump, and there is one more prompt than dumps: a, Q and the
    // newline make three dumps and four prompts. End of input works like q, and whatever follows
    // the first q has no effect.
    for (const Case& c : {Case{"Qq", 1, 2}, Case{"aQ\nq", 3, 4}, Case{"q", 0, 1}, Case{"ab", 2, 3},
                          Case{"", 0, 1}, Case{"q after q", 0, 1}}) {
        FakeUart uart;
        const Session s = RunSession(uart, {"2f8"}, c.keys);
        EXPECT_EQ(s.exit_code, kExitOk) << c.keys;
        EXPECT_EQ(Count(s.screen, test::kSimulatedDump), c.dumps) << c.keys;
        EXPECT_EQ(Count(s.screen, test::kKeyPrompt2f8), c.key_prompts) << c.keys;
    }
}

TEST(RegdumpConsole, KeysComeFromTheKeyReaderWhenGiven) {
    FakeUart uart;
    std::istringstream in("not keys");
    std::ostringstream out;
    std::string keys = "kq";
    std::size_t next = 0;
    // The reader returns -1 once its keys run out. If keys came from the stream instead, its eight
    // characters would give eight dumps, not one.
    const int rc =
        RunRegdump({"2f8"}, in, out, *uart.driver, [&] { return next < keys.size() ? keys[next++] : -1; });
    EXPECT_EQ(rc, kExitOk);
    EXPECT_EQ(out.str(),
              std::string(test::kBanner) + test::kKeyPrompt2f8 + test::kSimulatedDump + test::kKeyPrompt2f8);
}

TEST(RegdumpConsole, OpenFailurePrintsTheErrorEndsWithFailureAndReadsNothing) {
    struct Case {
        OpenResult result;
        std::string text;
    };
    // The error code is printed in hex, so 13 appears as d.
    for (const Case& c : {Case{{OpenStatus::kNotSupported, kErrorNotSupported},
                               "Unable to open VxD, \n device does not support DeviceIOCTL\n"},
                          Case{{OpenStatus::kFailed, 13}, "Unable to open VxD, Error code: d\n"},
                          Case{{OpenStatus::kFailed, 2}, "Unable to open VxD, Error code: 2\n"}}) {
        FakeUart uart;
        uart.io->open_result = c.result;
        const Session s = RunSession(uart, {"2f8"}, "xxq");
        EXPECT_EQ(s.exit_code, kExitOpenFailed);
        EXPECT_EQ(s.screen, test::kBanner + c.text);
        EXPECT_EQ(uart.io->accesses, 0);
    }
}

TEST(RegdumpConsole, RefusedRequestIsReportedPerKeyAndTheSessionFails) {
    FakeUart uart;
    uart.io->fail = [](int, bool, std::uint16_t) { return true; };
    // A refused read does not end the loop: a and b each report an error, and the failure shows in
    // the exit code after q.
    const Session s = RunSession(uart, {"2f8"}, "abq");
    EXPECT_EQ(s.exit_code, kExitReadFailed);
    EXPECT_EQ(s.screen, std::string(test::kBanner) + test::kKeyPrompt2f8 + "VxD doesn't support readregs\n" +
                            test::kKeyPrompt2f8 + "VxD doesn't support readregs\n" + test::kKeyPrompt2f8);
}

TEST(RegdumpConsole, OneFailedReadAmongGoodOnesStillFailsTheSession) {
    FakeUart uart;
    // Accesses are numbered across the whole session, so access 0 falls in the read for a, and b
    // gets a full dump. That later success must not reset the exit code.
    uart.io->fail = [](int access, bool, std::uint16_t) { return access == 0; };  // first read only
    const Session s = RunSession(uart, {"2f8"}, "abq");
    EXPECT_EQ(s.exit_code, kExitReadFailed);
    EXPECT_EQ(Count(s.screen, "VxD doesn't support readregs\n"), 1);
    EXPECT_EQ(Count(s.screen, test::kSimulatedDump), 1);
}

// Builds a zeroed record whose id bytes print as 16c9, then id3 in hex and a revision letter
// counted from a: 0x50 with 1 gives 16c950b.
UartRegisterRecord RecordWith(std::uint8_t id3, std::uint8_t rev) {
    UartRegisterRecord r{};
    r[kId1] = 0x16;
    r[kId2] = 0xc9;
    r[kId3] = id3;
    r[kRev] = rev;
    r[kFcr] = 0xc7;
    r[kNmr] = 0x3c;
    r[kMdm] = 0x0e;
    r[kGds] = 0x5a;
    return r;
}

TEST(RegdumpConsole, RevisionBTailShowsFcrMdmAndGdsFromTheLastAnswerByte) {
    std::ostringstream out;
    PrintRegisters(RecordWith(0x50, 1), out);
    const std::string text = out.str();
    const std::string tail =
        "\t\t\t\t\t\tID  : 16c950b\n"
        "FCR : c7 (RFC)\t\t\t\t\tNMR : 3c\n"
        "\t\t\t\t\t\tMDM : 0e\n"
        "\t\t\t\t\t\tGDS : 5a\n";
    // Without this check a shorter text would make the unsigned subtraction below wrap and substr
    // throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(RegdumpConsole, OtherChipsShowOnlyTheNmrLine) {
    struct Case {
        std::uint8_t id3, rev;
        std::string id_line;
    };
    // Both bytes decide: 0x50 with revision 0 or 2 and 0x52 with revision 1 all lack the extra
    // lines, although the record carries values for them.
    for (const Case& c : {Case{0x50, 0, "ID  : 16c950a\n"}, Case{0x50, 2, "ID  : 16c950c\n"},
                          Case{0x52, 1, "ID  : 16c952b\n"}, Case{0x00, 0, "ID  : 16c900a\n"}}) {
        std::ostringstream out;
        PrintRegisters(RecordWith(c.id3, c.rev), out);
        const std::string tail = "\t\t\t\t\t\t" + c.id_line + "\t\t\t\t\t\tNMR : 3c\n";
        const std::string text = out.str();
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        EXPECT_EQ(text.find("GDS"), std::string::npos);
        EXPECT_EQ(text.find("MDM"), std::string::npos);
    }
}

TEST(RegdumpConsole, TriggerAndFlowLevelsArePrintedInHexAndDecimal) {
    UartRegisterRecord r{};
    // Hex is padded to two digits while decimal is not, so 0 prints as 00 (0).
    r[kTtl] = 0x80;
    r[kRtl] = 0xff;
    r[kFcl] = 0x00;
    r[kFch] = 0x7f;
    std::ostringstream out;
    PrintRegisters(r, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("\t\t\tTTL : 80 (128)\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t\t\tRTL : ff (255)\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\tFCL : 00 (0)\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\tFCH : 7f (127)\n"), std::string::npos);
}

}  // namespace
}  // namespace vexo::regdump
