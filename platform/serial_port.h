// The one serial layer of the system: tty nodes through termios, opened
// non-blocking and exclusive (TIOCEXCL and an flock), rates without a
// B-constant through termios2, poll() with a stop descriptor for reads,
// time-outs and listener threads, and the modem lines through TIOCM*.
//
// Ports keep their Windows names: "COMn" (optionally "\\\\.\\COMn") is
// resolved through HKEY_LOCAL_MACHINE "HARDWARE\\DEVICEMAP\\SERIALCOMM",
// whose values name a node and hold its "COMn". Results are Win32 error
// numbers, the values callers compare; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

class IClock;

namespace win32 {
constexpr int32_t kSuccess = 0;
constexpr int32_t kInvalidFunction = 1;     // ERROR_INVALID_FUNCTION
constexpr int32_t kFileNotFound = 2;        // ERROR_FILE_NOT_FOUND
constexpr int32_t kAccessDenied = 5;        // ERROR_ACCESS_DENIED
constexpr int32_t kInvalidHandle = 6;       // ERROR_INVALID_HANDLE
constexpr int32_t kGenFailure = 31;         // ERROR_GEN_FAILURE
constexpr int32_t kSharingViolation = 32;   // ERROR_SHARING_VIOLATION
constexpr int32_t kInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
constexpr int32_t kOpenFailed = 110;        // ERROR_OPEN_FAILED
constexpr int32_t kOperationAborted = 995;  // ERROR_OPERATION_ABORTED
constexpr int32_t kIoDevice = 1117;         // ERROR_IO_DEVICE
constexpr int32_t kAlreadyInitialized = 1247;
constexpr int32_t kTimeout = 1460;                                 // ERROR_TIMEOUT
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);  // E_INVALIDARG
}  // namespace win32

// Win32 error number standing for an errno value of a tty call.
int32_t Win32ErrorFromErrno(int error);

// ---- port names ----

inline constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// "\\\\.\\COM7" -> "COM7"; other names unchanged.
std::string StripDevicePrefix(std::string_view name);
// The node entered for the port name (compared byte for byte after the
// prefix is stripped): kSuccess, or kFileNotFound when no entry has it.
int32_t ResolveSerialPort(std::string_view name, std::string* node);
// The entries of SERIALCOMM as (node, "COMn"), in stored order.
std::vector<std::pair<std::string, std::string>> SerialCommEntries();

// Serial nodes of the machine: /dev/ttyS* with a UART behind it, /dev/ttyUSB*,
// /dev/ttyACM*, in that order and by number.
std::vector<std::string> SerialNodesPresent();
// True for a node of those three kinds (by name).
bool IsSystemSerialNode(std::string_view node);
// Brings SERIALCOMM up to date: an entry of a system node that is gone is
// removed, a present node keeps its "COMn", a new one takes the lowest number
// no entry uses. Entries of other nodes (a user's or a test's
// pseudo-terminal) are never touched. Resolving a name does not fill the
// key: a program calls this at its start (zem's port scanner does it every
// cycle).
void RefreshSerialComm();
void RefreshSerialComm(const std::vector<std::string>& present);

// ---- stop descriptor ----

// An eventfd that wakes waits of a port (listener threads, blocking reads).
class StopEvent {
public:
    StopEvent();
    ~StopEvent();
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;
    void Signal();
    void Reset();
    bool IsSignalled() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// ---- the port ----

// Line settings in Win32 codes: parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space; stop bits 0 one, 1 one and a half, 2 two.
struct SerialLine {
    uint32_t baudRate = 9600;
    uint8_t dataBits = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
};

// Modem line bits (TIOCM_*).
enum ModemLine : int {
    kLineDtr = 0x002,
    kLineRts = 0x004,
    kLineCts = 0x020,
    kLineDcd = 0x040,
    kLineRing = 0x080,
    kLineDsr = 0x100,
};

// Line-error flags of ClearCommError (CE_*).
enum LineError : uint32_t {
    kErrRxOver = 0x0001,
    kErrOverrun = 0x0002,
    kErrRxParity = 0x0004,
    kErrFrame = 0x0008,
    kErrBreak = 0x0010,
};

// Time-out value for "wait without limit".
inline constexpr int64_t kInfinite = -1;

// One open tty. Time-outs are measured on the clock given at construction
// (the program's clock when none), so tests run them on a virtual clock.
// A port is used by one thread at a time, except Wait(), which a listener
// thread may run beside reads and writes.
class SerialPort {
public:
    explicit SerialPort(IClock* clock = nullptr);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens "COMn" through SERIALCOMM (an unknown name: kFileNotFound) in raw
    // mode, 9600 8N1, no flow control. A port another descriptor holds (its
    // lock taken, EBUSY, EACCES) is kAccessDenied; an open object gives
    // kAlreadyInitialized and stays open.
    int32_t Open(std::string_view name);
    // The same for a node path.
    int32_t OpenNode(const std::string& node);
    // Waits up to drainMs for unsent output, throws away what is still
    // stuck (so the kernel's close does not wait on it), releases the lock
    // and closes.
    // Closing a closed port does nothing.
    void Close(int64_t drainMs = 0);
    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& node() const { return node_; }
    IClock& clock() const { return *clock_; }

    // Line settings. A rate without a B-constant goes through termios2.
    int32_t SetLine(const SerialLine& line);
    int32_t GetLine(SerialLine* line) const;
    int32_t SetBaudRate(uint32_t rate);
    int32_t GetBaudRate(uint32_t* rate) const;
    // RTS/CTS and XON/XOFF flow control in the driver.
    int32_t SetFlow(bool rtsCts, bool xonXoff);
    int32_t GetFlow(bool* rtsCts, bool* xonXoff) const;
    // The characters that XON/XOFF uses.
    int32_t SetFlowChars(uint8_t xon, uint8_t xoff);

    // Modem lines: TIOCMGET, TIOCMBIS, TIOCMBIC.
    int32_t GetModemLines(int* bits) const;
    int32_t RaiseModemLines(int bits);
    int32_t LowerModemLines(int bits);
    int32_t SetBreak(bool on);

    // Throws away received and/or unsent bytes.
    int32_t Purge(bool input, bool output);
    int32_t InputPending(size_t* count) const;
    int32_t OutputPending(size_t* count) const;
    // Line errors (CE_*) counted by the driver since the last call; 0 where
    // the driver keeps no counts (a pseudo-terminal).
    uint32_t TakeLineErrors();

    // Waits until the port is readable (POLLIN) and/or writable (POLLOUT),
    // the stop descriptor (-1: none) is signalled, or the time-out passes.
    // kSuccess with *ready holding the port's poll events (0 when woken by
    // the stop descriptor), kTimeout, or the error of poll.
    int32_t Wait(short events, int64_t timeoutMs, int stopFd, short* ready) const;
    // Reads what the driver holds now, up to size bytes (never waits).
    int32_t ReadAvailable(void* buffer, size_t size, size_t* got);
    // Reads until size bytes have arrived, the time-out passes (kTimeout,
    // with *got the bytes that did arrive) or the stop descriptor is
    // signalled (kOperationAborted).
    int32_t ReadExact(void* buffer, size_t size, size_t* got, int64_t timeoutMs, int stopFd = -1);
    // Reads what arrives first: waits up to the time-out for one byte, then
    // takes everything the driver holds (up to size). kTimeout with 0 bytes.
    int32_t ReadSome(void* buffer, size_t size, size_t* got, int64_t timeoutMs, int stopFd = -1);
    // Writes all bytes into the driver, waiting for room up to the time-out
    // (kTimeout, with *written the bytes taken).
    int32_t Write(const void* data, size_t size, size_t* written, int64_t timeoutMs);
    // Waits until the driver has sent everything (kTimeout when not in time).
    int32_t Drain(int64_t timeoutMs);

    // Opens and closes a port once: 0 available, 1 not present, 2 in use,
    // -1 any other failure.
    static int CheckPort(std::string_view name, IClock* clock = nullptr);

private:
    int32_t Configure(const SerialLine& line);
    IClock* clock_;
    int fd_ = -1;
    std::string node_;
    uint32_t icount_[5] = {};  // frame, overrun, parity, brk, buf_overrun
};

// True when the clock is the real steady clock (a wait can then sleep in
// poll itself; on another clock it is stepped in 1 ms sleeps of the clock).
bool IsRealClock(IClock& clock);

}  // namespace vexo
