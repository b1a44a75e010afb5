/*
 * Gives Linux serial ports a Windows-like face: COM names, Win32 error codes and timed reads and
 * writes. A settings key maps device nodes to COM names; RefreshSerialComm keeps it in step with
 * the nodes present and Open looks names up in it. An open port holds a non-blocking, locked
 * descriptor in raw mode, and the timed calls alternate between trying the transfer and waiting in
 * poll. Time comes from the port's clock, so a virtual clock can drive the time-outs. Most port
 * methods return kInvalidHandle while the port is closed.
 */
#include "platform/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/clock.h"
#include "platform/serial_termios2.h"
#include "platform/settings.h"

namespace vexo {

using namespace win32;

// Several errno values share one code, so the mapping cannot be reversed. On Linux EWOULDBLOCK
// equals EAGAIN; the read and write loops therefore handle "no data yet" themselves before an
// error gets here, where it would read as access denied.
int32_t Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return kSuccess;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return kFileNotFound;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        case EINVAL:
            return kInvalidParameter;
        case ENOTTY:
            return kInvalidFunction;
        case EIO:
            return kIoDevice;
        case ETIMEDOUT:
            return kTimeout;
        default:
            return kGenFailure;
    }
}

// Wait uses this to decide whether poll may sleep for the time-out, which is only right when the
// clock advances by itself.
bool IsRealClock(IClock& clock) { return dynamic_cast<SteadyClock*>(&clock) != nullptr; }

// ---- port names ----

std::string StripDevicePrefix(std::string_view name) {
    constexpr std::string_view kPrefix = "\\\\.\\";
    if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
    return std::string(name);
}

// Each pair holds the device node (the value's name) and its COM name (the value's text). Values
// of other types are skipped, and a missing key gives an empty list.
std::vector<std::pair<std::string, std::string>> SerialCommEntries() {
    std::vector<std::pair<std::string, std::string>> out;
    auto key = SettingsStore::OpenKey(Hive::LocalMachine, kSerialCommKey);
    if (!key) return out;
    for (auto& v : key->ListValues())
        if (v.type == SettingType::String) out.emplace_back(v.name, v.text);
    return out;
}

// The comparison is exact, so "com3" does not find "COM3". If two nodes carry the same COM name,
// the first one listed wins. The node pointer may be null when only the existence matters.
int32_t ResolveSerialPort(std::string_view name, std::string* node) {
    const std::string com = StripDevicePrefix(name);
    if (!com.empty()) {
        for (auto& [n, c] : SerialCommEntries()) {
            if (c == com) {
                if (node) *node = n;
                return kSuccess;
            }
        }
    }
    return kFileNotFound;
}

namespace {

// Kind (0 ttyS, 1 ttyUSB, 2 ttyACM) and number of a system node; -1 otherwise.
int NodeKind(std::string_view node, long* number) {
    static const char* const kPrefixes[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    for (int k = 0; k < 3; ++k) {
        std::string_view p = kPrefixes[k];
        if (node.substr(0, p.size()) != p) continue;
        std::string_view digits = node.substr(p.size());
        // Six digits at most keep the number well inside a long. "/dev/ttyUSB12" gives kind 1 and
        // number 12, while "/dev/ttyUSB" and "/dev/ttyS1a" give -1.
        if (digits.empty() || digits.size() > 6) return -1;
        for (char c : digits)
            if (c < '0' || c > '9') return -1;
        if (number) *number = std::strtol(std::string(digits).c_str(), nullptr, 10);
        return k;
    }
    return -1;
}

// A ttyS node has a UART behind it when the serial core reports a type.
bool HasUart(const std::string& name) {
    std::ifstream in("/sys/class/tty/" + name + "/type");
    int type = 0;
    // A missing or unreadable type file counts as no UART.
    return in && (in >> type) && type != 0;
}

// Number of "COMn"; 0 for other texts.
int ComNumber(const std::string& text) {
    // Accepts one to three digits, so "COM12" gives 1 * 10 + 2 = 12 and the highest result is 999.
    // "COM0" gives 0 as well and is thus treated like a text that is no COM name.
    if (text.size() < 4 || text.compare(0, 3, "COM") != 0 || text.size() > 6) return 0;
    int n = 0;
    for (size_t i = 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

}  // namespace

bool IsSystemSerialNode(std::string_view node) { return NodeKind(node, nullptr) >= 0; }

std::vector<std::string> SerialNodesPresent() {
    struct Found {
        int kind;
        long number;
        std::string path;
    };
    std::vector<Found> found;
    if (DIR* dir = opendir("/dev")) {
        while (dirent* e = readdir(dir)) {
            std::string path = std::string("/dev/") + e->d_name;
            long number = 0;
            const int kind = NodeKind(path, &number);
            if (kind < 0) continue;
            // The kernel can create ttyS nodes for ports that have no hardware. USB nodes appear
            // with their device and need no such test.
            if (kind == 0 && !HasUart(e->d_name)) continue;
            found.push_back({kind, number, path});
        }
        closedir(dir);
    }
    // Sorting by number rather than by text puts ttyUSB2 before ttyUSB10. The order matters
    // because RefreshSerialComm hands out COM numbers in it.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(f.path);
    return out;
}

void RefreshSerialComm() { RefreshSerialComm(SerialNodesPresent()); }

// Drops entries of system nodes that are gone and names new nodes with the lowest free numbers.
// With ttyUSB0=COM1 and ttyUSB1=COM2 listed but ttyUSB1 and ttyUSB2 present, ttyUSB0 is removed,
// ttyUSB1 keeps COM2 and ttyUSB2 gets the freed COM1.
void RefreshSerialComm(const std::vector<std::string>& present) {
    const auto entries = SerialCommEntries();
    const std::set<std::string> here(present.begin(), present.end());
    std::set<std::string> listed;
    std::set<int> used;
    bool stale = false;
    for (auto& [node, com] : entries) {
        // Only nodes with a known system prefix can go stale. An entry for another path stays even
        // when it is absent from the list, and its COM number stays taken.
        if (IsSystemSerialNode(node) && !here.count(node)) {
            stale = true;
            continue;
        }
        listed.insert(node);
        if (int n = ComNumber(com)) used.insert(n);
    }
    std::vector<std::string> fresh;
    for (auto& node : present)
        if (!listed.count(node)) fresh.push_back(node);
    // With nothing to change, the settings are not opened for writing.
    if (!stale && fresh.empty()) return;
    auto key = SettingsStore::CreateKey(Hive::LocalMachine, kSerialCommKey);
    if (!key) return;
    for (auto& [node, com] : entries)
        if (IsSystemSerialNode(node) && !here.count(node)) key->DeleteValue(node);
    int next = 1;
    for (auto& node : fresh) {
        while (used.count(next)) ++next;
        // Nodes beyond COM256 are left without a name and so cannot be opened through Open.
        if (next > 256) break;
        key->SetString(node, "COM" + std::to_string(next));
        used.insert(next);
    }
}

// ---- stop descriptor ----

StopEvent::StopEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopEvent::~StopEvent() {
    if (fd_ >= 0) close(fd_);
}

// Adds one to the eventfd counter. The descriptor stays readable until Reset, so a signal sent
// before a wait begins is still seen by it.
void StopEvent::Signal() {
    const uint64_t one = 1;
    if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

// One read sets the counter to zero however many signals were sent. With none pending the
// non-blocking read fails at once and nothing changes.
void StopEvent::Reset() {
    uint64_t value = 0;
    if (fd_ >= 0) (void)!read(fd_, &value, sizeof value);
}

// Polls with a zero time-out and reads nothing, so the signal remains for others to see.
bool StopEvent::IsSignalled() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// ---- the port ----

namespace {

struct RateCode {
    uint32_t rate;
    speed_t code;
};

const RateCode kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Leaves the code untouched when the rate is not in the table; SetBaudRate then takes the termios2
// path.
bool RateConstant(uint32_t rate, speed_t* code) {
    for (auto& r : kRates)
        if (r.rate == rate) {
            *code = r.code;
            return true;
        }
    return false;
}

// Has to be called right after the failing call, before another one can overwrite errno.
int32_t LastError() { return Win32ErrorFromErrno(errno); }

}  // namespace

// The clock is borrowed and must outlive the port; null selects the system clock.
SerialPort::SerialPort(IClock* clock) : clock_(clock ? clock : &SystemClock()) {}

SerialPort::~SerialPort() { Close(); }

int32_t SerialPort::Open(std::string_view name) {
    if (fd_ >= 0) return kAlreadyInitialized;
    std::string node;
    if (ResolveSerialPort(name, &node) != kSuccess) return kFileNotFound;
    return OpenNode(node);
}

// Locks and checks the node before the member descriptor is set, so an early failure leaves the
// port closed and needs only a local close.
int32_t SerialPort::OpenNode(const std::string& node) {
    if (fd_ >= 0) return kAlreadyInitialized;
    // O_NONBLOCK keeps open from waiting for a carrier and makes later reads and writes return at
    // once. O_NOCTTY keeps the line from becoming the controlling terminal of the process.
    const int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LastError();
    // The lock is what bars a second user: TIOCEXCL does not bar root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The errno value is saved because close may change it.
        const int e = errno;
        close(fd);
        return e == EWOULDBLOCK ? kAccessDenied : Win32ErrorFromErrno(e);
    }
    termios t{};
    // Also rejects nodes that are no terminals: ENOTTY comes back as kInvalidFunction.
    if (tcgetattr(fd, &t) != 0) {
        const int e = errno;
        close(fd);
        return Win32ErrorFromErrno(e);
    }
    ioctl(fd, TIOCEXCL);
    // Configure and Close work on the member, so it is set first; from here on a failure is undone
    // through Close.
    fd_ = fd;
    node_ = node;
    const int32_t r = Configure(SerialLine{});
    if (r != kSuccess) {
        Close();
        return r;
    }
    // The driver's error counters run on across opens. This first reading sets the baseline, so
    // old errors are not reported as new.
    TakeLineErrors();
    return kSuccess;
}

// Sets raw mode without flow control, then applies the line settings. The order matters: SetLine
// reads the attributes back from the driver and would miss changes not yet written.
int32_t SerialPort::Configure(const SerialLine& line) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return LastError();
    cfmakeraw(&t);
    // CLOCAL ignores the carrier line, so a cable without it still works; CREAD turns the receiver
    // on.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero a read returns what is there, or zero bytes, instead of waiting for a
    // minimum count.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return LastError();
    return SetLine(line);
}

// A positive drainMs first gives queued output that long to leave; zero or less skips the wait.
// Calling it on a closed port does nothing, so the destructor may follow an explicit Close.
void SerialPort::Close(int64_t drainMs) {
    if (fd_ < 0) return;
    if (drainMs > 0) Drain(drainMs);
    // Only output that is still stuck is thrown away: a pseudo-terminal's
    // flush would also drop bytes already handed to the other side.
    size_t left = 0;
    if (OutputPending(&left) == kSuccess && left > 0) tcflush(fd_, TCOFLUSH);
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
    node_.clear();
}

// Unsupported values are refused before anything is written to the driver. The rate is applied in
// a second step, so if that fails the new data, parity and stop bits are already in force.
int32_t SerialPort::SetLine(const SerialLine& line) {
    if (fd_ < 0) return kInvalidHandle;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return LastError();
    // The old frame bits are cleared first, because the cases below only add flags.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (line.dataBits) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        case 8:
            t.c_cflag |= CS8;
            break;
        default:
            return kInvalidParameter;
    }
    // 0 is none, 1 odd, 2 even, 3 mark and 4 space. CMSPAR makes the parity bit constant: one with
    // PARODD, zero without it.
    switch (line.parity) {
        case 0:
            break;
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return kInvalidParameter;
    }
    if (line.parity != 0)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~INPCK;
    // One and a half stop bits is what a UART makes of two with 5 data bits.
    switch (line.stopBits) {
        case 0:
            break;
        case 1:
        case 2:
            t.c_cflag |= CSTOPB;
            break;
        default:
            return kInvalidParameter;
    }
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return LastError();
    return SetBaudRate(line.baudRate);
}

// Reverses SetLine and fills the result only when every query has worked.
int32_t SerialPort::GetLine(SerialLine* line) const {
    if (fd_ < 0) return kInvalidHandle;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return LastError();
    SerialLine l;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            l.dataBits = 5;
            break;
        case CS6:
            l.dataBits = 6;
            break;
        case CS7:
            l.dataBits = 7;
            break;
        default:
            l.dataBits = 8;
            break;
    }
    if (!(t.c_cflag & PARENB))
        l.parity = 0;
    else if (t.c_cflag & CMSPAR)
        l.parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
        l.parity = (t.c_cflag & PARODD) ? 1 : 2;
    // CSTOPB means one and a half stop bits with 5 data bits, so a line set to 5 data bits and
    // stop code 2 reads back as stop code 1.
    l.stopBits = (t.c_cflag & CSTOPB) ? (l.dataBits == 5 ? 1 : 2) : 0;
    const int32_t r = GetBaudRate(&l.baudRate);
    if (r != kSuccess) return r;
    *line = l;
    return kSuccess;
}

int32_t SerialPort::SetBaudRate(uint32_t rate) {
    if (fd_ < 0) return kInvalidHandle;
    // Rate 0 is refused because B0 tells a terminal to hang up.
    if (rate == 0) return kInvalidParameter;
    speed_t code;
    // Listed rates such as 115200 go through standard termios. One like 250000 has no constant and
    // is passed as a plain number instead.
    if (RateConstant(rate, &code)) {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return LastError();
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
        if (tcsetattr(fd_, TCSANOW, &t) != 0) return LastError();
        return kSuccess;
    }
    return Win32ErrorFromErrno(detail::SetRateTermios2(fd_, rate));
}

// Reads through termios2 for listed rates too, since a termios speed code cannot express a rate
// outside the table.
int32_t SerialPort::GetBaudRate(uint32_t* rate) const {
    if (fd_ < 0) return kInvalidHandle;
    return Win32ErrorFromErrno(detail::GetRateTermios2(fd_, rate));
}

// Switches both kinds of flow control in one write, and each call replaces the earlier choice.
// Software flow control covers both directions: IXON obeys received characters, IXOFF sends them.
int32_t SerialPort::SetFlow(bool rtsCts, bool xonXoff) {
    if (fd_ < 0) return kInvalidHandle;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return LastError();
    if (rtsCts)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~CRTSCTS;
    if (xonXoff)
        t.c_iflag |= IXON | IXOFF;
    else
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return LastError();
    return kSuccess;
}

int32_t SerialPort::GetFlow(bool* rtsCts, bool* xonXoff) const {
    if (fd_ < 0) return kInvalidHandle;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return LastError();
    if (rtsCts) *rtsCts = (t.c_cflag & CRTSCTS) != 0;
    // Reported as on only when both directions are enabled, matching what SetFlow writes.
    if (xonXoff) *xonXoff = (t.c_iflag & IXON) && (t.c_iflag & IXOFF);
    return kSuccess;
}

// Only stores the characters; they take effect while SetFlow has software flow control enabled.
int32_t SerialPort::SetFlowChars(uint8_t xon, uint8_t xoff) {
    if (fd_ < 0) return kInvalidHandle;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return LastError();
    t.c_cc[VSTART] = xon;
    t.c_cc[VSTOP] = xoff;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return LastError();
    return kSuccess;
}

int32_t SerialPort::GetModemLines(int* bits) const {
    if (fd_ < 0) return kInvalidHandle;
    int b = 0;
    if (ioctl(fd_, TIOCMGET, &b) != 0) return LastError();
    *bits = b;
    return kSuccess;
}

// TIOCMBIS sets just the given TIOCM bits and TIOCMBIC in LowerModemLines clears them, so RTS can
// change without disturbing DTR.
int32_t SerialPort::RaiseModemLines(int bits) {
    if (fd_ < 0) return kInvalidHandle;
    return ioctl(fd_, TIOCMBIS, &bits) == 0 ? kSuccess : LastError();
}

int32_t SerialPort::LowerModemLines(int bits) {
    if (fd_ < 0) return kInvalidHandle;
    return ioctl(fd_, TIOCMBIC, &bits) == 0 ? kSuccess : LastError();
}

// The break condition lasts until a call with false ends it.
int32_t SerialPort::SetBreak(bool on) {
    if (fd_ < 0) return kInvalidHandle;
    return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0 ? kSuccess : LastError();
}

// Discards bytes in the chosen queues: unread input, unsent output or both.
int32_t SerialPort::Purge(bool input, bool output) {
    if (fd_ < 0) return kInvalidHandle;
    if (!input && !output) return kSuccess;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return tcflush(fd_, which) == 0 ? kSuccess : LastError();
}

int32_t SerialPort::InputPending(size_t* count) const {
    if (fd_ < 0) return kInvalidHandle;
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) return LastError();
    *count = static_cast<size_t>(n);
    return kSuccess;
}

// Counts bytes still queued for sending. Drain and Close use it to see whether output is left.
int32_t SerialPort::OutputPending(size_t* count) const {
    if (fd_ < 0) return kInvalidHandle;
    int n = 0;
    if (ioctl(fd_, TIOCOUTQ, &n) != 0) return LastError();
    *count = static_cast<size_t>(n);
    return kSuccess;
}

// Compares the driver's running counters with the last reading and returns one flag per counter
// that moved. If the parity count goes from 3 to 5, kErrRxParity is set once and the next call
// returns 0 unless it moves again.
uint32_t SerialPort::TakeLineErrors() {
    if (fd_ < 0) return 0;
    serial_icounter_struct c{};
    // Drivers without these counters, such as pseudo-terminals, report no errors.
    if (ioctl(fd_, TIOCGICOUNT, &c) != 0) return 0;
    const uint32_t now[5] = {static_cast<uint32_t>(c.frame), static_cast<uint32_t>(c.overrun),
                             static_cast<uint32_t>(c.parity), static_cast<uint32_t>(c.brk),
                             static_cast<uint32_t>(c.buf_overrun)};
    static const uint32_t kFlags[5] = {kErrFrame, kErrOverrun, kErrRxParity, kErrBreak, kErrRxOver};
    uint32_t errors = 0;
    for (int i = 0; i < 5; ++i) {
        // Testing for inequality, not for greater, still notices a counter that has wrapped
        // around.
        if (now[i] != icount_[i]) errors |= kFlags[i];
        icount_[i] = now[i];
    }
    return errors;
}

// Waits for events on the port or for the stop descriptor. Success with ready at 0 means the stop
// descriptor ended the wait; otherwise ready holds the poll flags, which can be POLLERR or POLLHUP
// although nobody asked for them. A negative time-out waits without limit, a negative stopFd takes
// no part.
int32_t SerialPort::Wait(short events, int64_t timeoutMs, int stopFd, short* ready) const {
    if (ready) *ready = 0;
    if (fd_ < 0) return kInvalidHandle;
    pollfd fds[2] = {{fd_, events, 0}, {stopFd, POLLIN, 0}};
    const nfds_t n = stopFd >= 0 ? 2 : 1;
    IClock& clock = *clock_;
    const bool real = IsRealClock(clock);
    const uint64_t start = clock.NowMs();
    for (;;) {
        int wait = 0;
        if (timeoutMs < 0) {
            wait = -1;
        } else if (real) {
            const uint64_t elapsed = clock.NowMs() - start;
            // The remaining time is computed anew on each round, so an interrupted poll does not
            // extend the limit: of 500 ms with 180 gone, 320 are left.
            wait = elapsed >= static_cast<uint64_t>(timeoutMs) ? 0 : static_cast<int>(timeoutMs - elapsed);
        }
        const int r = poll(fds, n, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (r > 0) {
            // The stop descriptor is checked first, so a stop request wins over data that arrives
            // at the same moment.
            if (n == 2 && fds[1].revents) return kSuccess;
            if (fds[0].revents & POLLNVAL) return kInvalidHandle;
            if (fds[0].revents) {
                if (ready) *ready = fds[0].revents;
                return kSuccess;
            }
        }
        // Checked after the poll, so a time-out of 0 still looks at the descriptors once.
        if (timeoutMs >= 0 && clock.NowMs() - start >= static_cast<uint64_t>(timeoutMs)) return kTimeout;
        // A virtual clock moves only through its sleeps: step it.
        if (!real && timeoutMs >= 0) clock.SleepMs(1);
    }
}

// Takes what has already arrived and never waits. Success with a count of 0 means nothing was
// there, so callers must look at the count as well as the result.
int32_t SerialPort::ReadAvailable(void* buffer, size_t size, size_t* got) {
    if (got) *got = 0;
    if (fd_ < 0) return kInvalidHandle;
    if (size == 0) return kSuccess;
    for (;;) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0) {
            if (got) *got = static_cast<size_t>(n);
            return kSuccess;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kSuccess;
        return LastError();
    }
}

namespace {

// Time left of a time-out begun at start; kInfinite stays.
int64_t Remaining(IClock& clock, uint64_t start, int64_t timeoutMs) {
    if (timeoutMs < 0) return kInfinite;
    const uint64_t elapsed = clock.NowMs() - start;
    // An expired limit gives exactly 0, never a negative number that would mean no limit: of 1000
    // ms with 250 gone, 750 remain.
    return elapsed >= static_cast<uint64_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int64_t>(elapsed);
}

}  // namespace

// Reads until the buffer is full, under one time-out for the whole transfer rather than per byte.
// On a time-out, stop or error, got holds the bytes already stored, so a caller can keep the
// partial data.
int32_t SerialPort::ReadExact(void* buffer, size_t size, size_t* got, int64_t timeoutMs, int stopFd) {
    if (got) *got = 0;
    if (fd_ < 0) return kInvalidHandle;
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    const uint64_t start = clock_->NowMs();
    while (done < size) {
        size_t n = 0;
        // Reading comes before waiting, so data already buffered is returned even with a time-out
        // of 0 or a stop already signalled.
        int32_t r = ReadAvailable(p + done, size - done, &n);
        if (r != kSuccess) {
            if (got) *got = done;
            return r;
        }
        done += n;
        if (done == size) break;
        short ready = 0;
        r = Wait(POLLIN, Remaining(*clock_, start, timeoutMs), stopFd, &ready);
        // Wait reports a stop as success without flags; here it becomes an abort.
        if (r == kSuccess && ready == 0) r = kOperationAborted;
        if (r == kSuccess && !(ready & POLLIN)) r = kIoDevice;  // hang-up or error
        if (r != kSuccess) {
            if (got) *got = done;
            return r;
        }
    }
    if (got) *got = done;
    return kSuccess;
}

// Returns as soon as at least one byte is there instead of filling the buffer. It waits at most
// once, and only if the first read found nothing.
int32_t SerialPort::ReadSome(void* buffer, size_t size, size_t* got, int64_t timeoutMs, int stopFd) {
    if (got) *got = 0;
    if (fd_ < 0) return kInvalidHandle;
    size_t n = 0;
    int32_t r = ReadAvailable(buffer, size, &n);
    if (r != kSuccess || n > 0 || size == 0) {
        if (got) *got = n;
        return r;
    }
    short ready = 0;
    r = Wait(POLLIN, timeoutMs, stopFd, &ready);
    if (r != kSuccess) return r;
    if (ready == 0) return kOperationAborted;
    if (!(ready & POLLIN)) return kIoDevice;
    // POLLIN promises no particular amount, so got may be well below size.
    return ReadAvailable(buffer, size, got);
}

// Success means the driver has accepted all bytes, not that they have left the line; Drain waits
// for that. The time-out covers the whole transfer, and written holds the accepted part on failure
// too.
int32_t SerialPort::Write(const void* data, size_t size, size_t* written, int64_t timeoutMs) {
    if (written) *written = 0;
    if (fd_ < 0) return kInvalidHandle;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    const uint64_t start = clock_->NowMs();
    while (done < size) {
        const ssize_t n = write(fd_, p + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // An interrupted write is repeated at once. A full queue falls through to the wait below.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (written) *written = done;
            return LastError();
        }
        short ready = 0;
        // Passes no stop descriptor, so a StopEvent does not cut a write short; only the time-out
        // or an error does.
        const int32_t r = Wait(POLLOUT, Remaining(*clock_, start, timeoutMs), -1, &ready);
        // Ready flags without POLLOUT mean an error or hang-up, which is reported as kIoDevice.
        if (r != kSuccess || !(ready & POLLOUT)) {
            if (written) *written = done;
            return r != kSuccess ? r : kIoDevice;
        }
    }
    if (written) *written = done;
    return kSuccess;
}

// Checks the queue every millisecond instead of calling tcdrain, which has no time-out. Sleeping
// through the port's clock lets a virtual clock expire the limit too.
int32_t SerialPort::Drain(int64_t timeoutMs) {
    if (fd_ < 0) return kInvalidHandle;
    const uint64_t start = clock_->NowMs();
    for (;;) {
        size_t left = 0;
        const int32_t r = OutputPending(&left);
        if (r != kSuccess) return r;
        if (left == 0) return kSuccess;
        // Tested after the queue, so output that has just emptied counts as success even when the
        // time is up.
        if (Remaining(*clock_, start, timeoutMs) == 0) return kTimeout;
        clock_->SleepMs(1);
    }
}

// Probes by really opening the port, which also applies the default line settings; the destructor
// closes it again. Returns 0 for usable, 1 for not found, 2 for in use or not permitted and -1 for
// other failures.
int SerialPort::CheckPort(std::string_view name, IClock* clock) {
    SerialPort port(clock);
    switch (port.Open(name)) {
        case kSuccess:
            return 0;
        case kFileNotFound:
            return 1;
        case kAccessDenied:
            return 2;
        default:
            return -1;
    }
}

}  // namespace vexo
