// Helpers of the socket tests: pumping the dispatcher until something
// happened (bounded real time: the watcher and lookup threads are real), a
// fake resolver, a recording socket and a fake device link.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui_dispatcher.h"
#include "tests/support/device_simulator.h"
#include "tests/support/wait.h"
#include "zem/devices/comm/async_socket.h"
#include "zem/devices/comm/host_resolver.h"
#include "zem/devices/comm/serial_socket.h"

namespace zem::test {

using vexo::test::Bytes;

// Runs the dispatcher until done() holds; false after the limit.
inline bool PumpUntil(vexo::PumpedDispatcher& dispatcher, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = vexo::test::kSimulatorWait) {
    return vexo::test::WaitUntil("the condition, the notifications pumped", done,
                                 {.limit = limit, .step = vexo::test::Pumping(dispatcher)});
}

// A loopback port nobody listens on.
inline uint16_t UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// Waits until the host's socket has seen the peer's end.
inline bool WaitForPeerEnd(SOCKET fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, static_cast<int>(vexo::test::kSimulatorWait.count())) == 1;
}

// Names from a table; an optional gate holds every lookup until opened.
class FakeResolver final : public IHostResolver {
public:
    explicit FakeResolver(std::map<std::string, std::string> names, bool gated = false)
        : names_(std::move(names)), gated_(gated) {}

    int32_t Resolve(const std::string& host, uint32_t* address) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !gated_; });
        auto it = names_.find(host);
        if (it == names_.end()) return WSAHOST_NOT_FOUND;
        in_addr a{};
        inet_aton(it->second.c_str(), &a);
        *address = a.s_addr;
        return 0;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        gated_ = false;
        changed_.notify_all();
    }
    bool WaitForStarted(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, vexo::test::kSimulatorWait, [&] { return started_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> names_;
    bool gated_;
    int started_ = 0;
};

// Installs a resolver for one test.
class ResolverScope {
public:
    explicit ResolverScope(std::shared_ptr<IHostResolver> resolver) { SetHostResolver(std::move(resolver)); }
    ~ResolverScope() { SetHostResolver(nullptr); }
};

// Records every handler call as {event, error}.
class RecordingSocket : public CAsyncSocketEx {
public:
    struct Call {
        long event;
        int32_t error;
        bool operator==(const Call&) const = default;
    };
    using CAsyncSocketEx::CAsyncSocketEx;

    void OnAccept(int32_t error) override { calls.push_back({FD_ACCEPT, error}); }
    void OnClose(int32_t error) override { calls.push_back({FD_CLOSE, error}); }
    void OnConnect(int32_t error) override { calls.push_back({FD_CONNECT, error}); }
    void OnReceive(int32_t error) override { calls.push_back({FD_READ, error}); }
    void OnSend(int32_t error) override { calls.push_back({FD_WRITE, error}); }

    size_t Count(long event) const {
        size_t n = 0;
        for (auto& c : calls) n += c.event == event;
        return n;
    }
    std::vector<Call> calls;
};

// The link as the socket meets it; closing does what the device link does
// (shut down, detach, close; without its pauses).
class FakeLink final : public ISocketLink {
public:
    void OnSocketReceive(const uint8_t* data, int32_t count) override {
        chunks.emplace_back(data, data + count);
        bytes.insert(bytes.end(), data, data + count);
    }
    void SetOnline(bool on) override { online = on; }
    void Close() override {
        ++closes;
        online = false;
        if (!socket) return;
        socket->ShutDown(SD_BOTH);
        socket->SetLink(nullptr);
        socket->Close();
    }

    CSerialSocket* socket = nullptr;
    std::vector<Bytes> chunks;
    Bytes bytes;
    bool online = false;
    int closes = 0;
};

}  // namespace zem::test
