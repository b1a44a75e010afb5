// TORVA and RZ58 monitor simulators on the simulator base: they cut the
// host's "#PROIT" / "#PROMC" frames by their length field LLLL, answer the
// "<TALKER..>" handshake and the host's requests from a script, and send
// frames of their own accord. Frames are built here from the byte layouts.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tests/support/device_simulator.h"
#include "tests/support/tcp_device.h"

namespace vexo::test {

// The bytes of a followed by those of b.
Bytes Cat(Bytes a, const Bytes& b);
// "#" or "%", tag, ",LLLL,CCC,MM,", payload, dynamic part, FF FF CR "0" "0".
Bytes TorvaFrame(char lead, std::string_view tag, int command, std::string_view machine,
                 const Bytes& payload);
// Lead, tag, ",LLLL,CCC,MM,F1,F2,000,000", payload, FF FF CR and the byte
// sum from the lead to CR modulo 256 as two upper-case hex digits.
Bytes Rz58Frame(char lead, std::string_view tag, int command, std::string_view machine, int f1, int f2,
                const Bytes& payload);
// The 13-byte TORVA payload prefix "P1,P2,P3,P4P5".
Bytes TorvaPrefix(int p1, int p2, int p3 = 0, int p4 = 0, int p5 = 0);
void PutBe16(Bytes& bytes, size_t at, int value);
// A TORVA operation data frame: channel, 150 force samples from firstSample
// on, the peak force.
Bytes TorvaOperationFrame(int channel, float peak, uint8_t firstSample = 0);
// A TORVA teach-in frame: channel, gain 2.5, 150 samples from 200 down, the
// sample time.
Bytes TorvaTeachInFrame(int channel, int sampleTime);
void PutBe32f(Bytes& bytes, size_t at, float value);

// Cuts "<...>" handshake texts (CR, LF and zero bytes after them are noise)
// and "#"-led frames whose LLLL at offset 7 gives their total length.
size_t SplitMonitorRequest(const Bytes& pending, size_t* skip);

// The command field of a host frame (offset 12 to 14 for both families).
int FrameCommand(const Bytes& frame);

enum class MonitorKind { Torva, Rz58 };

template <class Channel>
class MonitorSimulator : public Channel {
public:
    template <class... Args>
    explicit MonitorSimulator(MonitorKind kind, Args&&... args)
        : Channel(std::forward<Args>(args)..., std::make_unique<FunctionSplitter>(SplitMonitorRequest)),
          kind_(kind) {
        this->SetResponder([this](const Bytes& request) { return Answer(request); });
    }
    // Every host frame of the command is answered with these bytes.
    void Script(int command, Bytes reply) {
        std::lock_guard<std::mutex> guard(scriptMutex_);
        script_[command] = std::move(reply);
    }

private:
    std::vector<Bytes> Answer(const Bytes& request) {
        if (request.size() == 10 &&
            std::string_view(reinterpret_cast<const char*>(request.data()), 7) == "<TALKER") {
            Bytes reply = ToBytes(kind_ == MonitorKind::Torva ? "<TALKER" : "<TALKMC");
            reply.insert(reply.end(), request.begin() + 7, request.end());
            return {reply};
        }
        if (request.empty() || request[0] != '#') return {};
        std::lock_guard<std::mutex> guard(scriptMutex_);
        auto it = script_.find(FrameCommand(request));
        if (it == script_.end()) return {};
        return {it->second};
    }

    MonitorKind kind_;
    std::mutex scriptMutex_;
    std::map<int, Bytes> script_;
};

using PtyMonitor = MonitorSimulator<PtyDevice>;
using TcpMonitor = MonitorSimulator<TcpDevice>;

}  // namespace vexo::test
