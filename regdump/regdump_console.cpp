/*
 * Runs the register dump dialogue over a driver and streams supplied by the caller. RunRegdump
 * takes the base address from the first argument or from a prompt, opens the driver, then reads
 * and prints one register set per key press. The address is settled before the driver is opened,
 * so the prompt appears even when opening then fails. Failures are printed to the output stream
 * and returned as an exit status.
 */
#include "regdump/regdump_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vexo::regdump {

namespace {

void Print(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a fixed buffer. vsnprintf returns the length the full text needs, so longer output
// is cut to 255 characters, leaving out the terminating zero; a negative result writes nothing.
void Print(std::ostream& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.write(buffer, n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1);
}

// Returns -1 for a non-digit, end of input included, which ends the digit loop in GetBaseAddress.
int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Parsing stops at the first character that is not hex, so "3f8h" gives 3f8, and text without
// digits gives 0. Only the low 16 bits are kept.
std::uint16_t ParseBaseAddressArgument(const std::string& arg) {
    return static_cast<std::uint16_t>(std::strtoul(arg.c_str(), nullptr, 16) & 0xffff);
}

std::uint16_t GetBaseAddress(std::istream& in, std::ostream& out) {
    out << "Enter base I/O address of COM port (hex): ";
    out.flush();
    using Traits = std::istream::traits_type;
    auto peek = [&] { return in.peek(); };
    while (peek() != Traits::eof() && IsSpace(peek())) in.get();  // also empty lines, as scanf
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = in.get() == '-';
    std::uint32_t value = 0;
    bool digits = false;
    // A leading 0 is already a digit, so a plain "0" is valid; an x after it is skipped, and
    // "0x3f8" gives 3f8.
    if (peek() == '0') {
        in.get();
        digits = true;
        if (peek() == 'x' || peek() == 'X') in.get();
    }
    while (peek() != Traits::eof() && HexDigit(peek()) >= 0) {
        // Unsigned arithmetic wraps on long input, and the final mask keeps the last four digits:
        // "123f8" gives 23f8.
        value = value * 16 + static_cast<std::uint32_t>(HexDigit(in.get()));
        digits = true;
    }
    if (!digits) value = 0;
    // Negates modulo 2^32, so "-1" ends up as ffff.
    if (negative) value = 0u - value;
    // The key loop starts on a fresh line.
    if (in) in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    // Peeking at the end of input can set failbit. It is cleared, but eofbit stays, so the key
    // loop still sees the end and stops.
    in.clear(in.rdstate() & ~std::ios::failbit);
    return static_cast<std::uint16_t>(value & 0xffff);
}

void PrintRegisters(const UartRegisterRecord& a, std::ostream& out) {
    Print(out, "RHR : %.2x\tEFR   : %.2x\tASR : %.2x\tACR : %.2x\n", a[kRhr], a[kEfr], a[kAsr], a[kAcr]);
    Print(out, "IER : %.2x\tXON1  : %.2x\tRFL : %.2x\tCPR : %.2x\n", a[kIer], a[kXon1], a[kRfl], a[kCpr]);
    Print(out, "ISR : %.2x\tXON2  : %.2x\tTFL : %.2x\tTCR : %.2x\n", a[kIsr], a[kXon2], a[kTfl], a[kTcr]);
    Print(out, "LCR : %.2x\tXOFF1 : %.2x\t\t\tCKS : %.2x\n", a[kLcr], a[kXoff1], a[kCks]);
    Print(out, "MCR : %.2x\tXOFF2 : %.2x\t\t\tTTL : %.2x (%d)\n", a[kMcr], a[kXoff2], a[kTtl], a[kTtl]);
    Print(out, "LSR : %.2x\t\t\t\t\tRTL : %.2x (%d)\n", a[kLsr], a[kRtl], a[kRtl]);
    Print(out, "MSR : %.2x\tDLL   : %.2x\t\t\tFCL : %.2x (%d)\n", a[kMsr], a[kDll], a[kFcl], a[kFcl]);
    Print(out, "SPR : %.2x\tDLM   : %.2x\t\t\tFCH : %.2x (%d)\n", a[kSpr], a[kDlm], a[kFch], a[kFch]);
    // Adding 97 turns the revision into a letter: 0 prints as a, 1 as b.
    Print(out, "\t\t\t\t\t\tID  : %.2x%.2x%.2x%c\n", a[kId1], a[kId2], a[kId3], a[kRev] + 97);
    if (a[kId3] == 0x50 && a[kRev] == 1) {
        Print(out, "FCR : %.2x (RFC)\t\t\t\t\tNMR : %.2x\n", a[kFcr], a[kNmr]);
        Print(out, "\t\t\t\t\t\tMDM : %.2x\n", a[kMdm]);
        Print(out, "\t\t\t\t\t\tGDS : %.2x\n", a[kGds]);
    } else {
        Print(out, "\t\t\t\t\t\tNMR : %.2x\n", a[kNmr]);
    }
}

bool ReadRegs(UartRegisterDriver& driver, std::uint16_t base, std::ostream& out) {
    UartRegisterRecord answer{};
    if (!driver.ReadRegisters(MakeRequest(base), answer)) {
        out << "VxD doesn't support readregs\n";
        return false;
    }
    PrintRegisters(answer, out);
    return true;
}

int RunRegdump(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               UartRegisterDriver& driver, const KeyReader& read_key) {
    out << "REGDUMP.exe : Dump 950 registers from within win9x. \n"
        << "  (Needs portvx.vxd)\n"
        << "Use with caution alongside 950 driver - reads and writes ACR!\n\n";
    const std::uint16_t base = args.empty() ? GetBaseAddress(in, out) : ParseBaseAddressArgument(args[0]);

    int status = kExitOk;
    const OpenResult opened = driver.Open();
    if (opened.status != OpenStatus::kOpened) {
        if (opened.status == OpenStatus::kNotSupported)
            out << "Unable to open VxD, \n device does not support DeviceIOCTL\n";
        else
            Print(out, "Unable to open VxD, Error code: %lx\n", opened.error_code);
        status = kExitOpenFailed;
    } else {
        for (;;) {
            Print(out, "\nbase address = %x\n", static_cast<unsigned>(base));
            out << "Press a key to read registers, q to quit\n";
            out.flush();
            // Without a key reader, each character of the input counts as a key, line ends
            // included.
            const int key = read_key ? read_key() : in.get();
            if (key < 0 || key == 'q') break;
            // A failed read does not end the loop, and a later good read does not reset the
            // status.
            if (!ReadRegs(driver, base, out)) status = kExitReadFailed;
        }
    }
    // Reached after a failed Open as well.
    driver.Close();
    out.flush();
    return status;
}

}  // namespace vexo::regdump
