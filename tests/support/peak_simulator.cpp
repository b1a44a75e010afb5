/*
 * Plays the device end of a line protocol: it answers a greeting, and a test sends force reports
 * whenever it likes.
 */
#include "tests/support/peak_simulator.h"

#include <cstdio>

namespace vexo::test {

PeakSimulator::PeakSimulator(int comNumber)
    : PtyDevice(comNumber, std::make_unique<TerminatorSplitter>("\n")) {
    SetResponder([](const Bytes& request) -> std::vector<Bytes> {
        // The comparison includes the line feed; any other line gets no reply.
        if (std::string(request.begin(), request.end()) == "HELLO\n") return {ToBytes("READY\n")};
        return {};
    });
}

bool PeakSimulator::Crimp(double force) {
    char line[48];
    std::snprintf(line, sizeof line, "PEAK %.2f\n", force);
    return Send(line);
}

int PeakSimulator::Greetings() {
    int n = 0;
    for (const Bytes& r : Requests())
        if (std::string(r.begin(), r.end()) == "HELLO\n") ++n;
    return n;
}

}  // namespace vexo::test
