// The searches with which the family codecs locate their frames in the
// receive buffer: a sign, a frame from a start sign to an end sign, a frame
// whose header gives its length, noise up to a dropped lead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "zem/devices/comm/frames.h"

namespace zem::frames {

inline constexpr size_t npos = static_cast<size_t>(-1);

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);
// First position at or after from where the bytes occur completely; npos when none.
size_t Find(std::span<const uint8_t> buffer, size_t from, std::span<const uint8_t> sign);
// First position at or after from of the byte (of either byte); npos when none.
size_t FindByte(std::span<const uint8_t> buffer, size_t from, uint8_t c);
size_t FindEither(std::span<const uint8_t> buffer, size_t from, uint8_t a, uint8_t b);
// A start sign of one byte at lead (npos: none) and an end sign after it;
// without a start the end is searched from the start of the buffer.
FrameLocation StartEnd(std::span<const uint8_t> buffer, size_t lead, std::span<const uint8_t> endSign);
// Noise up to a dropped lead: an end without a start.
FrameLocation Dropped(size_t upTo);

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
inline constexpr size_t kTail = 5;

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

}  // namespace zem::frames
