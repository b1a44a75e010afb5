/*
 * Moves bytes between a serial port and its owner with two threads. Input runs from Worker::Run
 * into rx_, then through a posted Received to OfferData, which sets available_ and raises
 * OnDataAvailable; Read advances rxRead_ and wakes the worker. Output runs from Write to SetChunk,
 * and a drained chunk posts SendNext, which sends the next one or raises OnDataSent. rx_ and its
 * offsets are shared under rxMutex_. Posted calls carry a session number, so those left from an
 * earlier opening are dropped.
 */
#include "vekstation/vek/uPruComport.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"

namespace vek {

using namespace vexo;

namespace {

// Modem lines of the open port itself; a port without them reads as 0.
class SerialPortLines final : public IPortLines {
public:
    explicit SerialPortLines(SerialPort& port) : port_(port) {}
    int Get() override {
        int bits = 0;
        return port_.GetModemLines(&bits) == win32::kSuccess ? bits : 0;
    }
    void Raise(int bits) override { port_.RaiseModemLines(bits); }
    void Lower(int bits) override { port_.LowerModemLines(bits); }

private:
    SerialPort& port_;
};

// While the driver still holds output, and while the modem lines are
// watched, the worker looks again after these intervals (TIOCMIWAIT cannot
// be woken by the stop descriptor, so the lines are sampled).
constexpr int kDrainPollMs = 2;
constexpr int kLinePollMs = 10;

}  // namespace

// ---- TFlowCtrl ----

TDtrControl TFlowCtrl::RxDtrControl() const {
    // Both mask bits together, 0x30, would read as dtrDisable; the setter's table has no such
    // entry.
    switch (bits_ & kDtrControlMask) {
        case 0x10:
            return TDtrControl::dtrEnable;
        case 0x20:
            return TDtrControl::dtrHandshake;
        default:
            return TDtrControl::dtrDisable;
    }
}

void TFlowCtrl::SetRxDtrControl(TDtrControl value) {
    // Indexed by the enum's value, so the table must follow the order of TDtrControl.
    static const uint32_t kBits[] = {0x00, 0x10, 0x20};
    SetBits(kDtrControlMask, kBits[static_cast<int>(value)]);
}

TRtsControl TFlowCtrl::RxRtsControl() const {
    // The field's four values match the enum order: the initial 0x1011 gives 0x1000 >> 12 = 1,
    // rtsEnable.
    return static_cast<TRtsControl>((bits_ & kRtsControlMask) >> 12);
}

void TFlowCtrl::SetRxRtsControl(TRtsControl value) {
    SetBits(kRtsControlMask, static_cast<uint32_t>(value) << 12);
}

void TFlowCtrl::SetFlag(uint32_t mask, bool on) { SetBits(mask, on ? mask : 0); }

// Changes the bits under mask and leaves the others. From 0x1011, dtrHandshake gives 0x1021. An
// unchanged result returns before Apply, so the port is not touched.
void TFlowCtrl::SetBits(uint32_t mask, uint32_t value) {
    const uint32_t bits = (bits_ & ~mask) | (value & mask);
    if (bits == bits_) return;
    bits_ = bits;
    Apply();
}

void TFlowCtrl::Apply() { owner_.ApplyFlow(); }

// ---- the worker ----

class TPruComPort::Worker {
public:
    // Binds to serial_ and Lines(), so OpenPort must have created both. The port options are
    // sampled here: a later SetPortOptions takes effect with the next opening.
    Worker(TPruComPort& owner, uint64_t session)
        : owner_(owner),
          port_(*owner.serial_),
          lines_(owner.Lines()),
          session_(owner.session_),
          sessionId_(session),
          dispatcher_(owner.dispatcher_),
          watchLines_(owner.portOptions_ & EventCtsDsr),
          watchErrors_(owner.portOptions_ & EventError) {}

    ~Worker() { Stop(); }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }

    // The signal must precede the join, since the poll may wait without a time limit. ClosePort
    // calls this before the destructor does; joinable() then skips the second join.
    void Stop() {
        stop_.Signal();
        if (thread_.joinable()) thread_.join();
    }

    void Wake() { wake_.Signal(); }

    // Takes the next chunk to write (the previous one has been reported).
    void SetChunk(const uint8_t* data, size_t size) {
        {
            // Copies the bytes, because SendNext may clear txBuf_ right after handing them over.
            // The wake-up makes a poll that was started without POLLOUT begin again with it.
            std::lock_guard<std::mutex> lock(chunkMutex_);
            chunk_.assign(data, data + size);
            chunkDone_ = 0;
        }
        Wake();
    }

    // The worker posts at most one "received" at a time; the owner clears
    // the mark before it looks at the buffer.
    std::atomic<bool> receivedPosted{false};

private:
    void Post(void (TPruComPort::*method)()) {
        Post([owner = &owner_, method] { (owner->*method)(); });
    }
    // The posted call shares ownership of the session counter, since it may run after the
    // component is gone. It touches owner only while the counter still holds this opening's
    // number.
    void Post(std::function<void()> fn) {
        auto session = session_;
        TPruComPort* owner = &owner_;
        const uint64_t id = sessionId_;
        dispatcher_.Post([session, id, owner, fn = std::move(fn)] {
            if (session->load() == id) owner->Dispatch(fn);
        });
    }
    void PostLines(int lines, bool cts) {
        Post([owner = &owner_, lines, cts] {
            const auto& handler = cts ? owner->OnCtsChanged : owner->OnDsrChanged;
            if (handler) handler(owner, (lines & (cts ? kLineCts : kLineDsr)) != 0);
        });
    }
    // Closing joins this thread, so the worker cannot do it itself and leaves it to the UI thread.
    void PostClose() {
        Post([owner = &owner_] { owner->SetActive(false); });
    }

    void Run() {
        // The owner learns the initial line states, with or without watching.
        int lines = lines_.Get();
        // Only raised lines are reported at the start; a line that is down posts nothing.
        if (lines & kLineCts) PostLines(lines, true);
        if (lines & kLineDsr) PostLines(lines, false);

        std::vector<uint8_t> scratch(4096);
        for (;;) {
            size_t room = Room();
            bool writing = false;
            {
                std::lock_guard<std::mutex> lock(chunkMutex_);
                writing = chunkDone_ < chunk_.size();
            }
            // POLLIN is left out without room and POLLOUT without a chunk; otherwise poll would
            // return at once, again and again, with nothing the worker could do.
            short events = 0;
            if (room > 0) events |= POLLIN;
            if (writing) events |= POLLOUT;
            int timeout = -1;
            if (awaitingEmpty_)
                timeout = kDrainPollMs;
            else if (watchLines_)
                timeout = kLinePollMs;
            pollfd fds[3] = {{port_.fd(), events, 0}, {stop_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
            const int r = poll(fds, 3, timeout);
            // An interrupted poll counts as a pass without events: r is negative, so got becomes
            // 0. The stop descriptor is tested before the port, so waiting input does not delay a
            // stop.
            if (r < 0 && errno != EINTR) break;
            if (r > 0 && fds[1].revents) break;
            // Reset before the next pass reads the room and the chunk again. Callers change the
            // state first and signal afterwards, so a wake-up cleared here has its change seen
            // there.
            if (r > 0 && fds[2].revents) wake_.Reset();
            const short got = r > 0 ? fds[0].revents : 0;

            // Input comes before a hang-up: with POLLIN and POLLHUP both set, the bytes are read
            // first and a later pass without POLLIN closes the port.
            if (got & POLLIN) {
                room = Room();  // RxBuffer may have changed while the worker waited
                size_t n = 0;
                if (port_.ReadAvailable(scratch.data(), std::min(room, scratch.size()), &n) !=
                    win32::kSuccess) {
                    PostClose();
                    return;
                }
                if (n > 0) {
                    // Posted with the bytes, so that whoever sees them buffered
                    // finds their hand-over queued too.
                    std::lock_guard<std::mutex> lock(owner_.rxMutex_);
                    owner_.rx_.insert(owner_.rx_.end(), scratch.begin(), scratch.begin() + n);
                    // exchange returns the old mark, so three reads before the UI thread gets to
                    // Received queue one call, not three.
                    if (!receivedPosted.exchange(true)) Post(&TPruComPort::Received);
                }
            } else if (got & (POLLHUP | POLLERR | POLLNVAL)) {
                // The line is gone: the port is closed on the UI thread.
                PostClose();
                return;
            }

            if (got & POLLOUT) WriteSome();
            if (awaitingEmpty_) {
                size_t left = 0;
                // A failed query counts as drained, so the send queue goes on instead of waiting
                // for an answer. Clearing the flag first gives one SendNext per chunk.
                if (port_.OutputPending(&left) != win32::kSuccess || left == 0) {
                    awaitingEmpty_ = false;
                    Post(&TPruComPort::SendNext);
                }
            }

            // The errors are taken from the port even when EventError is off; the option decides
            // only about posting them.
            if (const uint32_t errors = port_.TakeLineErrors(); errors && watchErrors_)
                Post([owner = &owner_, errors] {
                    if (owner->OnError) owner->OnError(owner, errors);
                });
            if (watchLines_) {
                const int now = lines_.Get();
                // The xor leaves the bits that differ from the last sample. A line that rises and
                // falls between two samples goes unnoticed.
                if ((now ^ lines) & kLineCts) PostLines(now, true);
                if ((now ^ lines) & kLineDsr) PostLines(now, false);
                lines = now;
            }
        }
    }

    // Free space of the receive buffer below RxBuffer unread bytes.
    size_t Room() {
        // Counts the bytes past rxRead_, not all of rx_: with RxBuffer 8192, 10000 held and 4000
        // read, 6000 are unread and 2192 free. If RxBuffer was lowered below the unread count, the
        // result is 0 instead of a wrapped subtraction.
        std::lock_guard<std::mutex> lock(owner_.rxMutex_);
        const size_t cap = std::max<uint32_t>(owner_.rxBuffer_, 1);
        const size_t unread = owner_.rx_.size() - owner_.rxRead_;
        return unread < cap ? cap - unread : 0;
    }

    void WriteSome() {
        std::lock_guard<std::mutex> lock(chunkMutex_);
        if (chunkDone_ >= chunk_.size()) return;
        size_t written = 0;
        // May take part of the chunk: after 60 of 100 bytes chunkDone_ is 60, and the next POLLOUT
        // continues from there. A time-out keeps the rest for that pass.
        const int32_t r = port_.Write(chunk_.data() + chunkDone_, chunk_.size() - chunkDone_, &written, 0);
        chunkDone_ += written;
        if (r != win32::kSuccess && r != win32::kTimeout)
            chunkDone_ = chunk_.size();  // a failed write ends the chunk
        // Also reached after a failed write, so SendNext still runs and later chunks are not held
        // up.
        if (chunkDone_ == chunk_.size()) awaitingEmpty_ = true;
    }

    TPruComPort& owner_;
    SerialPort& port_;
    IPortLines& lines_;
    std::shared_ptr<std::atomic<uint64_t>> session_;
    const uint64_t sessionId_;
    IUiDispatcher& dispatcher_;
    const bool watchLines_;
    const bool watchErrors_;
    StopEvent stop_;
    StopEvent wake_;
    std::mutex chunkMutex_;
    std::vector<uint8_t> chunk_;
    size_t chunkDone_ = 0;
    bool awaitingEmpty_ = false;  // worker thread only
    std::thread thread_;
};

// ---- TPruComPort ----

TPruComPort::TPruComPort(IUiDispatcher& dispatcher, ITimerHost& timers, int timerId)
    : dispatcher_(dispatcher),
      timers_(timers),
      timerId_(timerId),
      session_(std::make_shared<std::atomic<uint64_t>>(0)) {}

// destroying_ keeps ClosePort from calling OnDataAvailable on a dying object, and the catch keeps
// exceptions inside the destructor, where an escaping one would end the program.
TPruComPort::~TPruComPort() {
    destroying_ = true;
    try {
        if (open_) ClosePort();
    } catch (...) {
    }
    timers_.StopTimer(timerId_);
    session_->store(0);
}

void TPruComPort::SetBaudrate(int32_t value) {
    baudrate_ = value;
    ApplyLine();
}

void TPruComPort::SetByteSize(uint8_t value) {
    byteSize_ = value;
    ApplyLine();
}

void TPruComPort::SetParity(TParity value) {
    parity_ = value;
    ApplyLine();
}

void TPruComPort::SetStopBits(TStopBits value) {
    stopBits_ = value;
    ApplyLine();
}

// While the port is closed the setters just store their values; OpenPort calls this once the port
// exists. While it is open, changing one setting sends all four.
void TPruComPort::ApplyLine() {
    if (!serial_ || !serial_->IsOpen()) return;
    SerialLine line;
    line.baudRate = static_cast<uint32_t>(baudrate_);
    line.dataBits = byteSize_;
    line.parity = static_cast<uint8_t>(parity_);      // Win32 codes: mark 3 and space 4 use CMSPAR
    line.stopBits = static_cast<uint8_t>(stopBits_);  // one and a half stop bits become two
    serial_->SetLine(line);
}

void TPruComPort::ApplyFlow() {
    if (!serial_ || !serial_->IsOpen()) return;
    const TDtrControl dtr = flowCtrl_.RxDtrControl();
    const TRtsControl rts = flowCtrl_.RxRtsControl();
    if (dtr == TDtrControl::dtrDisable)
        Lines().Lower(kLineDtr);
    else
        Lines().Raise(kLineDtr);  // handshake has no termios form: the line stays up
    if (rts == TRtsControl::rtsEnable) Lines().Raise(kLineRts);
    if (rts == TRtsControl::rtsDisable) Lines().Lower(kLineRts);
    // DSR sensitivity, DSR flow, continue-on-XOFF and RTS toggle are kept only.
    serial_->SetFlow(flowCtrl_.TxCtsFlow() || rts == TRtsControl::rtsHandshake, flowCtrl_.XonXoff());
}

// portLines_ exists only while the port is open, so without a line source this must not be called
// on a closed port. The worker keeps the reference it got at its start; a source set later does
// not reach it.
IPortLines& TPruComPort::Lines() { return lineSource_ ? *lineSource_ : *portLines_; }

void TPruComPort::SetRxBuffer(uint32_t value) {
    {
        std::lock_guard<std::mutex> lock(rxMutex_);
        if (value == rxBuffer_) return;
        rxBuffer_ = value;
    }
    // The opposite split from construction; no termios counterpart, so kept only.
    xonLimit_ = value / 2;
    // Widened to 64 bits, since value * 3 no longer fits 32 bits from 1431655766 upwards.
    xoffLimit_ = static_cast<uint32_t>(uint64_t{value} * 3 / 4);
    // A larger buffer may give room to a worker that is polling without POLLIN.
    if (worker_) worker_->Wake();
}

void TPruComPort::SetLineMode(bool value) { SwitchMode(lineMode_, rxThresholdUse_, value); }

void TPruComPort::SetRxThresholdUse(bool value) { SwitchMode(rxThresholdUse_, lineMode_, value); }

// mode and other refer to lineMode_ and rxThresholdUse_, in either order. Switching off a mode
// that is not on does nothing.
void TPruComPort::SwitchMode(bool& mode, bool& other, bool on) {
    if (on) {
        mode = true;
        other = false;
        // Zero makes SetRxTimeout stop the timer and return before it clears the mode flags, so
        // the mode just set survives.
        if (rxTimeout_ > 0) SetRxTimeout(0);
    } else if (mode) {
        mode = false;
        // What is buffered is handed over.
        if (open_ && Unread() > 0) PostForSession([this] { OfferData(true); });
    }
}

void TPruComPort::SetRxTimeout(int32_t value) {
    if (value < 0) throw EPruComPort("Value can not be negatieve");
    rxTimeout_ = value;
    if (value == 0) {
        timers_.StopTimer(timerId_);
        return;
    }
    lineMode_ = false;
    rxThresholdUse_ = false;
    // Bytes already buffered may be followed by no further arrival that would start the timer, so
    // it starts here.
    if (open_ && Unread() > 0) RestartReceiveTimer();
}

size_t TPruComPort::Buffered() { return Unread(); }

// Takes rxMutex_, which is not recursive: code that holds the lock must compute the difference
// itself, as NextOffer does.
size_t TPruComPort::Unread() {
    std::lock_guard<std::mutex> lock(rxMutex_);
    return rx_.size() - rxRead_;
}

void TPruComPort::SetActive(bool value) {
    if (value == open_) return;
    if (value)
        OpenPort();
    else
        ClosePort();
}

void TPruComPort::OpenPort() {
    const std::string name = "COM" + std::to_string(port_);
    // Held in a local until Open succeeds, so a failure throws with serial_ still null and open_
    // still false.
    auto serial = std::make_unique<SerialPort>();
    if (serial->Open(name) != win32::kSuccess) throw EPruComPort("Cannot open port '" + name + "'");
    serial_ = std::move(serial);
    portLines_ = std::make_unique<SerialPortLines>(*serial_);
    ApplyLine();
    ApplyFlow();
    {
        std::lock_guard<std::mutex> lock(rxMutex_);
        rx_.clear();
        rxRead_ = rxScan_ = 0;
        available_ = 0;
    }
    // A call queued during opening 1 finds 2 here after a close and reopen, and is dropped.
    session_->store(++nextSession_);
    worker_ = std::make_unique<Worker>(*this, nextSession_);
    worker_->Start();
    open_ = true;
}

void TPruComPort::ClosePort() {
    // What is still buffered is handed over once more.
    std::exception_ptr handlerError;
    // Skipped when the close comes from inside an offer, so the handler is not entered again.
    // available_ is set to all unread bytes, whatever the mode, because Read gives out no more
    // than that.
    if (!destroying_ && OnDataAvailable && !offering_ && Unread() > 0) {
        {
            std::lock_guard<std::mutex> lock(rxMutex_);
            available_ = static_cast<int>(rx_.size() - rxRead_);
        }
        try {
            OnDataAvailable(this);
        } catch (...) {
            // Kept until the port is fully closed and rethrown at the end, so a throwing handler
            // cannot leave it half open.
            handlerError = std::current_exception();
        }
    }
    // The order matters: zero drops the calls already queued, Stop joins the worker, and only then
    // may serial_ and portLines_ go, as the worker holds references to them. The join runs without
    // rxMutex_, which the worker may be waiting for.
    session_->store(0);
    if (worker_) worker_->Stop();
    worker_.reset();
    if (serial_) serial_->Close();
    serial_.reset();
    portLines_.reset();
    timers_.StopTimer(timerId_);
    {
        std::lock_guard<std::mutex> lock(rxMutex_);
        rx_.clear();
        rxRead_ = rxScan_ = 0;
        available_ = 0;
    }
    // Unsent bytes die with the port; the next opening starts a fresh send.
    sending_ = false;
    chunkSize_ = 0;
    txBuf_.clear();
    txRead_ = 0;
    open_ = false;
    if (handlerError) std::rethrow_exception(handlerError);
}

void TPruComPort::PostForSession(std::function<void()> fn) {
    auto session = session_;
    const uint64_t id = session->load();
    // With id 0 the comparison below would hold for a closed port, so nothing is posted.
    if (id == 0) return;
    dispatcher_.Post([session, id, this, fn = std::move(fn)] {
        if (session->load() == id) Dispatch(fn);
    });
}

// Without OnBGException a standard exception ends here, and so does one thrown by that handler.
// Exceptions not derived from std::exception pass on to the dispatcher.
void TPruComPort::Dispatch(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        if (OnBGException) {
            try {
                OnBGException(this, e);
            } catch (const std::exception&) {
            }
        }
    }
}

void TPruComPort::Received() {
    // Cleared before the buffer is examined: bytes stored later queue a new call. Clearing it at
    // the end could leave bytes behind that nobody announces.
    if (worker_) worker_->receivedPosted = false;
    if (TimeoutMode() && Unread() > 0) RestartReceiveTimer();
    OfferData(false);
}

// Each arrival starts the wait anew: with RxTimeout 50 and bytes at 0 and 30 ms, it elapses at
// about 80 ms.
void TPruComPort::RestartReceiveTimer() {
    timers_.StopTimer(timerId_);
    timers_.StartTimer(timerId_, static_cast<uint32_t>(rxTimeout_), [this] { ReceiveTimerElapsed(); });
}

void TPruComPort::ReceiveTimerElapsed() {
    timers_.StopTimer(timerId_);
    // Posted instead of called, so that an exception from the owner's handler goes through
    // Dispatch.
    if (open_ && Unread() > 0) PostForSession([this] { OfferData(true); });
}

// The caller holds rxMutex_. An empty line end is treated like direct mode, because a match of
// length 0 would offer nothing.
void TPruComPort::NextOffer(bool all) {
    const size_t unread = rx_.size() - rxRead_;
    const bool direct = !lineMode_ && !rxThresholdUse_ && rxTimeout_ <= 0;
    if (all || direct || (lineMode_ && lineEnd_.empty())) {
        available_ = static_cast<int>(unread);
        return;
    }
    if (available_ > 0) return;  // the last offer is not taken yet
    if (lineMode_) {
        const size_t len = lineEnd_.size();
        // rxScan_ remembers how far the search got, so later calls do not compare the same bytes
        // again. With "AB\r\nC" the match at 2 moves it to 4 and 4 bytes are offered; "C" waits. A
        // lone "\r" at the end stays unscanned until another byte arrives.
        rxScan_ = std::max(rxScan_, rxRead_);
        while (rx_.size() - rxScan_ >= len) {
            if (std::memcmp(rx_.data() + rxScan_, lineEnd_.data(), len) == 0) {
                rxScan_ += len;
                available_ = static_cast<int>(rxScan_ - rxRead_);
                return;
            }
            ++rxScan_;
        }
    } else if (rxThresholdUse_) {
        // With an amount of 10 and 25 unread bytes, the offers are 10 and 10, and 5 wait for more.
        const size_t amount = static_cast<size_t>(std::max(rxThresholdAmount_, 1));
        if (unread >= amount) {
            available_ = static_cast<int>(amount);
            return;
        }
    }
    // A full buffer is offered as it stands, whatever the mode waits for.
    if (unread >= std::max<uint32_t>(rxBuffer_, 1)) available_ = static_cast<int>(unread);
}

void TPruComPort::OfferData(bool all) {
    if (offering_) return;  // a handler that pumps messages does not nest offers
    offering_ = true;
    // Clears the flag on each way out, a throwing handler included; a flag left set would block
    // all later offers.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{offering_};
    std::unique_lock<std::mutex> lock(rxMutex_);
    if (!OnDataAvailable) {
        // With no handler the input is discarded, both here and in the driver, so that it cannot
        // fill the buffer and stop the worker.
        rx_.clear();
        rxRead_ = rxScan_ = 0;
        available_ = 0;
        lock.unlock();
        if (serial_) serial_->Purge(true, false);
        return;
    }
    NextOffer(all);
    for (;;) {
        const int offered = available_;
        if (offered <= 0) return;
        // Released around the handler, because Read takes the same mutex and the worker needs it
        // to store bytes.
        lock.unlock();
        OnDataAvailable(this);
        if (!open_) return;
        lock.lock();
        if (available_ == offered) return;  // the owner took nothing
        // If 4 of 10 offered bytes were read, the line and threshold modes keep the remaining 6 as
        // the next offer.
        NextOffer(false);
    }
}

int TPruComPort::Read(void* buffer, int count) {
    if (count <= 0 || !buffer) return 0;
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(rxMutex_);
        // Limited by the current offer, not by what is buffered, so a large buffer in line mode
        // still gets one line.
        n = std::min(count, available_);
        if (n <= 0) return 0;
        std::memcpy(buffer, rx_.data() + rxRead_, static_cast<size_t>(n));
        rxRead_ += static_cast<size_t>(n);
        available_ -= n;
        if (rxRead_ == rx_.size()) {
            rx_.clear();
            rxRead_ = rxScan_ = 0;
        } else if (rxRead_ >= 65536 && rxRead_ * 2 >= rx_.size()) {
            // Read bytes are cut off only once they number 65536 and make up half the buffer,
            // which keeps small reads from moving the rest each time. With rxRead_ 70000, rxScan_
            // 70010 and 100000 held, 30000 remain and rxScan_ becomes 10.
            rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxRead_));
            rxScan_ = rxScan_ > rxRead_ ? rxScan_ - rxRead_ : 0;
            rxRead_ = 0;
        }
    }
    if (worker_) worker_->Wake();  // room again for a worker that waits on a full buffer
    return n;
}

// Takes the whole current offer; with none, text ends up empty.
void TPruComPort::ReadString(std::string& text) {
    text.resize(static_cast<size_t>(std::max(available_, 0)));
    const int n = Read(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n));
}

int TPruComPort::Write(const void* data, int count) {
    if (!open_) throw EPruComPort("Port not open");
    if (count <= 0 || !data) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = static_cast<size_t>(count);
    // An idle port gets the first chunk directly and the rest queues behind it. With TxBuffer
    // 8192, writing 20000 bytes sends 8192 and queues 11808, which SendNext sends as 8192 and
    // 3616. The returned count means accepted, not sent.
    if (!sending_ && TxWaiting() == 0) {
        const size_t chunk = std::min<size_t>(left, std::max<uint32_t>(txBuffer_, 1));
        WriteChunk(p, chunk);
        sending_ = true;
        chunkSize_ = chunk;
        p += chunk;
        left -= chunk;
    }
    if (left > 0) {
        if (txRead_ == txBuf_.size()) {
            txBuf_.clear();
            txRead_ = 0;
        }
        txBuf_.insert(txBuf_.end(), p, p + left);
    }
    return count;
}

int TPruComPort::WriteString(const std::string& text) {
    return Write(text.data(), static_cast<int>(text.size()));
}

void TPruComPort::WriteChunk(const uint8_t* data, size_t size) {
    if (worker_) worker_->SetChunk(data, size);
}

void TPruComPort::SendNext() {
    if (OnSendProgress) OnSendProgress(this, static_cast<int>(chunkSize_));
    // Read after OnSendProgress, so bytes written by that handler, which queue because sending_ is
    // still true, are included.
    const size_t n = std::min<size_t>(TxWaiting(), std::max<uint32_t>(txBuffer_, 1));
    if (n > 0) {
        WriteChunk(txBuf_.data() + txRead_, n);
        chunkSize_ = n;
        txRead_ += n;
        if (txRead_ == txBuf_.size()) {
            txBuf_.clear();
            txRead_ = 0;
        }
        return;
    }
    // Cleared before OnDataSent, so a Write from that handler starts a new chunk at once.
    sending_ = false;
    chunkSize_ = 0;
    if (OnDataSent) OnDataSent(this);
}

void TPruComPort::PurgeInput() {
    // The driver is emptied first, so bytes the worker stores between the two steps are dropped as
    // well.
    if (serial_) serial_->Purge(true, false);
    std::lock_guard<std::mutex> lock(rxMutex_);
    rx_.clear();
    rxRead_ = rxScan_ = 0;
    available_ = 0;
}

}  // namespace vek
