/*
 * Tells whether a link and its simulator have caught up by comparing byte counters: written by the
 * port against received by the simulator, and sent against read. The differences are measured from
 * the last quiet point.
 */
#include "tests/support/control/quiet_line.h"

#include "tests/support/device_simulator.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/serial_mfc.h"
#include "zem/devices/control/hardware.h"

namespace zem::test {

QuietLine::QuietLine(CHardware* device, vexo::test::SimulatedDevice* sim) : device_(device), sim_(sim) {
    quiet_ = Now();
}

QuietLine::Bytes QuietLine::Now() const {
    Bytes b;
    if (!device_ || !sim_) return b;
    b.received = sim_->Received().size();
    b.sent = sim_->Sent().size();
    CDeviceLink* link = device_->GetLink();
    b.serial = link ? link->SerialPort() : nullptr;
    if (b.serial) {
        b.written = b.serial->BytesWritten();
        b.read = b.serial->BytesRead();
    }
    return b;
}

bool QuietLine::Quiet() {
    if (!device_ || !sim_) return true;
    CDeviceLink* link = device_->GetLink();
    if (link && link->Thread().ConnectRequested()) return false;
    if (!sim_->Idle()) return false;
    const Bytes now = Now();
    bool quiet = true;
    // A port that replaced a known one skips the comparison, because the stored counts belong to
    // the old port.
    if (now.serial && !(quiet_.serial && now.serial != quiet_.serial)) {
        const uint64_t written = now.written - (quiet_.serial ? quiet_.written : 0);
        const uint64_t read = now.read - (quiet_.serial ? quiet_.read : 0);
        quiet = now.received - quiet_.received == written && now.sent - quiet_.sent == read;
    }
    // The base stays put while bytes are under way: with 8 written and 5 received, the next check
    // still expects all 8.
    if (quiet) quiet_ = now;
    return quiet;
}

}  // namespace zem::test
