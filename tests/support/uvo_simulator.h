// UVO monitor simulator: cuts the host's telegrams (address, command and,
// for the setup 229, 208 payload bytes) and answers each with STX, its
// address, a response command, payload, ETX: device ready, work modes,
// setup, setup ok, or what the test scripted for the command. It sends
// operation data of its own accord, as the monitor does after a crimp.
// Runs on a pty or on the loopback TCP endpoint. Written from the byte
// layout alone.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string_view>

#include "tests/support/device_simulator.h"
#include "tests/support/tcp_device.h"

namespace vexo::test {

// STX, address, command, payload, ETX.
Bytes UvoFrame(uint8_t address, uint8_t command, const Bytes& payload);
// Operation data payload: the seven peak characters, then the samples,
// then zero bytes up to length.
Bytes UvoOperationPayload(std::string_view peak, const Bytes& samples, size_t length = 607);
// The length of the host telegram at the front (0 while incomplete).
size_t SplitUvoRequest(const Bytes& pending, size_t* skip);

// The monitor's state and its answers, whatever the channel.
class UvoScript {
public:
    explicit UvoScript(uint8_t address) : address_(address) {}

    // The work mode answered (218 main, 219 measure, 221 teach).
    uint8_t WorkMode();
    // The work mode from now on, as the monitor's own keys set it.
    void SetWorkMode(uint8_t mode);
    // The two characters of the setup's teach curves required.
    void SetTeachCurves(std::string_view two);
    // Requests of the command are answered with these frames instead.
    void Script(uint8_t command, std::vector<Bytes> frames);
    // The next request of the command only is answered with these frames
    // (several calls queue up), before the standing script.
    void ScriptOnce(uint8_t command, std::vector<Bytes> frames);
    // Requests that did not carry the monitor's address.
    int ForeignRequests();
    uint8_t Address() const { return address_; }

protected:
    std::vector<Bytes> Answer(const Bytes& request);

private:
    std::mutex mutex_;
    uint8_t address_;
    uint8_t mode_ = 218;
    std::string teachCurves_ = "00";
    std::map<uint8_t, std::vector<Bytes>> script_;
    std::map<uint8_t, std::deque<std::vector<Bytes>>> once_;
    int foreign_ = 0;
};

template <class Channel>
class UvoDevice : public Channel, public UvoScript {
public:
    template <class... Args>
    explicit UvoDevice(uint8_t address, Args&&... args)
        : Channel(std::forward<Args>(args)..., std::make_unique<FunctionSplitter>(SplitUvoRequest)),
          UvoScript(address) {
        this->SetResponder([this](const Bytes& request) { return Answer(request); });
    }
    // An operation data telegram (181 good, 182 bad) sent now.
    bool SendOperation(std::string_view peak, const Bytes& samples, bool good = true) {
        return this->Send(UvoFrame(Address(), good ? 181 : 182, UvoOperationPayload(peak, samples)));
    }
};

// On a pty entered as "COMn".
class UvoSimulator : public UvoDevice<PtyDevice> {
public:
    UvoSimulator(int comNumber, uint8_t address) : UvoDevice<PtyDevice>(address, comNumber) {}
};
// On a loopback TCP port.
using TcpUvo = UvoDevice<TcpDevice>;

}  // namespace vexo::test
