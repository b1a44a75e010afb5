// CFM-Vela monitor simulator: cuts the host's STX frames by the length in
// their 4-byte header, checks each request's CRC-32 and answers status,
// set-status, teach, operation and parameter requests from its own lists of
// data sets. On request it spoils the answer to a command once: a corrupted
// CRC, the frame split into chunks, or the frame held back and sent in one
// chunk with the next answer. Runs on a pty or on the loopback TCP endpoint.
// Written from the byte layout alone.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/support/device_simulator.h"
#include "tests/support/tcp_device.h"

namespace vexo::test {

// CRC-32 (reflected, 0xEDB88320), computed here bit by bit.
uint32_t CfmCrc32(const uint8_t* bytes, size_t n);
// STX, command, machine, LE16 length, payload, ETX, CRC LE32 over STX..ETX.
Bytes CfmVelaFrame(uint8_t command, const Bytes& payload, uint8_t machine = '1');
// A 12-byte status payload.
Bytes CfmStatusPayload(uint8_t mode, uint32_t teachSets, uint32_t operationSets);
// An operation data set of the variant length: set number, 200 curve words
// (first + i), peak.
Bytes CfmOperationPayload(uint32_t set, uint16_t first, uint16_t peak, size_t length = 872);
// A teach data set of the variant length: set number, 200 words (first + i).
Bytes CfmTeachPayload(uint32_t set, uint16_t first, uint16_t peak, size_t length = 865);
// STX, the header's length, the frame's end: the cut of the host's requests.
size_t SplitCfmFrame(const Bytes& pending, size_t* skip);

enum class CfmFault {
    CorruptCrc,  // the last CRC byte inverted
    Split,       // sent in chunks of the given sizes (the rest in the last)
    Pair,        // held back, sent in one chunk in front of the next answer
};

// The monitor's data sets and its answers, whatever the channel.
class CfmVelaScript {
public:
    void SetMode(uint8_t mode);
    // Data sets, by set number.
    void AddOperationSet(uint32_t set, uint16_t first, uint16_t peak);
    void AddTeachSet(uint32_t set, uint16_t first, uint16_t peak);
    void SetParameter(uint8_t id, Bytes value);
    // The next answer to a request of the command is spoilt once.
    void InjectFault(uint8_t requestCommand, CfmFault fault, std::vector<size_t> chunks = {});
    // Requests whose CRC did not match (they get no answer).
    int BadRequests();

protected:
    std::vector<Bytes> Answer(const Bytes& request);

private:
    Bytes Frame(const Bytes& request);
    struct Fault {
        CfmFault kind;
        std::vector<size_t> chunks;
    };

    std::mutex mutex_;
    uint8_t mode_ = 0;
    std::map<uint32_t, Bytes> teach_;
    std::map<uint32_t, Bytes> operation_;
    std::map<uint8_t, Bytes> parameters_;
    std::map<uint8_t, Fault> faults_;
    Bytes held_;
    int bad_ = 0;
};

template <class Channel>
class CfmVelaDevice : public Channel, public CfmVelaScript {
public:
    template <class... Args>
    explicit CfmVelaDevice(Args&&... args)
        : Channel(std::forward<Args>(args)..., std::make_unique<FunctionSplitter>(SplitCfmFrame)) {
        this->SetResponder([this](const Bytes& request) { return Answer(request); });
    }
};

// On a pty entered as "COMn"; on a loopback TCP port.
using CfmVelaSimulator = CfmVelaDevice<PtyDevice>;
using TcpCfmVela = CfmVelaDevice<TcpDevice>;

}  // namespace vexo::test
