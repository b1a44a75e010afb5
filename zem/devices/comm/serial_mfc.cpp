/*
 * Runs a serial port for a device link and carries its events from a listener thread to a target
 * on the UI thread. The listener polls its own copy of the port's descriptor and calls OnEvent,
 * which posts the message through the dispatcher. After a report of received bytes it stops
 * watching for more until the consumer has drained them and calls ClearEventPending. Stop and wake
 * events break its poll, and a state block shared with the thread lets a close give up on a late
 * listener. Calls store their outcome in the last error, so it must be read before the next call.
 */
#include "zem/devices/comm/serial_mfc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/ui_dispatcher.h"
#include "platform/window_messages.h"

namespace zem {

using namespace vexo::win32;

namespace {

// The unlimited value has to be mapped: widened as it stands, it would be a finite wait of
// 4,294,967,295 ms, about 49 days.
int64_t Limit(uint32_t timeoutMs) {
    return timeoutMs == kSerialInfinite ? vexo::kInfinite : static_cast<int64_t>(timeoutMs);
}

}  // namespace

// ---- CSerial ----

CSerial::CSerial(vexo::IClock* clock) : port_(clock) {}

CSerial::~CSerial() { port_.Close(); }

int32_t CSerial::Open(const char* device, uint32_t, uint32_t, bool overlapped) {
    Result(kSuccess);
    // A second open is refused before anything is touched, so the running port keeps its settings.
    if (port_.IsOpen()) return Result(kAlreadyInitialized);
    if (!device) return Result(kFileNotFound);
    const int32_t r = port_.Open(device);
    if (r != kSuccess) return Result(r);
    overlapped_ = overlapped;
    dcb_ = SerialControlBlock{};
    lastEvent_ = 0;
    eventMask_ = kDefaultEventMask;
    readMode_ = 0;
    // A cancel signalled before this open would otherwise end the first event wait.
    cancel_.Reset();
    {
        std::lock_guard<std::mutex> lock(errorsMutex_);
        port_.TakeLineErrors();
    }
    return kSuccess;
}

int32_t CSerial::Close() {
    Result(kSuccess);
    // Unsent output drains first; the rest is thrown away, so the kernel's
    // close does not wait on a stalled line.
    port_.Close(kCloseDrainMs);
    // With an empty mask TakeEvent gives 0 after the close, even if an event was still stored.
    eventMask_ = 0;
    return kSuccess;
}

int32_t CSerial::Configure(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits) {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    GetLineErrors();
    // Both directions are emptied before the line changes, so output not yet sent is lost as well;
    // write only after configuring.
    port_.Purge(true, true);
    const int32_t r = port_.SetLine({baudRate, dataBits, parity, stopBits});
    if (r != kSuccess) return Result(r);
    // The shadow changes only once the port has taken the settings; after a failure the getters
    // still answer the old ones.
    dcb_.baudRate = baudRate;
    dcb_.byteSize = dataBits;
    dcb_.parity = parity;
    dcb_.stopBits = stopBits;
    dcb_.fParity = parity != 0;
    return kSuccess;
}

int32_t CSerial::SetEventChar(uint8_t character, bool adjustMask) {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    dcb_.evtChar = character;
    // SetEventMask is virtual: on a port with a listener this also wakes the thread to read the
    // new mask.
    if (adjustMask) return SetEventMask(GetEventMask() | EV_RXFLAG);
    return kSuccess;
}

int32_t CSerial::SetEventMask(uint32_t mask) {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    eventMask_ = mask;
    return kSuccess;
}

int32_t CSerial::WaitForEvent(uint32_t timeoutMs) {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    // Without overlapped I/O even a time-out of 0 is refused; Read and Write keep the same rule.
    if (!overlapped_ && timeoutMs != kSerialInfinite) return Result(kInvalidFunction);
    const short events = (eventMask_ & EV_RXCHAR) ? POLLIN : 0;
    short ready = 0;
    const int32_t r = port_.Wait(events, Limit(timeoutMs), cancel_.fd(), &ready);
    if (r != kSuccess) return Result(r);
    // Success with nothing ready means the wait was cancelled. The signal is used up here, or the
    // next wait would end at once too.
    if (ready == 0) {
        cancel_.Reset();
        return Result(kOperationAborted);
    }
    // Received bytes win over an error reported at the same time; any other ready bit counts as
    // EV_ERR.
    lastEvent_ = (ready & POLLIN) ? EV_RXCHAR : EV_ERR;
    return kSuccess;
}

int32_t CSerial::SetFlowControl(int32_t mode) {
    Result(kSuccess);
    struct Mode {
        bool cts, dsr;
        uint8_t dtr;
        bool outX, inX;
        uint8_t rts;
    };
    static const Mode kModes[] = {
        {false, false, DTR_CONTROL_DISABLE, false, false, RTS_CONTROL_DISABLE},
        {true, true, DTR_CONTROL_HANDSHAKE, false, false, RTS_CONTROL_HANDSHAKE},
        {false, false, DTR_CONTROL_DISABLE, true, true, RTS_CONTROL_DISABLE},
        {false, false, DTR_CONTROL_HANDSHAKE, true, true, RTS_CONTROL_HANDSHAKE},
        {false, false, DTR_CONTROL_HANDSHAKE, false, false, RTS_CONTROL_DISABLE},
    };
    // The mode is checked before the port, so a bad mode gives kInvalidArg even when the port is
    // closed.
    if (mode < 0 || mode > 4) return Result(kInvalidArg);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    const Mode& m = kModes[mode];
    // The driver does RTS/CTS and XON/XOFF; a DTR handshake keeps DTR up,
    // a disabled line is held low (a pseudo-terminal has no lines).
    const int32_t r = port_.SetFlow(m.cts && m.rts == RTS_CONTROL_HANDSHAKE, m.outX && m.inX);
    if (r != kSuccess) return Result(r);
    // Mode 4, for example, raises DTR and lowers RTS, with no flow control left to the driver;
    // mode 0 lowers both lines.
    const int up = (m.dtr != DTR_CONTROL_DISABLE ? vexo::kLineDtr : 0) |
                   (m.rts != RTS_CONTROL_DISABLE ? vexo::kLineRts : 0);
    const int down = (vexo::kLineDtr | vexo::kLineRts) & ~up;
    if (up) port_.RaiseModemLines(up);
    if (down) port_.LowerModemLines(down);
    dcb_.fOutxCtsFlow = m.cts;
    dcb_.fOutxDsrFlow = m.dsr;
    dcb_.fDtrControl = m.dtr;
    dcb_.fOutX = m.outX;
    dcb_.fInX = m.inX;
    dcb_.fRtsControl = m.rts;
    return kSuccess;
}

int32_t CSerial::SetReadMode(int32_t mode) {
    Result(kSuccess);
    if (mode != 0 && mode != 1) return Result(kInvalidArg);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    readMode_ = mode;
    return kSuccess;
}

int32_t CSerial::GetBaudRate() {
    Result(kSuccess);
    uint32_t rate = 0;
    // The rate is asked of the port itself, unlike the other settings, which come from the shadow
    // block.
    const int32_t r = port_.GetBaudRate(&rate);
    if (r != kSuccess) {
        Result(r);
        return -1;
    }
    return static_cast<int32_t>(rate);
}

int32_t CSerial::GetDataBits() {
    Result(kSuccess);
    // The comma stores the error first and then returns -1, so the caller finds the reason in the
    // last error.
    if (!port_.IsOpen()) return Result(kInvalidHandle), -1;
    return dcb_.byteSize;
}

int32_t CSerial::GetParity() {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle), -1;
    return dcb_.fParity ? dcb_.parity : 0;
}

int32_t CSerial::GetStopBits() {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle), -1;
    return dcb_.stopBits;
}

int32_t CSerial::GetFlowControl() {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle), -1;
    // Only three answers exist, and the lines are tested first: mode 3 reads back as 1, mode 2 as
    // 2, and modes 0 and 4 as 0.
    if (dcb_.fDtrControl == DTR_CONTROL_HANDSHAKE && dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE) return 1;
    if (dcb_.fOutX && dcb_.fInX) return 2;
    return 0;
}

uint32_t CSerial::GetEventMask() {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle), 0;
    return eventMask_;
}

uint8_t CSerial::GetEventChar() {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle), 0;
    return dcb_.evtChar;
}

int32_t CSerial::WriteText(const char* text, uint32_t* written, uint32_t timeoutMs) {
    return Write(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, written, timeoutMs);
}

int32_t CSerial::Write(const void* data, uint32_t size, uint32_t* written, uint32_t timeoutMs) {
    Result(kSuccess);
    // Cleared before the checks, so the count is defined on every early return.
    if (written) *written = 0;
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    if (!overlapped_ && timeoutMs != kSerialInfinite) return Result(kInvalidFunction);
    size_t n = 0;
    const int32_t r = port_.Write(data, size, &n, Limit(timeoutMs));
    // A write that fails part way still reports and counts what went out, and the listener still
    // watches those bytes drain.
    if (written) *written = static_cast<uint32_t>(n);
    bytesWritten_ += n;
    if (n > 0) AfterWrite();
    return Result(r);
}

int32_t CSerial::Read(void* buffer, uint32_t size, uint32_t* read, uint32_t timeoutMs) {
    Result(kSuccess);
    if (read) *read = 0;
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    if (!overlapped_ && timeoutMs != kSerialInfinite) return Result(kInvalidFunction);
    size_t n = 0;
    int32_t r;
    if (readMode_ == 0) {
        // This mode does not wait, so the time-out has no effect beyond the check above.
        r = port_.ReadAvailable(buffer, size, &n);
    } else {
        // A cancel signalled before this point is dropped; only one that comes during the read
        // ends it. WaitForEvent, by contrast, honours an earlier one.
        cancel_.Reset();
        r = port_.ReadExact(buffer, size, &n, Limit(timeoutMs), cancel_.fd());
    }
    // Bytes that did arrive are handed over even when the wait ended early.
    if (read) *read = static_cast<uint32_t>(n);
    bytesRead_ += n;
    return Result(r);
}

int32_t CSerial::PurgeBuffers() {
    Result(kSuccess);
    return Result(port_.Purge(true, true));
}

int32_t CSerial::SendBreak() {
    Result(kSuccess);
    int32_t r = port_.SetBreak(true);
    if (r != kSuccess) return Result(r);
    // The caller's thread is held for these 100 ms, measured on the port's clock.
    Clock().SleepMs(100);
    return Result(port_.SetBreak(false));
}

uint32_t CSerial::TakeEvent() {
    // The stored event is cleared whole, so one hidden by the mask is lost and does not show up
    // after a later mask change. Only WaitForEvent stores events here; those of the listener go to
    // OnEvent.
    const uint32_t event = lastEvent_.exchange(0) & eventMask_;
    return event;
}

uint32_t CSerial::GetLineErrors() {
    std::lock_guard<std::mutex> lock(errorsMutex_);
    return port_.TakeLineErrors();
}

bool CSerial::ModemLine(int line) {
    int bits = 0;
    const int32_t r = port_.GetModemLines(&bits);
    Result(r);
    // False means either a low line or a failed query; the last error tells them apart.
    return r == kSuccess && (bits & line) != 0;
}

bool CSerial::GetCts() { return ModemLine(vexo::kLineCts); }
bool CSerial::GetDsr() { return ModemLine(vexo::kLineDsr); }
bool CSerial::GetRing() { return ModemLine(vexo::kLineRing); }
bool CSerial::GetRlsd() { return ModemLine(vexo::kLineDcd); }

int32_t CSerial::CancelPendingIo() {
    Result(kSuccess);
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    cancel_.Signal();
    return kSuccess;
}

int CSerial::CheckPort(const char* device, vexo::IClock* clock) {
    return device ? vexo::SerialPort::CheckPort(device, clock) : 1;
}

// ---- CSerialEx ----

struct CSerialEx::Listener {
    // Guards ended, which the thread sets as it finishes and StopListener waits for through cv.
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    // The object served; cleared when a stop gives up waiting, so a late
    // thread touches nothing of it.
    std::mutex ownerMutex;
    CSerialEx* owner = nullptr;
    int fd = -1;  // own descriptor of the port, valid while the thread lives
    vexo::StopEvent stop;
    vexo::StopEvent wake;
    std::atomic<bool> txWatch{false};
    std::thread thread;
    // The thread and the port object share this block, so the descriptor closes only when the last
    // of them lets go.
    ~Listener() {
        if (fd >= 0) close(fd);
    }
};

CSerialEx::CSerialEx(vexo::IClock* clock) : CSerial(clock) {}

CSerialEx::~CSerialEx() { CSerialEx::Close(); }

int32_t CSerialEx::Open(const char* device, uint32_t inQueue, uint32_t outQueue, bool startListener) {
    // The last argument has another meaning than in the base class: there it asks for overlapped
    // I/O, here for the listener. Overlapped is always on, so finite time-outs work.
    const int32_t r = CSerial::Open(device, inQueue, outQueue, true);
    if (r != kSuccess) return r;
    if (startListener) return StartListener();
    return kSuccess;
}

int32_t CSerialEx::Close() {
    // The thread goes first, because it calls into this object and its port.
    StopListener(kListenerStopMs);
    return CSerial::Close();
}

int32_t CSerialEx::SetEventMask(uint32_t mask) {
    const int32_t r = CSerial::SetEventMask(mask);
    WakeListener();
    return r;
}

void CSerialEx::WakeListener() {
    if (auto l = listener_) l->wake.Signal();
}

void CSerialEx::AfterWrite() {
    if (auto l = listener_) {
        // The flag is set before the wake: in the other order the thread could look, find no watch
        // and go back to sleep without limit.
        l->txWatch.store(true);
        l->wake.Signal();
    }
}

int32_t CSerialEx::StartListener() {
    Result(kSuccess);
    if (listener_) return kSuccess;
    if (!port_.IsOpen()) return Result(kInvalidHandle);
    auto state = std::make_shared<Listener>();
    // A copy of the descriptor stays valid for a listener that outlives the port's close; the
    // port's own number could by then belong to another file.
    state->fd = fcntl(port_.fd(), F_DUPFD_CLOEXEC, 0);
    if (state->fd < 0 || state->stop.fd() < 0 || state->wake.fd() < 0)
        return Result(vexo::Win32ErrorFromErrno(errno));
    // Set before the thread starts, since a thread that finds no owner ends at once.
    state->owner = this;
    try {
        state->thread = std::thread(&CSerialEx::RunListener, state);
    } catch (const std::system_error& e) {
        return Result(vexo::Win32ErrorFromErrno(e.code().value()));
    }
    listener_ = std::move(state);
    return kSuccess;
}

int32_t CSerialEx::StopListener(uint32_t timeoutMs) {
    // Taken out first, so from here on writes and mask changes no longer reach this listener. Must
    // not be called from OnEvent: that runs on the listener thread, which would then wait for its
    // own end.
    auto state = std::move(listener_);
    if (!state) return kSuccess;
    state->stop.Signal();
    bool ended;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (timeoutMs == kSerialInfinite) {
            state->cv.wait(lock, [&] { return state->ended; });
            ended = true;
        } else {
            ended = vexo::WaitOnClock(Clock(), lock, state->cv, timeoutMs, [&] { return state->ended; });
        }
    }
    if (ended) {
        state->thread.join();
    } else {
        // The thread holds this lock while it is in OnEvent, so once it is taken no call is
        // running, and with the owner cleared none can begin.
        std::lock_guard<std::mutex> lock(state->ownerMutex);
        state->owner = nullptr;
        state->thread.detach();
    }
    return kSuccess;
}

void CSerialEx::RunListener(std::shared_ptr<Listener> state) {
    Listener& l = *state;
    for (;;) {
        bool hold;
        uint32_t mask;
        {
            // Hold and mask are read anew on each turn, which is why a wake is enough to make a
            // change count.
            std::lock_guard<std::mutex> lock(l.ownerMutex);
            if (!l.owner) break;
            hold = l.owner->HoldsReceiveEvents();
            mask = l.owner->eventMask_.load();
        }
        // poll is level-triggered: received bytes are watched only while no
        // report of them waits for its consumer.
        const short watch = (mask & EV_RXCHAR) && !hold ? POLLIN : 0;
        const bool tx = l.txWatch.load();
        pollfd fds[3] = {{l.fd, watch, 0}, {l.stop.fd(), POLLIN, 0}, {l.wake.fd(), POLLIN, 0}};
        // Poll does not tell when output has drained, so while a write is watched the queue is
        // looked at every millisecond; otherwise the thread sleeps until something happens.
        const int r = poll(fds, 3, tx ? 1 : -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the port, so a stop wins over bytes that are waiting.
        if (fds[1].revents) break;
        if (fds[2].revents) l.wake.Reset();  // a changed mask or a released hold
        // After a hang-up, bytes that are watched for and still unread are reported before the
        // loop ends.
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) break;
        uint32_t event = 0;
        if (watch && (fds[0].revents & POLLIN)) event |= EV_RXCHAR;
        if (tx) {
            int left = 0;
            // Without EV_TXEMPTY in the mask nobody wants the report, so the watch ends. A failed
            // query counts as drained, or the thread would keep polling every millisecond.
            if (!(mask & EV_TXEMPTY)) {
                l.txWatch.store(false);
            } else if (ioctl(l.fd, TIOCOUTQ, &left) != 0 || left == 0) {
                l.txWatch.store(false);
                event |= EV_TXEMPTY;
            }
        }
        if (!event) continue;
        std::lock_guard<std::mutex> lock(l.ownerMutex);
        // The owner may have been cleared during the poll. The lock is then kept through OnEvent,
        // so the object cannot be given up in the middle of the call.
        if (!l.owner) break;
        const uint32_t errors = l.owner->GetLineErrors();
        l.owner->OnEvent(event, errors);
    }
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        // Set under the lock, so a stop that has just tested it cannot miss the notification. The
        // listener also gets here after a hang-up, yet IsListening stays true until StopListener.
        l.ended = true;
    }
    l.cv.notify_all();
}

// ---- CSerialWnd ----

CSerialWnd::CSerialWnd(vexo::IUiDispatcher* dispatcher, vexo::IClock* clock)
    : CSerialEx(clock), dispatcher_(dispatcher), generation_(std::make_shared<std::atomic<uint64_t>>(0)) {}

CSerialWnd::~CSerialWnd() { CSerialWnd::Close(); }

int32_t CSerialWnd::Open(const char* device, ISerialMessageTarget* target, uint32_t message,
                         intptr_t parameter, uint32_t inQueue, uint32_t outQueue) {
    if (IsOpen()) return Result(kAlreadyInitialized);
    // Opened without the listener: target, message and parameter must be in place before the first
    // event can be reported.
    const int32_t r = CSerialEx::Open(device, inQueue, outQueue, false);
    if (r != kSuccess) return r;
    target_ = target;
    if (message == 0) {
        if (selector_ == 1)
            message = vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg");
        else if (selector_ == 2)
            message = vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg2");
    }
    message_ = message;
    parameter_ = parameter;
    // A flag left standing from an earlier opening would keep received bytes from being reported.
    eventPending_.store(false, std::memory_order_release);
    generation_->fetch_add(1);
    const int32_t started = StartListener();
    if (started != kSuccess) {
        CSerialEx::Close();
        // The close has just set the last error to success, so the reason of the failed start is
        // stored again.
        return Result(started);
    }
    return kSuccess;
}

int32_t CSerialWnd::Close() {
    // Posts still queued belong to the old generation and call nothing.
    generation_->fetch_add(1);
    const int32_t r = CSerialEx::Close();
    target_ = nullptr;
    message_ = 0;
    return r;
}

int32_t CSerialWnd::OnEvent(uint32_t event, uint32_t errors) {
    ISerialMessageTarget* target = target_.load();
    if (!target || !dispatcher_) return 0;
    const uint32_t message = message_.load();
    // Event in the low 16 bits, line errors above: event 0x0005 with errors 0x0002 gives
    // 0x00020005.
    const uintptr_t wParam = (event & 0xFFFF) | (static_cast<uintptr_t>(errors & 0xFFFF) << 16);
    const intptr_t lParam = parameter_.load();
    const uint64_t generation = generation_->load();
    // Set before the post, so a consumer that has already drained cannot
    // find it still unset and leave it standing. Only reports of received
    // bytes set it: the consumer clears it when it has drained them, and
    // has nothing to clear for EV_TXEMPTY.
    if (event & EV_RXCHAR) eventPending_.store(true, std::memory_order_release);
    // The call captures copies and not this object, so it can run after the port is gone; the
    // shared counter then tells it to do nothing.
    dispatcher_->Post([gate = generation_, generation, target, message, wParam, lParam] {
        if (gate->load() == generation) target->OnSerialMessage(message, wParam, lParam);
    });
    return 1;
}

void CSerialWnd::ClearEventPending() {
    // Cleared before the wake, or the thread could still see the hold and sleep again. Bytes that
    // arrived meanwhile are reported at once, as poll still finds them.
    eventPending_.store(false, std::memory_order_release);
    WakeListener();
}

// ---- CSerialMFC ----

CSerialMFC::CSerialMFC(int32_t selector, vexo::IUiDispatcher* dispatcher, vexo::IClock* clock)
    : CSerialWnd(dispatcher, clock) {
    // The selector belongs to the base class, so it is set here; Open reads it to choose the
    // default message.
    selector_ = selector;
}

// The listener calls this object's handlers: it is stopped before any base
// destructor runs.
CSerialMFC::~CSerialMFC() { CSerialWnd::Close(); }

int32_t CSerialMFC::Open(const char* device, ISerialMessageTarget* window, uint32_t message,
                         intptr_t parameter, uint32_t inQueue, uint32_t outQueue) {
    return CSerialWnd::Open(device, window, message, parameter, inQueue, outQueue);
}

}  // namespace zem
