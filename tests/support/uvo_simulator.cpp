/*
 * Frames replies between 0x02 and 0x03, cuts host requests by their length and answers them.
 * Answer looks for a one-time reply to the command, then a standing one, and last a built-in one,
 * which may change the work mode. One mutex guards the mode, the scripts and the counter.
 */
#include "tests/support/uvo_simulator.h"

#include <algorithm>

namespace vexo::test {

Bytes UvoFrame(uint8_t address, uint8_t command, const Bytes& payload) {
    Bytes f{0x02, address, command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x03);
    return f;
}

Bytes UvoOperationPayload(std::string_view peak, const Bytes& samples, size_t length) {
    // Made large enough for the 7 peak bytes and the samples, so the copy stays inside; the later
    // resize cuts to length. With 120 samples and length 100, it shrinks from 127 bytes and the
    // last 27 samples drop.
    Bytes p(std::max<size_t>(length, 7 + samples.size()), 0);
    for (size_t i = 0; i < 7 && i < peak.size(); ++i) p[i] = static_cast<uint8_t>(peak[i]);
    std::copy(samples.begin(), samples.end(), p.begin() + 7);
    p.resize(length);
    return p;
}

size_t SplitUvoRequest(const Bytes& pending, size_t* skip) {
    *skip = 0;
    if (pending.size() < 2) return 0;
    // Command 229 makes a request of 210 bytes, others have 2. With 150 bytes of a 229 request
    // pending, 0 is returned and nothing is cut yet.
    const size_t total = pending[1] == 229 ? 2 + 208 : 2;
    return pending.size() >= total ? total : 0;
}

uint8_t UvoScript::WorkMode() {
    std::lock_guard<std::mutex> guard(mutex_);
    return mode_;
}

void UvoScript::SetWorkMode(uint8_t mode) {
    std::lock_guard<std::mutex> guard(mutex_);
    mode_ = mode;
}

void UvoScript::SetTeachCurves(std::string_view two) {
    std::lock_guard<std::mutex> guard(mutex_);
    teachCurves_ = std::string(two.substr(0, 2));
}

void UvoScript::Script(uint8_t command, std::vector<Bytes> frames) {
    std::lock_guard<std::mutex> guard(mutex_);
    script_[command] = std::move(frames);
}

void UvoScript::ScriptOnce(uint8_t command, std::vector<Bytes> frames) {
    std::lock_guard<std::mutex> guard(mutex_);
    once_[command].push_back(std::move(frames));
}

int UvoScript::ForeignRequests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return foreign_;
}

std::vector<Bytes> UvoScript::Answer(const Bytes& request) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (request[0] != address_) {
        ++foreign_;
        return {};
    }
    const uint8_t command = request[1];
    // An empty frame list still counts as a scripted reply and silences the command. Scripted
    // replies skip the switch, so a scripted 232 leaves mode_ unchanged.
    if (auto it = once_.find(command); it != once_.end() && !it->second.empty()) {
        std::vector<Bytes> frames = std::move(it->second.front());
        it->second.pop_front();
        return frames;
    }
    if (auto it = script_.find(command); it != script_.end()) return it->second;
    switch (command) {
        case 148:
            return {UvoFrame(address_, 216, {})};
        case 232:
            mode_ = 219;
            return {UvoFrame(address_, mode_, {})};
        case 233:
            mode_ = 221;
            return {UvoFrame(address_, mode_, {})};
        case 234:
            mode_ = 218;
            return {UvoFrame(address_, mode_, {})};
        case 238:
            return {UvoFrame(address_, mode_, {})};
        case 228: {
            Bytes setup(49, '0');
            setup[2] = static_cast<uint8_t>(teachCurves_[0]);
            // A single curve "1" gives "001 " followed by 45 zero characters.
            setup[3] = static_cast<uint8_t>(teachCurves_.size() > 1 ? teachCurves_[1] : ' ');
            return {UvoFrame(address_, 80, setup)};
        }
        case 229:
            return {UvoFrame(address_, 209, {})};
        default:
            return {};
    }
}

}  // namespace vexo::test
