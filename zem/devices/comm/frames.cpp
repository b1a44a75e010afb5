#include "zem/devices/comm/frames.h"

#include <algorithm>
#include <cstring>

#include "zem/base/crc32.h"
#include "zem/devices/comm/cfmvela/cfmvela_telegrams.h"
#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/comm/slpc/slpc_messages.h"

namespace zem {

namespace {

constexpr uint8_t kCrLf[] = {13, 10};
constexpr uint8_t kTorvaTrailer[] = {0xFF, 0xFF, 13, '0', '0'};
constexpr uint8_t kRz58EndSign[] = {0xFF, 0xFF, 13};
constexpr size_t kRz58HeaderSize = 32;
constexpr size_t kCfmVelaOverhead = 10;  // STX, header, ETX, CRC

static_assert(kRz58LargestFrame == OperationData_RZ58Pack::kLength + Control_RZ58Pack::kOverhead);
static_assert(kCfmVelaLargestFrame == ResponseOperationDataFull_881_CFMVelaPack::kLength + kCfmVelaOverhead);

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// First position at or after from where the bytes occur completely; npos when none.
constexpr size_t npos = static_cast<size_t>(-1);

size_t Find(std::span<const uint8_t> buffer, size_t from, std::span<const uint8_t> sign) {
    const size_t n = sign.size();
    if (n == 0 || from > buffer.size() || buffer.size() - from < n) return npos;
    // Searched by the sign's last byte (LF of CR LF is rare inside a frame).
    const uint8_t* data = buffer.data();
    const uint8_t* p = data + from + n - 1;
    const uint8_t* end = data + buffer.size();
    while (p < end) {
        p = static_cast<const uint8_t*>(std::memchr(p, sign[n - 1], static_cast<size_t>(end - p)));
        if (!p) return npos;
        const uint8_t* at = p - (n - 1);
        if (std::memcmp(at, sign.data(), n - 1) == 0) return static_cast<size_t>(at - data);
        ++p;
    }
    return npos;
}

size_t FindByte(std::span<const uint8_t> buffer, size_t from, uint8_t c) {
    if (from >= buffer.size()) return npos;
    const void* p = std::memchr(buffer.data() + from, c, buffer.size() - from);
    return p ? static_cast<size_t>(static_cast<const uint8_t*>(p) - buffer.data()) : npos;
}

size_t FindEither(std::span<const uint8_t> buffer, size_t from, uint8_t a, uint8_t b) {
    for (size_t i = from; i < buffer.size(); ++i)
        if (buffer[i] == a || buffer[i] == b) return i;
    return npos;
}

// A start sign of one byte and an end sign after it; without a start the end
// is searched from the start of the buffer.
FrameLocation StartEnd(std::span<const uint8_t> buffer, size_t lead, std::span<const uint8_t> endSign) {
    FrameLocation at;
    size_t from = 0;
    if (lead != npos) {
        at.Start = true;
        at.Lead = lead;
        at.S = lead + 1;
        from = at.S;
    }
    const size_t t = Find(buffer, from, endSign);
    if (t != npos) {
        at.End = true;
        at.T = t;
        at.E = t + endSign.size();
    }
    return at;
}

// Noise up to a dropped lead: an end without a start.
FrameLocation Dropped(size_t upTo) {
    FrameLocation at;
    at.End = true;
    at.T = upTo;
    at.E = upTo;
    return at;
}

}  // namespace

// ---- building ----

std::vector<uint8_t> BuildZemFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(1 + header.size() + payload.size() + 2);
    out.push_back('$');
    Append(out, header);
    if (header.size() >= 6 && ReadDecimal(header.data() + 2, 4) != 0) Append(out, payload);
    Append(out, kCrLf);
    return out;
}

std::vector<uint8_t> BuildTorvaFrame(uint8_t lead, std::span<const uint8_t> header,
                                     std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(1 + header.size() + payload.size() + sizeof kTorvaTrailer);
    out.push_back(lead);
    Append(out, header);
    if (header.size() >= 10 && ReadDecimal(header.data() + 6, 4) != 0) Append(out, payload);
    Append(out, kTorvaTrailer);
    return out;
}

void WriteRz58Checksum(uint8_t* out, uint32_t sum) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint32_t v = sum % 256;
    char text[2];
    size_t n = 0;
    if (v >= 16) text[n++] = kHex[v >> 4];
    text[n++] = kHex[v & 15];
    WriteDecimalText(out, 2, std::string_view(text, n));
}

bool Rz58ChecksumMatches(std::span<const uint8_t> frame) {
    if (frame.size() < 2) return false;
    uint8_t sum[2];
    WriteRz58Checksum(sum, ByteSum(frame, 0, frame.size() - 2, 256));
    return std::memcmp(sum, frame.data() + frame.size() - 2, 2) == 0;
}

bool CfmVelaCrcMatches(std::span<const uint8_t> frame) {
    if (frame.size() < 4) return false;
    const uint8_t* c = frame.data() + frame.size() - 4;
    const uint32_t stored = c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24);
    return UpdateCrc32(0, frame.data(), frame.size() - 4) == stored;
}

std::vector<uint8_t> BuildRz58Frame(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(header.size() + payload.size() + 5);
    Append(out, header);
    if (header.size() >= 11 && ReadDecimal(header.data() + 7, 4) > 0) Append(out, payload);
    Append(out, kRz58EndSign);
    const uint32_t sum = ByteSum(out, 0, out.size(), 256);
    uint8_t checksum[2];
    WriteRz58Checksum(checksum, sum);
    Append(out, checksum);
    return out;
}

std::vector<uint8_t> BuildCfmVelaFrame(std::span<const uint8_t> header, std::span<const uint8_t> fixed,
                                       std::span<const uint8_t> dynamic) {
    std::vector<uint8_t> out;
    out.reserve(kCfmVelaOverhead + fixed.size() + dynamic.size());
    out.push_back(kStx);
    Append(out, header);
    const bool withPayload = header.size() >= 4 && (header[2] | header[3]) != 0;
    if (withPayload) {
        Append(out, fixed);
        Append(out, dynamic);
    }
    out.push_back(kEtx);
    const uint32_t crc = UpdateCrc32(0, out.data(), out.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return out;
}

std::vector<uint8_t> BuildUvoFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(header.size() + payload.size());
    Append(out, header);
    Append(out, payload);
    return out;
}

std::vector<uint8_t> BuildSleFrame(uint8_t address, std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() + 2);
    out.push_back(address);
    Append(out, text);
    out.push_back(13);
    return out;
}

std::vector<uint8_t> BuildSlpcFrame(std::string_view text) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// ---- locating ----

FrameLocation LocateZemFrame(std::span<const uint8_t> buffer, bool calibrationMode) {
    const size_t dollar = FindByte(buffer, 0, '$');
    if (calibrationMode) {
        const size_t x = FindByte(buffer, 0, 'X');
        if (x != npos && (dollar == npos || x < dollar)) {
            FrameLocation at;
            at.Start = true;
            at.CalibrationLine = true;
            at.Lead = x;
            at.S = x;
            const size_t t = FindByte(buffer, x, 13);
            if (t != npos) {
                at.End = true;
                at.T = t;
                at.E = t + 1;
            }
            return at;
        }
    }
    return StartEnd(buffer, dollar, kCrLf);
}

FrameLocation LocateTorvaFrame(std::span<const uint8_t> buffer) {
    return StartEnd(buffer, FindEither(buffer, 0, '%', '#'), kTorvaTrailer);
}

namespace {

// A frame whose header says where it ends. nextLead(from) gives the next
// candidate lead at or after from (npos when none); frameSize(lead) reads the
// frame's size from its header, 0 when the header cannot be a frame's; a size
// above the family's largest frame rejects the lead at once. The end sign
// must stand kTail bytes before the frame's end; a lead that fails is dropped
// and the search goes on. A lead whose claimed end has not arrived is kept
// unless a complete frame that passes checked(lead, size) (its own lead,
// length, end sign and sum) starts behind it: a damaged length field then
// holds back no frame after it. Without a start, the first end sign with its
// kTail - sign bytes after it ends the noise.
constexpr size_t kTail = 5;

template <typename NextLead, typename FrameSize, typename Checked>
FrameLocation LocateByLength(std::span<const uint8_t> buffer, size_t afterLead, size_t headerSize,
                             size_t largest, std::span<const uint8_t> endSign, NextLead nextLead,
                             FrameSize frameSize, Checked checked) {
    enum class Found { Frame, Incomplete, Bad };
    auto frameAt = [&](size_t lead, size_t* size) {
        if (buffer.size() - lead < headerSize) return Found::Incomplete;
        *size = frameSize(buffer.data() + lead);
        if (*size < headerSize + kTail || *size > largest) return Found::Bad;
        if (*size > buffer.size() - lead) return Found::Incomplete;
        if (std::memcmp(buffer.data() + lead + *size - kTail, endSign.data(), endSign.size()) != 0)
            return Found::Bad;
        return Found::Frame;
    };
    auto completeFrameAfter = [&](size_t lead) {
        for (size_t next = nextLead(lead + 1); next != npos; next = nextLead(next + 1)) {
            size_t size = 0;
            if (frameAt(next, &size) == Found::Frame && checked(next, size)) return true;
        }
        return false;
    };
    size_t dropped = 0;
    for (size_t from = 0;;) {
        const size_t lead = nextLead(from);
        if (lead == npos) break;
        from = lead + 1;
        size_t size = 0;
        const Found found = frameAt(lead, &size);
        if (found == Found::Bad || (found == Found::Incomplete && completeFrameAfter(lead))) {
            dropped = lead + 1;
            continue;
        }
        FrameLocation at;
        at.Start = true;
        at.Lead = lead;
        at.S = lead + afterLead;
        if (found == Found::Frame) {
            at.End = true;
            at.T = lead + size - kTail;
            at.E = lead + size;
        }
        return at;
    }
    if (dropped) return Dropped(dropped);
    FrameLocation at;
    const size_t t = Find(buffer, 0, endSign);
    if (t != npos && buffer.size() - t >= kTail) {
        at.End = true;
        at.T = t;
        at.E = t + kTail;
    }
    return at;
}

}  // namespace

FrameLocation LocateRz58Frame(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kTag[] = {'R', 'I', 'D', 'I', 'Z'};
    auto nextLead = [&](size_t from) {
        for (size_t tag = Find(buffer, from + 1, kTag); tag != npos; tag = Find(buffer, tag + 1, kTag))
            if (buffer[tag - 1] == '%' || buffer[tag - 1] == '#') return tag - 1;
        return npos;
    };
    // LLLL counts the whole frame.
    auto frameSize = [](const uint8_t* lead) {
        const int32_t length = ReadDecimal(lead + 7, 4);
        return length > 0 ? static_cast<size_t>(length) : size_t{0};
    };
    auto checked = [&](size_t lead, size_t size) { return Rz58ChecksumMatches(buffer.subspan(lead, size)); };
    FrameLocation at = LocateByLength(buffer, 0, kRz58HeaderSize, kRz58LargestFrame, kRz58EndSign, nextLead,
                                      frameSize, checked);
    at.DeviceInitiated = at.Start && buffer[at.Lead] == '#';
    return at;
}

FrameLocation LocateCfmVelaFrame(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {kEtx};
    auto nextLead = [&](size_t from) { return FindByte(buffer, from, kStx); };
    // STX, header, payload of the header's length, ETX, CRC.
    auto frameSize = [](const uint8_t* stx) {
        return kCfmVelaOverhead + (stx[3] | (static_cast<size_t>(stx[4]) << 8));
    };
    auto checked = [&](size_t stx, size_t size) { return CfmVelaCrcMatches(buffer.subspan(stx, size)); };
    return LocateByLength(buffer, 1, 5, kCfmVelaLargestFrame, kEnd, nextLead, frameSize, checked);
}

FrameLocation LocateUvoFrame(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {kEtx};
    return StartEnd(buffer, FindByte(buffer, 0, kStx), kEnd);
}

FrameLocation LocateSleFrame(std::span<const uint8_t> buffer, uint8_t address) {
    static constexpr uint8_t kEnd[] = {13};
    return StartEnd(buffer, FindByte(buffer, 0, address), kEnd);
}

FrameLocation LocateCalLine(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {13};
    return StartEnd(buffer, FindEither(buffer, 0, 'S', 'P'), kEnd);
}

FrameLocation LocateSlpcText(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {0};
    FrameLocation at = StartEnd(buffer, FindByte(buffer, 0, '<'), kEnd);
    if (!at.Start || !at.End) return at;
    // A message opens its element once: an opening after the start is the
    // next message, and what lies before it the start of one whose end was
    // lost. The text begins at the last opening before the zero byte.
    for (std::string_view name : {kSlpcPressInfoElement, kSlpcDataElement}) {
        const std::string opening = "<" + std::string(name) + ">";
        const std::span<const uint8_t> sign(reinterpret_cast<const uint8_t*>(opening.data()), opening.size());
        for (size_t p = Find(buffer.first(at.T), at.Lead + 1, sign); p != npos;
             p = Find(buffer.first(at.T), p + 1, sign)) {
            at.Lead = p;
            at.S = p + 1;
        }
    }
    return at;
}

FrameLocation LocateFrame(DeviceFamily family, std::span<const uint8_t> buffer,
                          const LocateOptions& options) {
    switch (family) {
        case DeviceFamily::Zem:
            return LocateZemFrame(buffer, options.CalibrationMode);
        case DeviceFamily::Torva:
            return LocateTorvaFrame(buffer);
        case DeviceFamily::Rz58:
            return LocateRz58Frame(buffer);
        case DeviceFamily::CfmVela:
            return LocateCfmVelaFrame(buffer);
        case DeviceFamily::Uvo:
            return LocateUvoFrame(buffer);
        case DeviceFamily::Sle:
            return LocateSleFrame(buffer, options.SleAddress);
        case DeviceFamily::Cal:
            return LocateCalLine(buffer);
        case DeviceFamily::Slpc:
            return LocateSlpcText(buffer);
    }
    return {};
}

}  // namespace zem
