// Frame envelopes of every device family: building the bytes around a
// request telegram, and locating one frame in the link's receive buffer.
// Pure functions on byte spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zem/devices/comm/device_kinds.h"

namespace zem {

// The link's receive buffer holds fewer bytes than this.
constexpr size_t kRxBufferSize = 10000;

constexpr uint8_t kStx = 0x02;

// The largest frames of the length-framed families: the operation data
// (RZ58: 1403 payload bytes and 37 of frame; CFM-Vela: 881 and 10).
constexpr size_t kRz58LargestFrame = 1440;
constexpr size_t kCfmVelaLargestFrame = 891;
constexpr uint8_t kEtx = 0x03;

// ---- building (host to device) ----

// "$", the 7 header bytes, the payload unless the header's length field
// reads 0, CR LF.
std::vector<uint8_t> BuildZemFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload);
// Lead, the 18 header bytes ("PROIT,LLLL,CCC,MM,"), the payload unless the
// length field reads 0, FF FF CR "0" "0".
std::vector<uint8_t> BuildTorvaFrame(uint8_t lead, std::span<const uint8_t> header,
                                     std::span<const uint8_t> payload);
// The 32 header bytes (with their lead), the payload when the length field
// is above 0, FF FF CR and the byte sum from the lead to the end sign modulo
// 256 as two upper-case hex digits.
std::vector<uint8_t> BuildRz58Frame(std::span<const uint8_t> header, std::span<const uint8_t> payload);
// STX, the 4 header bytes, the fixed and dynamic parts unless the header's
// length is 0, ETX, CRC-32 over STX to ETX (little-endian).
std::vector<uint8_t> BuildCfmVelaFrame(std::span<const uint8_t> header, std::span<const uint8_t> fixed,
                                       std::span<const uint8_t> dynamic);
// The 2 header bytes (address, command) and the payload; no STX, ETX or sum.
std::vector<uint8_t> BuildUvoFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload);
// Address byte, request text, CR.
std::vector<uint8_t> BuildSleFrame(uint8_t address, std::span<const uint8_t> text);
// The XML text and one zero byte.
std::vector<uint8_t> BuildSlpcFrame(std::string_view text);
// The RZ58 checksum characters of a byte sum: "%X" of sum mod 256, 2 wide.
void WriteRz58Checksum(uint8_t* out, uint32_t sum);
// A whole RZ58 frame (lead to checksum): its last two characters are the
// checksum of the bytes before them.
bool Rz58ChecksumMatches(std::span<const uint8_t> frame);
// A whole CFM-Vela frame (STX to CRC): its last four bytes are the CRC-32 of
// the bytes before them, least significant first.
bool CfmVelaCrcMatches(std::span<const uint8_t> frame);

// ---- locating (device to host) ----

// One located frame. s: the position after the start sign (ZEM calibration
// line: the "X"; RZ58: the lead), t: the position of the end sign, e: the
// position after the whole frame. With an end and no start, the bytes up to
// e are noise that the link removes.
struct FrameLocation {
    bool Start = false;
    bool End = false;
    size_t Lead = 0;  // position of the start sign
    size_t S = 0;
    size_t T = 0;
    size_t E = 0;
    bool DeviceInitiated = false;  // RZ58: "#RIDIZ"
    bool CalibrationLine = false;  // ZEM: an "X" line without header
};

// "$" to the first CR LF after it; in calibration mode an "X" before any "$"
// starts a line that ends at the first CR.
FrameLocation LocateZemFrame(std::span<const uint8_t> buffer, bool calibrationMode);
// "%" or "#" to the first FF FF CR "0" "0" after it.
FrameLocation LocateTorvaFrame(std::span<const uint8_t> buffer);
// The first "%RIDIZ" or "#RIDIZ" whose length field LLLL puts FF FF CR at
// lead + LLLL - 5; a lead whose frame cannot be one (or is longer than the
// operation data frame) is dropped and the search goes on, and so is one
// whose end has not arrived while a complete frame with a matching sum
// follows it.
FrameLocation LocateRz58Frame(std::span<const uint8_t> buffer);
// The first STX whose header length n puts ETX at STX + 5 + n; e = STX + 10
// + n. A length above the largest telegram's rejects that STX, and so does
// an end not yet arrived while a complete frame with a matching CRC follows.
FrameLocation LocateCfmVelaFrame(std::span<const uint8_t> buffer);
// STX to the first ETX after it.
FrameLocation LocateUvoFrame(std::span<const uint8_t> buffer);
// The SLE address byte to the first CR after it.
FrameLocation LocateSleFrame(std::span<const uint8_t> buffer, uint8_t address);
// "S" or "P" to the first CR after it.
FrameLocation LocateCalLine(std::span<const uint8_t> buffer);
// "<" to the first zero byte after it.
FrameLocation LocateSlpcText(std::span<const uint8_t> buffer);

struct LocateOptions {
    bool CalibrationMode = false;  // ZEM
    uint8_t SleAddress = 0;        // SLE
};

FrameLocation LocateFrame(DeviceFamily family, std::span<const uint8_t> buffer,
                          const LocateOptions& options = {});

}  // namespace zem
