// CFM-Vela monitor simulator: cuts the host's STX frames by the length in
// their 4-byte header, checks each request's CRC-32 and answers status,
// set-status, teach, operation and parameter requests from its own lists of
// data sets. Written from the byte layout alone.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "tests/support/device_simulator.h"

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

class CfmVelaSimulator : public PtyDevice {
public:
    explicit CfmVelaSimulator(int comNumber);

    void SetMode(uint8_t mode);
    // Data sets, by set number.
    void AddOperationSet(uint32_t set, uint16_t first, uint16_t peak);
    void AddTeachSet(uint32_t set, uint16_t first, uint16_t peak);
    void SetParameter(uint8_t id, Bytes value);
    // Requests whose CRC did not match (they get no answer).
    int BadRequests();

private:
    std::vector<Bytes> Answer(const Bytes& request);

    std::mutex mutex_;
    uint8_t mode_ = 0;
    std::map<uint32_t, Bytes> teach_;
    std::map<uint32_t, Bytes> operation_;
    std::map<uint8_t, Bytes> parameters_;
    int bad_ = 0;
};

}  // namespace vexo::test
