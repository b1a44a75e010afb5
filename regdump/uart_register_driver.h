// Register access to a 16C950 UART: the driver request and answer, the port
// I/O backends (/dev/port and a simulated 16C950) and the driver that runs the
// 950's read sequence over a backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo::regdump {

// Request: bytes 0-3 the base I/O address (32-bit little-endian, upper 16 bits
// 0), bytes 4-7 zero.
constexpr std::size_t kRequestSize = 8;
using UartRegisterRequest = std::array<std::uint8_t, kRequestSize>;

UartRegisterRequest MakeRequest(std::uint16_t base);

// Answer byte positions, one byte per register. The answer of this driver is
// 41 bytes: the 40 classic bytes plus GDS as byte 40.
enum RecordByte : std::size_t {
    kRhr = 4,
    kIer = 5,
    kIsr = 6,
    kLcr = 7,
    kMcr = 8,
    kLsr = 9,
    kMsr = 10,
    kSpr = 11,
    kEfr = 12,
    kXon1 = 13,
    kXon2 = 14,
    kXoff1 = 15,
    kXoff2 = 16,
    kDll = 17,
    kDlm = 18,
    kAsr = 20,
    kRfl = 21,
    kTfl = 22,
    kAcr = 24,  // bytes 24-40 are the indexed registers 0x00-0x10
    kCpr = 25,
    kTcr = 26,
    kCks = 27,
    kTtl = 28,
    kRtl = 29,
    kFcl = 30,
    kFch = 31,
    kId1 = 32,
    kId2 = 33,
    kId3 = 34,
    kRev = 35,
    kNmr = 37,
    kMdm = 38,
    kFcr = 39,
    kGds = 40,
};
constexpr std::size_t kUartRegisterRecordSize = 41;
using UartRegisterRecord = std::array<std::uint8_t, kUartRegisterRecordSize>;

// Indexed control registers of the 950 (reached through SPR and ICR).
enum IndexedRegister : std::uint8_t {
    kIcrAcr = 0x00,
    kIcrCpr = 0x01,
    kIcrTcr = 0x02,
    kIcrCks = 0x03,
    kIcrTtl = 0x04,
    kIcrRtl = 0x05,
    kIcrFcl = 0x06,
    kIcrFch = 0x07,
    kIcrId1 = 0x08,
    kIcrId2 = 0x09,
    kIcrId3 = 0x0a,
    kIcrRev = 0x0b,
    kIcrCsr = 0x0c,  // channel software reset, write only: never touched here
    kIcrNmr = 0x0d,
    kIcrMdm = 0x0e,
    kIcrRfc = 0x0f,
    kIcrGds = 0x10,
    kIcrDms = 0x11,
    kIcrPidx = 0x12,
    kIcrCka = 0x13,
    kIcrCount = 0x14,
};

constexpr std::uint8_t kAcrIcrReadEnable = 0x40;
constexpr std::uint8_t kAcrAdditionalStatusEnable = 0x80;
constexpr std::uint8_t kEfrEnhancedMode = 0x10;
constexpr std::uint8_t kLcrDivisorLatch = 0x80;
constexpr std::uint8_t kLcrAccessKey650 = 0xbf;

// The system error code that selects the "does not support DeviceIOCTL" text.
constexpr unsigned long kErrorNotSupported = 50;

enum class OpenStatus { kOpened, kNotSupported, kFailed };

struct OpenResult {
    OpenStatus status = OpenStatus::kOpened;
    unsigned long error_code = 0;  // errno of the failed open, kErrorNotSupported
};

// Byte-wide access to the I/O port space.
class UartPortIo {
public:
    virtual ~UartPortIo() = default;
    virtual OpenResult Open() = 0;
    virtual void Close() = 0;
    virtual bool In(std::uint16_t port, std::uint8_t& value) = 0;
    virtual bool Out(std::uint16_t port, std::uint8_t value) = 0;
};

// The I/O port space through /dev/port (needs root). The device must be a
// character device; anything else is reported as not supporting port access.
class DevPortIo : public UartPortIo {
public:
    explicit DevPortIo(std::string device_path = "/dev/port");
    ~DevPortIo() override;
    DevPortIo(const DevPortIo&) = delete;
    DevPortIo& operator=(const DevPortIo&) = delete;

    OpenResult Open() override;
    void Close() override;
    bool In(std::uint16_t port, std::uint8_t& value) override;
    bool Out(std::uint16_t port, std::uint8_t value) override;

private:
    std::string path_;
    int fd_ = -1;
};

// The register file of one 16C950 channel with the chip's address decoding
// (LCR divisor latch and 650 access key, ACR status and ICR read enables,
// indexed registers through SPR/ICR). Reads have no side effects. Without a
// base address it decodes only the low three address lines and so answers at
// any base; with one, other ports read 0xff and ignore writes.
class Simulated16C950 : public UartPortIo {
public:
    struct Registers {
        std::uint8_t rhr = 0x00, ier = 0x00, isr = 0xc1, fcr = 0x81, lcr = 0x03, mcr = 0x0b, lsr = 0x60,
                     msr = 0xb0, spr = 0x00;
        std::uint8_t dll = 0x0c, dlm = 0x00;
        std::uint8_t efr = 0x10, xon1 = 0x11, xon2 = 0x11, xoff1 = 0x13, xoff2 = 0x13;
        std::uint8_t asr = 0x80, rfl = 0x00, tfl = 0x00;
        std::array<std::uint8_t, kIcrCount> icr{
            0x00,                    // ACR
            0x20, 0x00, 0x00,        // CPR, TCR, CKS
            0x10, 0x60, 0x20, 0x80,  // TTL, RTL, FCL, FCH
            0x16, 0xc9, 0x50, 0x01,  // ID1, ID2, ID3, REV: 16C950 revision B
            0x00,                    // CSR
            0x00, 0x00,              // NMR, MDM
            0x00,                    // RFC (reads FCR)
            0x01,                    // GDS
            0x00, 0x00, 0x00,        // DMS, PIDX, CKA
        };
    };

    explicit Simulated16C950(std::optional<std::uint16_t> base = std::nullopt);

    OpenResult Open() override { return {}; }
    void Close() override {}
    bool In(std::uint16_t port, std::uint8_t& value) override;
    bool Out(std::uint16_t port, std::uint8_t value) override;

    Registers& registers() { return regs_; }
    const Registers& registers() const { return regs_; }
    // Writes to the channel software reset register.
    int channel_resets() const { return channel_resets_; }

private:
    bool Decode(std::uint16_t port, unsigned& offset) const;
    std::uint8_t ReadIndexed(std::uint8_t index) const;
    void WriteIndexed(std::uint8_t index, std::uint8_t value);

    std::optional<std::uint16_t> base_;
    Registers regs_;
    int channel_resets_ = 0;
};

// Reads the registers of a 16C950 at the request's base address. LCR, SPR
// and EFR are put back as they were. ACR cannot be read without being written
// (its read-enable bit is one of its own bits), so it is left at its reset
// value 0 afterwards; the answer holds ACR as read while the read was enabled.
// The sequence assumes ACR's status enable is off on entry, as it is after
// reset and after every read of this driver.
class UartRegisterDriver {
public:
    explicit UartRegisterDriver(std::unique_ptr<UartPortIo> io);

    OpenResult Open();
    void Close();
    // Control request 1. False when the driver is not open, the request is
    // malformed (base address beyond 0xfff8) or a port access fails.
    bool ReadRegisters(const UartRegisterRequest& request, UartRegisterRecord& answer);

private:
    std::unique_ptr<UartPortIo> io_;
    bool open_ = false;
};

}  // namespace vexo::regdump
