/*
 * Plays the monitor's side of the framed exchange. SplitCfmFrame cuts incoming bytes into
 * requests, Answer hands each one to Frame, which checks it and builds the reply from the stored
 * sets, and Answer then applies a pending fault. The setters and Answer share the state under
 * mutex_, and Frame relies on Answer holding it.
 */
#include "tests/support/cfmvela_simulator.h"

#include <algorithm>

namespace vexo::test {

namespace {

void Le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Le16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// STX (noise before it is skipped), 4 header bytes, length, ETX, 4 CRC bytes.
size_t SplitCfmFrame(const Bytes& pending, size_t* skip) {
    size_t at = 0;
    while (at < pending.size() && pending[at] != 0x02) ++at;
    *skip = at;
    // Returns 0 until the length bytes, and then the whole frame, have arrived. The total is the
    // length plus 10 and leaves out the skipped bytes, so a frame without payload gives 10.
    if (pending.size() < at + 5) return 0;
    const size_t length = pending[at + 3] | (pending[at + 4] << 8);
    const size_t total = 1 + 4 + length + 1 + 4;
    return pending.size() - at >= total ? total : 0;
}

uint32_t CfmCrc32(const uint8_t* bytes, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        // The subtraction turns the low bit into a mask of all ones or zero, so the polynomial is
        // applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

Bytes CfmVelaFrame(uint8_t command, const Bytes& payload, uint8_t machine) {
    Bytes f{0x02, command, machine, 0, 0};
    Le16(f, 3, static_cast<uint16_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x03);
    const uint32_t crc = CfmCrc32(f.data(), f.size());
    f.resize(f.size() + 4);
    Le32(f, f.size() - 4, crc);
    return f;
}

Bytes CfmStatusPayload(uint8_t mode, uint32_t teachSets, uint32_t operationSets) {
    Bytes p(12, 0);
    p[0] = mode;
    Le32(p, 3, teachSets);
    Le32(p, 7, operationSets);
    return p;
}

// The words fill bytes 428 to 827. Length 881 has the peak in its last two bytes, any other length
// at 836, so it must be at least 838.
Bytes CfmOperationPayload(uint32_t set, uint16_t first, uint16_t peak, size_t length) {
    Bytes p(length, 0);
    Le32(p, 1, set);
    for (int i = 0; i < 200; ++i) Le16(p, 428 + 2 * i, static_cast<uint16_t>(first + i));
    Le16(p, length == 881 ? 879 : 836, peak);
    return p;
}

// Laid out like the operation set, but the words start one byte earlier and the peak sits at 868
// or 829.
Bytes CfmTeachPayload(uint32_t set, uint16_t first, uint16_t peak, size_t length) {
    Bytes p(length, 0);
    Le32(p, 1, set);
    for (int i = 0; i < 200; ++i) Le16(p, 427 + 2 * i, static_cast<uint16_t>(first + i));
    Le16(p, length == 870 ? 868 : 829, peak);
    return p;
}

void CfmVelaScript::SetMode(uint8_t mode) {
    std::lock_guard<std::mutex> guard(mutex_);
    mode_ = mode;
}
void CfmVelaScript::AddOperationSet(uint32_t set, uint16_t first, uint16_t peak) {
    std::lock_guard<std::mutex> guard(mutex_);
    operation_[set] = CfmOperationPayload(set, first, peak);
}
void CfmVelaScript::AddTeachSet(uint32_t set, uint16_t first, uint16_t peak) {
    std::lock_guard<std::mutex> guard(mutex_);
    teach_[set] = CfmTeachPayload(set, first, peak);
}
void CfmVelaScript::SetParameter(uint8_t id, Bytes value) {
    std::lock_guard<std::mutex> guard(mutex_);
    parameters_[id] = std::move(value);
}
int CfmVelaScript::BadRequests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return bad_;
}

// One fault per command can wait; a second call before it is used replaces the first.
void CfmVelaScript::InjectFault(uint8_t requestCommand, CfmFault fault, std::vector<size_t> chunks) {
    std::lock_guard<std::mutex> guard(mutex_);
    faults_[requestCommand] = Fault{fault, std::move(chunks)};
}

std::vector<Bytes> CfmVelaScript::Answer(const Bytes& request) {
    std::lock_guard<std::mutex> guard(mutex_);
    Bytes frame = Frame(request);
    // A request that gets no answer leaves its fault armed for the next one.
    if (frame.empty()) return {};
    std::optional<Fault> fault;
    if (auto it = faults_.find(request[1]); it != faults_.end()) {
        fault = it->second;
        faults_.erase(it);
    }
    if (fault && fault->kind == CfmFault::Pair) {
        held_.insert(held_.end(), frame.begin(), frame.end());
        return {};
    }
    if (fault && fault->kind == CfmFault::CorruptCrc) frame.back() ^= 0xFF;
    // Held frames go out in front of whichever answer comes next, even to another command, and a
    // split then counts its sizes from the first held byte.
    frame.insert(frame.begin(), held_.begin(), held_.end());
    held_.clear();
    if (!fault || fault->kind != CfmFault::Split) return {frame};
    std::vector<Bytes> out;
    size_t at = 0;
    // Chunks {3, 4} send a 10-byte frame as 3, 4 and the remaining 3 bytes; a size past the end is
    // cut to what is left.
    for (size_t size : fault->chunks) {
        size = std::min(size, frame.size() - at);
        out.emplace_back(frame.begin() + at, frame.begin() + at + size);
        at += size;
    }
    if (at < frame.size()) out.emplace_back(frame.begin() + at, frame.end());
    return out;
}

// The answer to one request (empty: none); mutex_ held.
Bytes CfmVelaScript::Frame(const Bytes& r) {
    const size_t n = r.size();
    const uint32_t crc =
        r[n - 4] | (r[n - 3] << 8) | (r[n - 2] << 16) | (static_cast<uint32_t>(r[n - 1]) << 24);
    // The splitter passes on frames of at least 10 bytes, which keeps the indexes from the end
    // valid. A missing ETX counts as bad too.
    if (CfmCrc32(r.data(), n - 4) != crc || r[n - 5] != 0x03) {
        ++bad_;
        return {};
    }
    const uint8_t* payload = r.data() + 5;
    const auto u32 = [&](size_t at) {
        return payload[at] | (payload[at + 1] << 8) | (payload[at + 2] << 16) |
               (uint32_t(payload[at + 3]) << 24);
    };
    // The counts are the highest set number + 1 (sets are numbered from 0).
    const uint32_t teachSets = teach_.empty() ? 0 : teach_.rbegin()->first + 1;
    const uint32_t operationSets = operation_.empty() ? 0 : operation_.rbegin()->first + 1;
    // Each answer carries the request's command plus 128.
    switch (r[1]) {
        case 16:
            return CfmVelaFrame(144, CfmStatusPayload(mode_, teachSets, operationSets));
        case 17:
            mode_ = payload[0];
            return CfmVelaFrame(145, {});
        case 18: {
            auto it = teach_.find(u32(0));
            // An unknown set gets a single zero byte; stored sets also begin with zero, so the
            // length tells the two apart.
            return it == teach_.end() ? CfmVelaFrame(146, {0}) : CfmVelaFrame(146, it->second);
        }
        case 19: {
            auto it = operation_.find(u32(0));
            return it == operation_.end() ? CfmVelaFrame(147, {0}) : CfmVelaFrame(147, it->second);
        }
        case 32: {
            auto it = parameters_.find(payload[0]);
            Bytes p{0, payload[0], 0};
            // An unknown id is answered with size 0 and no value. The size is one byte, so a value
            // may hold at most 255.
            if (it != parameters_.end()) {
                p[2] = static_cast<uint8_t>(it->second.size());
                p.insert(p.end(), it->second.begin(), it->second.end());
            }
            return CfmVelaFrame(160, p);
        }
        default:
            return {};
    }
}

}  // namespace vexo::test
