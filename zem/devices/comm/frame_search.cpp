/*
 * Searches receive bytes and reports hits as offsets from the start of the buffer, even when the
 * search began further in. A miss is npos, which StartEnd also takes as its lead to mean that no
 * start was found.
 */
#include "zem/devices/comm/frame_search.h"

namespace zem::frames {

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

size_t Find(std::span<const uint8_t> buffer, size_t from, std::span<const uint8_t> sign) {
    const size_t n = sign.size();
    // The test of from comes before the subtraction, which would otherwise wrap around; an empty
    // sign must leave here because sign[n - 1] is read below.
    if (n == 0 || from > buffer.size() || buffer.size() - from < n) return npos;
    // Searched by the sign's last byte (LF of CR LF is rare inside a frame).
    const uint8_t* data = buffer.data();
    // With CR LF sought from 0 in "A CR B CR LF" (no spaces), p starts at 1, stops at the LF at 4,
    // and 3 is returned.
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

FrameLocation StartEnd(std::span<const uint8_t> buffer, size_t lead, std::span<const uint8_t> endSign) {
    FrameLocation at;
    size_t from = 0;
    if (lead != npos) {
        at.Start = true;
        at.Lead = lead;
        at.S = lead + 1;
        // An end sign before the lead is thus ignored: lead 2 with CR LF at 6 gives S 3, T 6, E 8.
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

FrameLocation Dropped(size_t upTo) {
    FrameLocation at;
    at.End = true;
    at.T = upTo;
    at.E = upTo;
    return at;
}

}  // namespace zem::frames
