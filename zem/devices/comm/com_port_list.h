// The COM ports of the machine and which of them can be used, and the fixed
// lists of serial settings the device dialogs and defaults choose from. A
// timer thread probes one port every 500 ms: it opens it, writes one
// carriage return when it is free, and closes it; a port someone else holds
// is in use, an open that takes over 10,000 ms marks the port unavailable
// for three times that long.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo {
class IClock;
}

namespace zem {

struct ComPortEntry {
    uint8_t number = 0;  // k modulo 256: the 256th entry holds 0
    std::atomic<bool> seen{false};
    std::atomic<bool> present{false};
    std::atomic<bool> inUse{false};
    std::atomic<bool> unavailable{false};
    std::atomic<uint64_t> retryTime{0};  // clock ms before which a hung port is not probed
    char name[12] = {};                  // "COM%d" of the number
};

// How a probe reaches a port: the serial core in the program, fakes in tests.
class IPortProbe {
public:
    virtual ~IPortProbe() = default;
    // Opens "\\\\.\\COMn" exclusively: a Win32 error (5, 31 or 32: in use).
    virtual int32_t Open(const std::string& device) = 0;
    // One carriage return with a 100 ms time-out, after a successful open.
    virtual void WriteProbe() = 0;
    virtual void Close() = 0;
};

// The probe over platform/serial_port.h.
std::shared_ptr<IPortProbe> MakeSerialPortProbe(vexo::IClock* clock = nullptr);

// Calls a function periodically on its own thread, sleeping on the clock.
// The first expiry (1 ms after the start) is swallowed, so the first call
// comes one period after Start.
class CWaitableTimerThread {
public:
    using Callback = std::function<void()>;
    CWaitableTimerThread(Callback callback, vexo::IClock* clock = nullptr);
    ~CWaitableTimerThread();
    CWaitableTimerThread(const CWaitableTimerThread&) = delete;
    CWaitableTimerThread& operator=(const CWaitableTimerThread&) = delete;

    // The period is the absolute value given; a running thread only re-arms
    // with it. True when the thread runs.
    bool Start(int32_t periodMs);
    // Bounded: waits up to 499 ms for a call in progress, then up to 500 ms
    // for the thread; a thread stuck in its call is left to end on its own
    // and calls nothing more.
    void Stop();
    bool IsActive() const;
    bool IsBusy() const;
    int32_t GetPeriod() const;

private:
    struct State;
    static void Run(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

template <class T>
struct SettingList {
    std::vector<const char*> names;
    std::vector<T> values;
    size_t size() const { return names.size(); }
};

struct SerialSettingLists {
    SettingList<uint8_t> dataBits;
    SettingList<int32_t> baudRates;
    SettingList<uint8_t> stopBits;
    SettingList<uint8_t> parity;
    SettingList<int32_t> flowControl;
    SettingList<int32_t> mode;
    SettingList<int32_t> channel;  // names: the texts handed in by the owner
};

struct ComPortListOptions {
    vexo::IClock* clock = nullptr;         // program clock when null
    std::shared_ptr<IPortProbe> probe;     // the serial core when null
    std::function<void()> fillSerialComm;  // vexo::RefreshSerialComm when empty
    bool startScanner = true;
};

class CComPortList {
public:
    static constexpr int kEntries = 256;
    static constexpr int32_t kProbePeriodMs = 500;
    static constexpr uint64_t kHangMs = 10'000;

    CComPortList();
    explicit CComPortList(ComPortListOptions options);
    ~CComPortList();
    CComPortList(const CComPortList&) = delete;
    CComPortList& operator=(const CComPortList&) = delete;

    // Fills the setting lists and renumbers the table, clearing its flags
    // (the table refills from the next cycle on).
    void FillSettingLists();
    // The channel names point at these texts ("Channel 1", "Channel 2" of
    // the caption table); the owner keeps them alive.
    void SetChannelTexts(const char* channel1, const char* channel2);
    const SerialSettingLists& Settings() const { return settings_; }

    // The first entry that is present, available and not in use and whose
    // rank among the present and available ones is above *position; the
    // position becomes that rank. Null when none follows (no wrap-around).
    ComPortEntry* FindFreePort(int* position = nullptr);
    // Entry n (1 to 256) when present.
    ComPortEntry* GetPort(int n);
    int GetPresentCount();
    ComPortEntry* GetPresentPort(int i);

    // One step of the scan (the timer thread calls it).
    void ProbeNextPort();
    static void OnProbeTimer(CComPortList* list);
    bool IsScanning() const;

private:
    struct Shared;
    void RefreshFromRegistry();
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<CWaitableTimerThread> timer_;
    SerialSettingLists settings_;
    const char* channelTexts_[2] = {"Channel 1", "Channel 2"};
};

}  // namespace zem
