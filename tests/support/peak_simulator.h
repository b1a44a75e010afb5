// Simulator of the PEAK line protocol of the tests' tenth device family:
// it answers "HELLO\n" with "READY\n" and reports a crimp as
// "PEAK <force>\n". Written from the line layout alone.
#pragma once

#include <string>

#include "tests/support/device_simulator.h"

namespace vexo::test {

class PeakSimulator : public PtyDevice {
public:
    explicit PeakSimulator(int comNumber);
    // Reports a crimp of the force (two decimals).
    bool Crimp(double force);
    // Greetings received.
    int Greetings();
};

}  // namespace vexo::test
