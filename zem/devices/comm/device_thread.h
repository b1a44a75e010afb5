// The worker thread of a device link: it runs the link's blocking Connect
// when the UI thread asks for it and reports the result through flags that
// the task state machines poll. One request runs one Connect; a request
// that finds the link connected stays pending until the link is closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zem {

// What the worker needs of its link.
class IConnectingLink {
public:
    virtual ~IConnectingLink() = default;
    // Both run on the worker thread.
    virtual bool IsConnected() = 0;
    virtual int32_t Connect(uint8_t choosePort) = 0;
};

class CDeviceThread {
public:
    CDeviceThread() = default;
    ~CDeviceThread();
    CDeviceThread(const CDeviceThread&) = delete;
    CDeviceThread& operator=(const CDeviceThread&) = delete;

    // Starts the thread for the link; false when it cannot be created (then
    // connects never run).
    bool Start(IConnectingLink* link);
    bool IsRunning() const { return state_ != nullptr; }

    // UI side. A request while another is pending is dropped (false).
    bool RequestConnect(uint8_t choosePort);
    bool ConnectRequested() const;
    // The requested connect has run; ConnectResult is then valid.
    bool ConnectDone() const;
    int32_t ConnectResult() const;
    void ClearConnectDone();
    // Has the thread look at a pending request again (the link was closed).
    void Wake();
    // Ends the thread: the stop wakes a waiting worker at once, and a Connect
    // that runs is waited for however long it takes, since the link it uses
    // is freed after the stop (a line goes to the debugger output every
    // kStopNoticeMs of waiting). A thread that never started or has ended
    // counts as stopped at once.
    void StopThread();
    bool ThreadStopped() const;

    static constexpr uint64_t kStopNoticeMs = 30'000;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        IConnectingLink* link = nullptr;
        bool quit = false;
        bool ended = false;
        bool wake = false;
        std::atomic<uint8_t> parameter{0};
        std::atomic<bool> requested{false};
        std::atomic<bool> done{false};
        std::atomic<int32_t> result{0};
        std::atomic<bool> stopped{false};
    };
    static void Run(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace zem
