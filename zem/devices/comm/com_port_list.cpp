/*
 * Scans the serial ports in the background and keeps a table of which are present, in use or hung.
 * A timer thread calls ProbeNext, which refreshes the table from the settings store at the start
 * of a cycle and then opens at most one port per call. The open runs without the table's lock, and
 * a generation count tells whether the table was renumbered meanwhile. Thread and list hold their
 * state by shared pointers, so an open that hangs can outlive both the timer object and the list.
 */
#include "zem/devices/comm/com_port_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/serial_port.h"
#include "platform/settings.h"
#include "zem/base/text_helpers.h"

namespace zem {

using namespace vexo::win32;

// ---- the probe over the serial core ----

namespace {

class SerialPortProbe final : public IPortProbe {
public:
    explicit SerialPortProbe(vexo::IClock* clock) : port_(clock) {}
    int32_t Open(const std::string& device) override { return port_.Open(device); }
    void WriteProbe() override {
        // Returns when the byte has left or the 100 ms write time-out passed.
        constexpr int64_t kWriteMs = 100;
        const uint8_t cr = 0x0D;
        size_t n = 0;
        const uint64_t start = port_.clock().NowMs();
        if (port_.Write(&cr, 1, &n, kWriteMs) != kSuccess) return;
        const int64_t spent = static_cast<int64_t>(port_.clock().NowMs() - start);
        // Waiting for the byte to leave gets what the write left of the 100 ms: after 30 ms it may
        // take 70, after 120 ms none.
        port_.Drain(std::max<int64_t>(0, kWriteMs - spent));
    }
    void Close() override { port_.Close(); }

private:
    vexo::SerialPort port_;
};

}  // namespace

std::shared_ptr<IPortProbe> MakeSerialPortProbe(vexo::IClock* clock) {
    return std::make_shared<SerialPortProbe>(clock);
}

// ---- timer thread ----

struct CWaitableTimerThread::State {
    Callback callback;
    vexo::IClock* clock = nullptr;
    // Guards ended and serves the waits on cv. The atomics change without it, so a wake-up may
    // slip past a waiter; the short steps in Run bound that delay.
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int32_t> period{0};
    std::atomic<bool> running{false};
    std::atomic<bool> restart{false};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> stopRequested{false};
    bool ended = false;
    std::thread thread;
};

CWaitableTimerThread::CWaitableTimerThread(Callback callback, vexo::IClock* clock)
    : state_(std::make_shared<State>()) {
    state_->callback = std::move(callback);
    state_->clock = clock ? clock : &vexo::SystemClock();
}

CWaitableTimerThread::~CWaitableTimerThread() { Stop(); }

bool CWaitableTimerThread::Start(int32_t periodMs) {
    // A negative period counts by its size, so -250 means 250 ms. A period of 0 is stored as it
    // is, but Run treats it as 1 ms.
    const int32_t period = periodMs < 0 ? -periodMs : periodMs;
    State& s = *state_;
    s.period = period;
    if (s.thread.joinable() && s.running) {
        // A running thread is kept and armed anew with the new period, so its next expiry again
        // passes without a callback.
        s.restart = true;
        s.cv.notify_all();
        return true;
    }
    if (s.thread.joinable()) Stop();
    // A stopped thread may still hold the old state: start on a fresh one.
    if (s.thread.joinable() || s.ended) {
        auto fresh = std::make_shared<State>();
        fresh->callback = s.callback;
        fresh->clock = s.clock;
        fresh->period = period;
        state_ = std::move(fresh);
    }
    State& t = *state_;
    t.stopRequested = false;
    // Set before the thread exists, because Run leaves its loop at once when it finds this false.
    t.running = true;
    try {
        // The thread gets its own reference to the state, which keeps the state alive if Stop has
        // to detach it.
        t.thread = std::thread(&CWaitableTimerThread::Run, state_);
    } catch (const std::system_error&) {
        t.running = false;
    }
    return t.running;
}

void CWaitableTimerThread::Run(std::shared_ptr<State> state) {
    State& s = *state;
    vexo::IClock& clock = *s.clock;
    const bool real = vexo::IsRealClock(clock);
    for (;;) {
        // Arm: first expiry 1 ms from now, then every period.
        s.restart = false;
        bool firstSeen = false;
        // This first expiry only starts the rhythm and calls nothing. Armed at 1000 with a period
        // of 250, it falls at 1001 and the first callback comes at 1251.
        uint64_t next = clock.NowMs() + 1;
        while (s.running && !s.restart) {
            const uint64_t now = clock.NowMs();
            if (now >= next) {
                if (s.running) {
                    s.inCallback = true;
                    if (!firstSeen)
                        firstSeen = true;
                    else if (s.callback)
                        s.callback();
                    s.inCallback = false;
                    s.cv.notify_all();
                }
                const uint64_t period = static_cast<uint64_t>(std::max<int32_t>(1, s.period.load()));
                next += period;
                // Expiries missed during a long call fall together into one.
                const uint64_t after = clock.NowMs();
                // Moves to the next point of the same grid after now. With next at 1501, a period
                // of 250 and a call that ended at 2100, (2100 - 1501) % 250 = 99, so next becomes
                // 2100 + 250 - 99 = 2251, which is 1501 + 3 * 250.
                if (next <= after) next = after + period - (after - next) % period;
                continue;
            }
            // Short steps let the loop notice a stop or restart soon even on a clock that cannot
            // be woken through cv.
            const uint64_t step = std::min<uint64_t>(next - now, 10);
            if (real) {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.cv.wait_for(lock, std::chrono::milliseconds(step),
                              [&] { return !s.running.load() || s.restart.load(); });
            } else {
                clock.SleepMs(step);
            }
        }
        // A restart goes back to arming; a stop wins over it if both are set.
        if (!(s.restart && s.running)) break;
    }
    s.running = false;
    {
        // Set under the lock, so that Stop cannot check it and miss the change before it starts
        // waiting.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.ended = true;
    }
    s.cv.notify_all();
}

void CWaitableTimerThread::Stop() {
    State& s = *state_;
    // Set even when there is no thread, so IsActive is false from here on until the next start.
    s.stopRequested = true;
    if (!s.thread.joinable()) return;
    s.running = false;
    s.cv.notify_all();
    bool ended;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        // Gives a running callback up to 499 ms to return, then the thread up to 500 ms to end, so
        // the caller is held for about a second at most by these limits.
        vexo::WaitOnClock(*s.clock, lock, s.cv, 499, [&] { return !s.inCallback.load(); });
        ended = vexo::WaitOnClock(*s.clock, lock, s.cv, 500, [&] { return s.ended; });
    }
    if (ended) {
        s.thread.join();
    } else {
        // Stuck in its call (an open that hangs): it ends on its own later,
        // keeping the state it shares; it calls nothing more.
        s.thread.detach();
        // The detached thread keeps the old state, where running is false. The object goes on with
        // a new one marked as ended, which makes a later Start build yet another.
        auto fresh = std::make_shared<State>();
        fresh->callback = s.callback;
        fresh->clock = s.clock;
        fresh->stopRequested = true;
        fresh->ended = true;
        state_ = std::move(fresh);
    }
}

bool CWaitableTimerThread::IsActive() const { return state_->running && !state_->stopRequested; }

bool CWaitableTimerThread::IsBusy() const { return state_->running && state_->inCallback; }

int32_t CWaitableTimerThread::GetPeriod() const { return state_->period; }

// ---- the port list ----

struct CComPortList::Shared {
    ComPortEntry entries[kEntries];
    std::mutex mutex;         // a probe's table changes against a renumbering
    uint64_t generation = 0;  // counts renumberings
    uint16_t position = 0;    // entries passed in this cycle; 0: refresh next
    std::atomic<bool> enabled{false};
    vexo::IClock* clock = nullptr;
    std::shared_ptr<IPortProbe> probe;
    std::function<void()> fillSerialComm;

    void Renumber() {
        for (int k = 0; k < kEntries; ++k) {
            ComPortEntry& e = entries[k];
            // Entry 0 is COM1 and entry 254 is COM255; the remainder keeps the number within its
            // byte.
            e.number = static_cast<uint8_t>((k + 1) % 256);
            std::snprintf(e.name, sizeof e.name, "COM%d", e.number);
            e.seen = false;
            e.present = false;
            e.inUse = false;
            e.unavailable = false;
            e.retryTime = 0;
        }
        // Tells a probe whose open is still under way that its result belongs to the old table.
        ++generation;
    }

    void Refresh();
    void ProbeNext();
};

void CComPortList::Shared::Refresh() {
    if (fillSerialComm) fillSerialComm();
    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, vexo::kSerialCommKey);
    // Without the key the table stays as it was, and no port counts as gone.
    if (!key) return;
    const auto values = key->ListValues();
    // From here seen means not yet found in this refresh. A listed port clears it below, and the
    // entries that still carry it at the end have vanished.
    for (auto& e : entries)
        if (e.present) e.seen = true;
    const uint64_t now = clock->NowMs();
    for (auto& v : values) {
        if (v.type != vexo::SettingType::String) continue;
        // Value data as read into a 255-character buffer.
        const std::string data = v.text.substr(0, 254);
        for (auto& e : entries) {
            if (!StrEqual(e.name, data.c_str())) continue;
            e.seen = false;
            if (!e.present) {
                e.present = true;
                e.inUse = false;
                e.unavailable = false;
                e.retryTime = 0;
            } else if (e.unavailable && now >= e.retryTime) {
                // A hung port stays out until its retry time, even while listed.
                e.unavailable = false;
                e.inUse = false;
                e.retryTime = 0;
            }
        }
    }
    for (auto& e : entries) {
        if (!e.seen) continue;
        e.seen = false;
        // A vanished port stays present but unavailable. Its retry time is untouched, so it may
        // still be probed, and a later refresh that lists it again makes it available once that
        // time has passed.
        e.unavailable = true;
        e.inUse = false;
    }
}

void CComPortList::Shared::ProbeNext() {
    if (!enabled) return;
    std::unique_lock<std::mutex> lock(mutex);
    // Position 0 marks the start of a cycle, so the list of ports is read once per pass and not
    // before each open.
    if (position == 0) Refresh();
    const uint64_t now = clock->NowMs();
    while (position < 255) {
        const ComPortEntry& e = entries[position];
        if (!e.present || (e.unavailable && now < e.retryTime)) {
            ++position;
            continue;
        }
        break;
    }
    // The call that reaches the end opens nothing. With COM1 and COM3 present, two calls probe
    // them, the third ends here and the fourth refreshes.
    if (position >= 255) {
        position = 0;
        return;
    }
    ComPortEntry& e = entries[position];
    // Windows needs the device prefix for COM10 and above; it works for the lower numbers too.
    const std::string device = std::string("\\\\.\\") + e.name;
    const uint64_t generationAtOpen = generation;
    // The open may hang: the table is not held meanwhile.
    lock.unlock();
    const uint64_t start = clock->NowMs();
    const int32_t r = probe->Open(device);
    const uint64_t took = clock->NowMs() - start;
    // With these errors the port exists but cannot be had now, so it counts as in use. Other
    // failures that come back quickly leave the entry unchanged.
    const bool inUse = r == kAccessDenied || r == kGenFailure || r == kSharingViolation;
    const bool hung = took > kHangMs;
    // A port that opened slowly gets no probe byte, but it still has to be closed.
    if (r == kSuccess && !hung) probe->WriteProbe();
    if (r == kSuccess) probe->Close();
    lock.lock();
    if (generation != generationAtOpen) return;  // renumbered meanwhile: the result is stale
    if (r == kSuccess || inUse || hung) {
        const bool unavailable = r != kSuccess && hung;
        e.inUse = inUse;
        e.unavailable = unavailable;
        // The pause grows with the delay: an open that hung for 4000 ms and failed is tried again
        // no sooner than 12000 ms after it returned. A slow open that succeeded leaves the port
        // available.
        e.retryTime = unavailable ? clock->NowMs() + 3 * took : 0;
    }
    ++position;
}

CComPortList::CComPortList() : CComPortList(ComPortListOptions{}) {}

CComPortList::CComPortList(ComPortListOptions options) : shared_(std::make_shared<Shared>()) {
    shared_->clock = options.clock ? options.clock : &vexo::SystemClock();
    shared_->probe = options.probe ? options.probe : MakeSerialPortProbe(shared_->clock);
    shared_->fillSerialComm = options.fillSerialComm
                                  ? options.fillSerialComm
                                  : std::function<void()>([] { vexo::RefreshSerialComm(); });
    // Numbers and names the entries, so it must run before the first probe builds a device name
    // from them.
    FillSettingLists();
    if (options.startScanner) {
        std::shared_ptr<Shared> held = shared_;
        // The thread shares the table, so a probe that outlives the list
        // still writes into live memory.
        timer_ = std::make_unique<CWaitableTimerThread>([held] { held->ProbeNext(); }, shared_->clock);
        // Must precede the start, since a probe returns at once while this is false.
        shared_->enabled = true;
        timer_->Start(kProbePeriodMs);
    } else {
        // Probes run only when the owner calls ProbeNextPort.
        shared_->enabled = true;
    }
}

CComPortList::~CComPortList() {
    // The order matters: no new probe begins, then the timer is stopped or its stuck thread
    // detached, and the renumbering last makes a late probe drop its result.
    shared_->enabled = false;
    timer_.reset();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->Renumber();
}

void CComPortList::SetChannelTexts(const char* channel1, const char* channel2) {
    channelTexts_[0] = channel1 ? channel1 : "";
    channelTexts_[1] = channel2 ? channel2 : "";
    // The texts are kept in any case for the next fill; a list that already has its two names is
    // updated in place.
    if (settings_.channel.names.size() == 2) {
        settings_.channel.names[0] = channelTexts_[0];
        settings_.channel.names[1] = channelTexts_[1];
    }
}

void CComPortList::FillSettingLists() {
    SerialSettingLists s;
    s.dataBits = {{"5", "6", "7", "8"}, {5, 6, 7, 8}};
    s.baudRates = {{"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200",
                    "230400", "460800", "921600"},
                   {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}};
    // Names and values are parallel lists and must keep the same order. The values are codes and
    // not counts: "1" stop bit is 0 and "2" is 2.
    s.stopBits = {{"1", "1.5", "2"}, {0, 1, 2}};
    s.parity = {{"No", "Odd", "Even", "Mark", "Space"}, {0, 1, 2, 3, 4}};
    s.flowControl = {{"None", "Hardware", "Handshake"}, {0, 1, 2}};
    s.mode = {{"Continuous", "Single"}, {0, 1}};
    s.channel = {{channelTexts_[0], channelTexts_[1]}, {1, 10}};
    settings_ = std::move(s);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Refilling the lists also empties the port table. The ports come back with the next refresh,
    // which waits until the scan position has returned to 0.
    shared_->Renumber();
}

ComPortEntry* CComPortList::FindFreePort(int* position) {
    int rank = 0;
    for (auto& e : shared_->entries) {
        if (!e.present || e.unavailable) continue;
        // Ports in use count in the rank, so a rank keeps its meaning when one is taken or freed.
        // With COM1 in use and COM3 and COM4 free, a position of 0 yields COM3 and becomes 2, the
        // next call yields COM4 and 3, then null.
        ++rank;
        if (e.inUse) continue;
        if (!position || rank > *position) {
            if (position) *position = rank;
            return &e;
        }
    }
    return nullptr;
}

ComPortEntry* CComPortList::GetPort(int n) {
    // Takes the COM number, counted from 1. The result points into the shared table, whose fields
    // later probes change.
    if (n < 1 || n > kEntries) return nullptr;
    ComPortEntry& e = shared_->entries[n - 1];
    return e.present ? &e : nullptr;
}

int CComPortList::GetPresentCount() {
    int count = 0;
    for (auto& e : shared_->entries)
        if (e.present) ++count;
    return count;
}

// The index counts present ports only, from 0, and includes those that are in use or unavailable.
ComPortEntry* CComPortList::GetPresentPort(int i) {
    if (i < 0) return nullptr;
    for (auto& e : shared_->entries)
        if (e.present && i-- == 0) return &e;
    return nullptr;
}

void CComPortList::ProbeNextPort() { shared_->ProbeNext(); }

void CComPortList::OnProbeTimer(CComPortList* list) {
    if (list) list->ProbeNextPort();
}

// False as well when the list was made without the scanner and the owner probes by hand.
bool CComPortList::IsScanning() const { return timer_ && timer_->IsActive(); }

}  // namespace zem
