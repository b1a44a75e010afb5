/*
 * Builds, recognises and answers ZEM frames. Bytes from the host pass through the splitter, and
 * each frame it cuts reaches the responder, which looks up the reply by the command character.
 * Replies and unasked data are divided by the same cutting routine, so tests can break a frame at
 * any byte.
 */
#include "tests/support/zem_simulator.h"

#include <algorithm>
#include <cstdio>

namespace vexo::test {

// The header is 8 bytes, so id '1', command 'D' and payload "ABC" give "$1D0003", CR, "ABC", CR
// LF: 8 + 3 + 2 = 13 bytes.
Bytes ZemFrame(char deviceId, char command, std::string_view payload) {
    char header[16];
    std::snprintf(header, sizeof header, "$%c%c%04zu\r", deviceId, command, payload.size() % 10000);
    Bytes frame = ToBytes(header);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back('\r');
    frame.push_back('\n');
    return frame;
}

// Returns the length of the frame that starts at *skip, or 0 while it is incomplete. Without any
// "$" the skip covers all pending bytes, as they are noise.
size_t ZemSplitter::Split(const Bytes& pending, size_t* skip) {
    for (size_t start = 0;; ++start) {
        start = static_cast<size_t>(
            std::find(pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end(), '$') -
            pending.begin());
        *skip = start;
        if (pending.size() - start < 8) return 0;
        size_t length = 0;
        bool digits = true;
        for (size_t i = 3; i < 7 && digits; ++i) {
            const uint8_t c = pending[start + i];
            digits = c >= '0' && c <= '9';
            length = length * 10 + (c - '0');
        }
        if (!digits) continue;  // not a header: that "$" is noise
        const size_t total = 8 + length + 2;
        return pending.size() - start < total ? 0 : total;
    }
}

ZemSimulator::ZemSimulator(int comNumber) : PtyDevice(comNumber, std::make_unique<ZemSplitter>()) {
    SetResponder([this](const Bytes& request) -> std::vector<Bytes> {
        if (request.size() < 3) return {};
        std::lock_guard<std::mutex> lock(scriptMutex_);
        // Byte 2 is the command, after "$" and the device id. A command without a script gets no
        // reply.
        auto it = script_.find(static_cast<char>(request[2]));
        if (it == script_.end()) return {};
        return Cut(it->second.reply, it->second.chunks);
    });
}

void ZemSimulator::Answer(char command, Bytes reply, std::vector<size_t> chunks) {
    std::lock_guard<std::mutex> lock(scriptMutex_);
    script_[command] = Script{std::move(reply), std::move(chunks)};
}

// Ten bytes with sizes {3, 4} give chunks of 3, 4 and 3; with {3, 20} they give 3 and 7.
std::vector<Bytes> ZemSimulator::Cut(const Bytes& bytes, const std::vector<size_t>& chunks) {
    std::vector<Bytes> out;
    size_t at = 0;
    for (size_t size : chunks) {
        if (at >= bytes.size()) break;
        const size_t n = std::min(size, bytes.size() - at);
        out.emplace_back(bytes.begin() + at, bytes.begin() + at + n);
        at += n;
    }
    if (at < bytes.size()) out.emplace_back(bytes.begin() + at, bytes.end());
    return out;
}

bool ZemSimulator::SendChunked(const Bytes& bytes, const std::vector<size_t>& chunks) {
    for (const Bytes& chunk : Cut(bytes, chunks))
        if (!Send(chunk)) return false;
    return true;
}

}  // namespace vexo::test
