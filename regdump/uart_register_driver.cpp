/*
 * Packs a base address into a request, checks it and gathers a UART's registers into a
 * fixed-layout record, one byte-wide port access at a time. The driver's read sequence runs over a
 * backend that uses either a device file, with the port number as file offset, or a register set
 * in memory. The same eight offsets lead to different registers depending on LCR, ACR and SPR, so
 * the sequence switches these, reads, and then puts values back in a fixed order. A read is
 * refused until Open has succeeded.
 */
#include "regdump/uart_register_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vexo::regdump {

namespace {

// UART register offsets from the base address.
constexpr unsigned kOffRbr = 0;  // RHR/THR, DLL
constexpr unsigned kOffIer = 1;  // IER, DLM, ASR
constexpr unsigned kOffIsr = 2;  // ISR/FCR, EFR
constexpr unsigned kOffLcr = 3;  // LCR, RFL
constexpr unsigned kOffMcr = 4;  // MCR, XON1, TFL
constexpr unsigned kOffLsr = 5;  // LSR, XON2, ICR
constexpr unsigned kOffMsr = 6;  // MSR, XOFF1
constexpr unsigned kOffSpr = 7;  // SPR, XOFF2

// With this base the last register, at offset 7, is port 0xffff, so base + offset cannot wrap
// around 16 bits.
constexpr std::uint16_t kMaxBase = 0xfff8;

// The registers at offsets 0-7 while LCR holds the 650 access key.
using Registers = Simulated16C950::Registers;
// Indexed by port offset. Entry 3 is still LCR, which is what lets a write there leave this
// mapping again.
constexpr std::uint8_t Registers::*kAccessKeyMap[8] = {&Registers::dll,   &Registers::dlm,  &Registers::efr,
                                                       &Registers::lcr,   &Registers::xon1, &Registers::xon2,
                                                       &Registers::xoff1, &Registers::xoff2};

}  // namespace

// Base 0x03f8 gives the bytes f8 03 followed by six zeros.
UartRegisterRequest MakeRequest(std::uint16_t base) {
    UartRegisterRequest request{};
    request[0] = static_cast<std::uint8_t>(base & 0xff);
    request[1] = static_cast<std::uint8_t>(base >> 8);
    return request;
}

// ---- /dev/port ----

DevPortIo::DevPortIo(std::string device_path) : path_(std::move(device_path)) {}

DevPortIo::~DevPortIo() { Close(); }

// Closing first keeps a repeated Open from leaking the earlier descriptor, and leaves fd_ at -1 on
// each failing path below.
OpenResult DevPortIo::Open() {
    Close();
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return {OpenStatus::kFailed, static_cast<unsigned long>(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return {OpenStatus::kNotSupported, kErrorNotSupported};
    }
    fd_ = fd;
    return {};
}

void DevPortIo::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// pread takes the port as its offset, so no seek is needed and no file position is shared between
// accesses. A call interrupted by a signal is repeated; a read of 0 bytes counts as a failure.
bool DevPortIo::In(std::uint16_t port, std::uint8_t& value) {
    if (fd_ < 0) return false;
    ssize_t n;
    do {
        n = ::pread(fd_, &value, 1, port);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

bool DevPortIo::Out(std::uint16_t port, std::uint8_t value) {
    if (fd_ < 0) return false;
    ssize_t n;
    do {
        n = ::pwrite(fd_, &value, 1, port);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

// ---- simulated 16C950 ----

Simulated16C950::Simulated16C950(std::optional<std::uint16_t> base) : base_(base) {}

bool Simulated16C950::Decode(std::uint16_t port, unsigned& offset) const {
    if (!base_) {
        offset = port & 7u;
        return true;
    }
    // The lower bound is tested first, so the difference cannot be negative. With base 0x3f8, port
    // 0x3ff gives offset 7 and 0x400 is rejected.
    if (port < *base_ || port - *base_ > 7) return false;
    offset = port - *base_;
    return true;
}

std::uint8_t Simulated16C950::ReadIndexed(std::uint8_t index) const {
    // FCR has no direct read, since offset 2 returns ISR; this index is the way to see it.
    if (index == kIcrRfc) return regs_.fcr;
    if (index == kIcrCsr || index >= kIcrCount) return 0x00;
    return regs_.icr[index];
}

void Simulated16C950::WriteIndexed(std::uint8_t index, std::uint8_t value) {
    switch (index) {
        case kIcrCsr:
            // The written value is dropped; only the number of writes is kept, and the registers
            // stay as they are.
            ++channel_resets_;
            return;
        case kIcrId1:
        case kIcrId2:
        case kIcrId3:
        case kIcrRev:
        case kIcrRfc:
        case kIcrGds:
        case kIcrDms:
            return;  // read only
        default:
            if (index < kIcrCount) regs_.icr[index] = value;
    }
}

bool Simulated16C950::In(std::uint16_t port, std::uint8_t& value) {
    unsigned off;
    if (!Decode(port, off)) {
        value = 0xff;  // nothing drives the bus
        return true;
    }
    const Registers& r = regs_;
    const std::uint8_t acr = r.icr[kIcrAcr];
    // This must come before the divisor latch test: 0xbf also has bit 0x80 set and would otherwise
    // pass for plain latch mode.
    if (r.lcr == kLcrAccessKey650) {
        value = r.*kAccessKeyMap[off];
        return true;
    }
    const bool dlab = (r.lcr & kLcrDivisorLatch) != 0;
    const bool status = !dlab && (acr & kAcrAdditionalStatusEnable);
    switch (off) {
        case kOffRbr:
            value = dlab ? r.dll : r.rhr;
            break;
        case kOffIer:
            value = dlab ? r.dlm : status ? r.asr : r.ier;
            break;
        case kOffIsr:
            value = r.isr;
            break;
        case kOffLcr:
            value = status ? r.rfl : r.lcr;
            break;
        case kOffMcr:
            value = status ? r.tfl : r.mcr;
            break;
        case kOffLsr:
            // SPR selects the indexed register. The latch takes precedence over both ACR enables,
            // so LSR is returned while it is on.
            value = (!dlab && (acr & kAcrIcrReadEnable)) ? ReadIndexed(r.spr) : r.lsr;
            break;
        case kOffMsr:
            value = r.msr;
            break;
        default:
            value = r.spr;
            break;
    }
    return true;
}

bool Simulated16C950::Out(std::uint16_t port, std::uint8_t value) {
    unsigned off;
    if (!Decode(port, off)) return true;
    Registers& r = regs_;
    if (r.lcr == kLcrAccessKey650) {
        r.*kAccessKeyMap[off] = value;
        return true;
    }
    const bool dlab = (r.lcr & kLcrDivisorLatch) != 0;
    switch (off) {
        case kOffRbr:
            if (dlab) r.dll = value;  // else THR: transmitted, nothing kept
            break;
        case kOffIer:
            (dlab ? r.dlm : r.ier) = value;
            break;
        case kOffIsr:
            r.fcr = value;
            break;
        case kOffLcr:
            r.lcr = value;
            break;
        case kOffMcr:
            r.mcr = value;
            break;
        case kOffLsr:
            // Writing needs no ICR read enable, so ACR can be written through index 0 to switch
            // that enable on.
            if (!dlab) WriteIndexed(r.spr, value);
            break;
        case kOffMsr:
            break;
        default:
            r.spr = value;
            break;
    }
    return true;
}

// ---- driver ----

UartRegisterDriver::UartRegisterDriver(std::unique_ptr<UartPortIo> io) : io_(std::move(io)) {}

OpenResult UartRegisterDriver::Open() {
    OpenResult result = io_->Open();
    open_ = result.status == OpenStatus::kOpened;
    return result;
}

void UartRegisterDriver::Close() {
    if (open_) io_->Close();
    open_ = false;
}

bool UartRegisterDriver::ReadRegisters(const UartRegisterRequest& request, UartRegisterRecord& answer) {
    if (!open_) return false;
    // Bytes f8 03 00 00 give 0x3f8. A nonzero byte 2 or 3 makes the word at least 0x10000, which
    // the limit rejects. Bytes 4-7 are not looked at.
    const std::uint32_t word =
        request[0] | (request[1] << 8) | (request[2] << 16) | (static_cast<std::uint32_t>(request[3]) << 24);
    if (word > kMaxBase) return false;
    const auto base = static_cast<std::uint16_t>(word);

    // Collected locally so that the caller's answer stays untouched on failure. Bytes 0-3, 19, 23
    // and 36 are not filled and remain 0.
    UartRegisterRecord rec{};
    bool ok = true;
    // After the first failure both helpers do nothing, so the steps below need no checks of their
    // own.
    auto in = [&](unsigned off, std::uint8_t& v) {
        if (ok && !io_->In(static_cast<std::uint16_t>(base + off), v)) ok = false;
    };
    auto out = [&](unsigned off, std::uint8_t v) {
        if (ok && !io_->Out(static_cast<std::uint16_t>(base + off), v)) ok = false;
    };

    // Normal registers with the divisor latch off.
    std::uint8_t lcr = 0;
    in(kOffLcr, lcr);
    // Nothing has been written yet, so there is nothing to put back.
    if (!ok) return false;
    const auto lcr_normal = static_cast<std::uint8_t>(lcr & ~kLcrDivisorLatch);
    if (lcr != lcr_normal) out(kOffLcr, lcr_normal);
    in(kOffRbr, rec[kRhr]);
    in(kOffIer, rec[kIer]);
    in(kOffIsr, rec[kIsr]);
    rec[kLcr] = lcr;
    in(kOffMcr, rec[kMcr]);
    in(kOffLsr, rec[kLsr]);
    in(kOffMsr, rec[kMsr]);
    in(kOffSpr, rec[kSpr]);
    const std::uint8_t spr = rec[kSpr];

    // Divisor latch (also reachable with the 650 access key).
    out(kOffLcr, static_cast<std::uint8_t>(lcr | kLcrDivisorLatch));
    in(kOffRbr, rec[kDll]);
    in(kOffIer, rec[kDlm]);

    // 650 registers; enhanced mode on for the 950 registers.
    out(kOffLcr, kLcrAccessKey650);
    in(kOffIsr, rec[kEfr]);
    in(kOffMcr, rec[kXon1]);
    in(kOffLsr, rec[kXon2]);
    in(kOffMsr, rec[kXoff1]);
    in(kOffSpr, rec[kXoff2]);
    const std::uint8_t efr = rec[kEfr];
    // Without the ok test, a failed EFR read would leave 0 here and that 0 would later be written
    // back as if it were the old value.
    const bool efr_changed = ok && !(efr & kEfrEnhancedMode);
    if (efr_changed) out(kOffIsr, static_cast<std::uint8_t>(efr | kEfrEnhancedMode));

    // 950 registers: additional status and indexed registers through ACR.
    out(kOffLcr, lcr_normal);
    // Taken before the write, so SPR and ACR are restored even if the SPR write itself fails.
    const bool spr_touched = ok;
    out(kOffSpr, kIcrAcr);
    out(kOffLsr, kAcrIcrReadEnable | kAcrAdditionalStatusEnable);
    in(kOffIer, rec[kAsr]);
    in(kOffLcr, rec[kRfl]);
    in(kOffMcr, rec[kTfl]);
    // Index 0x0f lands in byte 39 and 0x10 in byte 40. CSR is skipped, as a register that is only
    // written.
    for (std::uint8_t index = kIcrAcr; index <= kIcrGds; ++index) {
        if (index == kIcrCsr) continue;
        out(kOffSpr, index);
        in(kOffLsr, rec[kAcr + index]);
    }

    // Put back what was changed, also after a failed access.
    const bool read_ok = ok;
    // Re-arms the helpers, which would otherwise skip the restoring writes after a failure.
    ok = true;
    // The normal mapping must come first: under the access key, offsets 5 and 7 would hit XON2 and
    // XOFF2 instead of ICR and SPR.
    out(kOffLcr, lcr_normal);
    if (spr_touched) {
        // SPR still holds the last index, so ACR has to be selected again before it is cleared;
        // the saved SPR value goes in last.
        out(kOffSpr, kIcrAcr);
        out(kOffLsr, 0x00);
        out(kOffSpr, spr);
    }
    if (efr_changed) {
        out(kOffLcr, kLcrAccessKey650);
        out(kOffIsr, efr);
    }
    // LCR is last because the steps above depend on their own LCR values.
    out(kOffLcr, lcr);
    if (!read_ok || !ok) return false;
    answer = rec;
    return true;
}

}  // namespace vexo::regdump
