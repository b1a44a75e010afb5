// ZEM press analyser on a pseudo-terminal: cuts what the host sends into
// frames ("$", device id, command, four length digits, CR, payload, CR LF;
// bytes before a "$" are noise), answers each with the frames scripted for
// its command, and writes them in any chunking. Written from the frame
// layout alone.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "tests/support/device_simulator.h"

namespace vexo::test {

// One ZEM frame: "$", id, command, the payload length as four digits, CR,
// the payload, CR LF.
Bytes ZemFrame(char deviceId, char command, std::string_view payload);

// "$" up to the CR LF that the header's length puts after the payload.
class ZemSplitter final : public RequestSplitter {
public:
    size_t Split(const Bytes& pending, size_t* skip) override;
};

class ZemSimulator : public PtyDevice {
public:
    explicit ZemSimulator(int comNumber);

    // Requests with this command character are answered with the reply,
    // cut into chunks of the given sizes (the rest goes in one chunk).
    void Answer(char command, Bytes reply, std::vector<size_t> chunks = {});
    // Sends bytes of the device's own accord in chunks of the given sizes.
    bool SendChunked(const Bytes& bytes, const std::vector<size_t>& chunks);

    static std::vector<Bytes> Cut(const Bytes& bytes, const std::vector<size_t>& chunks);

private:
    struct Script {
        Bytes reply;
        std::vector<size_t> chunks;
    };
    std::mutex scriptMutex_;
    std::map<char, Script> script_;
};

}  // namespace vexo::test
