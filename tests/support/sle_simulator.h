// SLE Carline monitor simulator: cuts the host's requests (address byte,
// three characters, CR) and answers with its address byte, the response
// letter, hexadecimal characters and CR: "RD2" the teach-in curve "r",
// "TD4" the parameters "t", "SD3" the operation curve "l". Written from the
// byte layout alone.
#pragma once

#include <mutex>
#include <string>

#include "tests/support/device_simulator.h"

namespace vexo::test {

// Each sample as two upper-case hexadecimal characters.
std::string SleHex(const Bytes& samples);
// Address, the response letter, the payload text, CR.
Bytes SleFrame(uint8_t address, char type, const std::string& payload);
// "l": 233 samples and two characters; "r": 230 samples and the teach value;
// "s": the 32-bit status code.
Bytes SleOperation(uint8_t address, const Bytes& samples);
Bytes SleTeach(uint8_t address, const Bytes& samples, uint8_t teachValue);
Bytes SleStatus(uint8_t address, uint32_t code);

class SleSimulator : public PtyDevice {
public:
    SleSimulator(int comNumber, uint8_t address);

    void SetTeachCurve(Bytes samples, uint8_t teachValue);
    void SetOperationCurve(Bytes samples);
    // Requests that did not carry the monitor's address or a known text.
    int ForeignRequests();

private:
    std::vector<Bytes> Answer(const Bytes& request);

    std::mutex mutex_;
    uint8_t address_;
    Bytes teach_ = Bytes(230, 0);
    uint8_t teachValue_ = 0;
    Bytes operation_ = Bytes(233, 0);
    int foreign_ = 0;
};

}  // namespace vexo::test
