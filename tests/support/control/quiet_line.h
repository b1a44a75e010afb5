// The serial line between a device's link and the simulator that plays the
// device: quiet when no connect is under way, the simulator has got every
// byte the link's port wrote and sent its answers, and the port has read
// every byte the simulator sent. A tick that waits for its line to be quiet
// has the device's answers within the tick, however slow the machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo::test {
class SimulatedDevice;
}

namespace zem {
class CHardware;
class CSerialMFC;
}  // namespace zem

namespace zem::test {

class QuietLine {
public:
    QuietLine() = default;
    // Watches the line from now on (either may be null: always quiet).
    QuietLine(CHardware* device, vexo::test::SimulatedDevice* sim);

    // Quiet since it was quiet last (a port opened since counts from its
    // start; one opened anew a second time, from nothing known, counts as
    // quiet). A quiet line is the start of the next check.
    bool Quiet();

private:
    struct Bytes {
        const CSerialMFC* serial = nullptr;
        uint64_t written = 0, read = 0;
        size_t received = 0, sent = 0;
    };
    Bytes Now() const;

    CHardware* device_ = nullptr;
    vexo::test::SimulatedDevice* sim_ = nullptr;
    Bytes quiet_;
};

}  // namespace zem::test
