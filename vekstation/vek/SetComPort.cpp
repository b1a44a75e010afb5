/*
 * Probes the serial ports by opening and locking each one briefly, and keeps the user's choice
 * among them in the registry. The list is a snapshot, so a listed port may be taken by the time it
 * is used.
 */
#include "vekstation/vek/SetComPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/serial_port.h"
#include "vekstation/vek/MyRegistry.h"

namespace vek {

bool TComportList::CanOpen(int number) {
    std::string node;
    if (vexo::ResolveSerialPort("COM" + std::to_string(number), &node) != 0) return false;
    // An exclusive open: a port another descriptor holds (TIOCEXCL: EBUSY)
    // or locks is in use. Nothing is configured.
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The lock is only a test; closing the descriptor releases it.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void TComportList::Scan() {
    ports_.clear();
    for (int n = 1; n <= kHighestPort; ++n)
        if (CanOpen(n)) ports_.push_back(n);
}

TSetComPort::TSetComPort(const TMyRegistry& registry) : registry_(registry) {
    Port = 1;
    // The stored number is kept even if that port is not listed; selected_ then stays -1 and OK
    // changes nothing.
    if (const auto stored = registry_.ReadInteger("ComPort")) Port = *stored;
    for (int i = 0; i < list_.Count(); ++i) {
        // Entries are added in list order, so one index serves both entries_ and list_.
        entries_.push_back("COM " + std::to_string(list_.Port(i)));
        if (list_.Port(i) == Port) selected_ = i;
    }
}

void TSetComPort::Select(int index) { selected_ = index >= 0 && index < list_.Count() ? index : -1; }

void TSetComPort::OK() {
    if (selected_ < 0) return;
    Port = list_.Port(selected_);
    registry_.WriteInteger("ComPort", Port);
}

}  // namespace vek
