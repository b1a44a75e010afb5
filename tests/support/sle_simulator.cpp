/*
 * Builds the monitor's frames and answers host requests from stored curves. The splitter cuts the
 * incoming bytes at CR, and the constructor registers Answer to reply to what it cuts. One mutex
 * covers the curves and the foreign counter, so a setter cannot change a curve halfway through an
 * answer.
 */
#include "tests/support/sle_simulator.h"

namespace vexo::test {

std::string SleHex(const Bytes& samples) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : samples) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

Bytes SleFrame(uint8_t address, char type, const std::string& payload) {
    Bytes f{address, static_cast<uint8_t>(type)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x0D);
    return f;
}

Bytes SleOperation(uint8_t address, const Bytes& samples) {
    Bytes s = samples;
    // Short curves are padded with zeros and long ones cut, so the frame has a fixed size: 1 + 1 +
    // 466 + 2 + 1 = 471 bytes.
    s.resize(233, 0);
    return SleFrame(address, 'l', SleHex(s) + "00");
}

Bytes SleTeach(uint8_t address, const Bytes& samples, uint8_t teachValue) {
    Bytes s = samples;
    // Sized before the teach value is appended, which keeps that value at index 230 whatever the
    // curve's length.
    s.resize(230, 0);
    s.push_back(teachValue);
    return SleFrame(address, 'r', SleHex(s));
}

Bytes SleStatus(uint8_t address, uint32_t code) {
    // Most significant byte first: 0x01020304 is sent as "01020304".
    return SleFrame(address, 's',
                    SleHex({static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                            static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)}));
}

SleSimulator::SleSimulator(int comNumber, uint8_t address)
    : PtyDevice(comNumber, std::make_unique<TerminatorSplitter>("\r")), address_(address) {
    SetResponder([this](const Bytes& request) { return Answer(request); });
}

void SleSimulator::SetTeachCurve(Bytes samples, uint8_t teachValue) {
    std::lock_guard<std::mutex> guard(mutex_);
    teach_ = std::move(samples);
    teachValue_ = teachValue;
}

void SleSimulator::SetOperationCurve(Bytes samples) {
    std::lock_guard<std::mutex> guard(mutex_);
    operation_ = std::move(samples);
}

int SleSimulator::ForeignRequests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return foreign_;
}

std::vector<Bytes> SleSimulator::Answer(const Bytes& request) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The size is tested before slicing, since a request under two bytes would give a reversed
    // range.
    const std::string text = request.size() == 5 ? std::string(request.begin() + 1, request.end() - 1) : "";
    if (request.size() != 5 || request[0] != address_) {
        ++foreign_;
        return {};
    }
    if (text == "RD2") return {SleTeach(address_, teach_, teachValue_)};
    if (text == "TD4") return {SleFrame(address_, 't', std::string(22, '0'))};
    if (text == "SD3") return {SleOperation(address_, operation_)};
    ++foreign_;
    return {};
}

}  // namespace vexo::test
