// The Nexolink bus: Unix-domain SOCK_SEQPACKET endpoints in one private
// folder per user, standing in for the hidden helper windows and the
// broadcasts between them.
//
// Folder entries:
//   r.<pid>.<id>            listening socket of a receiver
//   s.<pid>.<id>            listening socket of a sender
//   g.<hash>.<pid>.<id>     group mark of receiver r.<pid>.<id> (<hash> of the
//                           group name): a group that has none was joined by nobody
//
// Each process has one Bus, used on the thread that owns the controls. Every
// wait on the bus keeps serving this process's endpoints and its other open
// exchanges, so nested and crossing calls between processes complete.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nexolink/ipcwire.h"

namespace vexo {
class IUiDispatcher;
}

namespace nexolink {

// Time-out of every single step of an exchange (SendMessageTimeout's role).
constexpr uint64_t kStepTimeoutMs = 5000;

// Folder of the endpoints: $XDG_RUNTIME_DIR/nexolink, or, when
// XDG_RUNTIME_DIR is unset, nexolink in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache, made 0700 when missing). Created with mode 0700; it must be a real
// directory (not a link) owned by this user, and is tightened to 0700 when it
// is looser. Empty, with the reason in *error, when it cannot be used.
std::string BusFolder(std::string* error = nullptr);

// True when the peer of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);

uint64_t RandomId();
// Group identity: names compare without regard to ASCII case, like atoms.
bool SameGroupName(std::string_view a, std::string_view b);
std::string GroupHash(std::string_view name);
// Names of endpoints and marks, checked before a name becomes part of a path.
bool IsEndpointName(std::string_view name, char prefix);
bool ParseGroupMark(std::string_view name, std::string* hash, std::string* receiver);
std::vector<std::string> ListFolder(const std::string& folder);

struct Packet {
    wire::Header header;
    std::vector<uint8_t> payload;
};

enum class ReadResult { Ok, WouldBlock, Closed, Malformed };
// Reads one packet without blocking. A packet that is cut short, longer than
// the largest packet, or whose header size differs from what arrived is
// Malformed and never handed on.
ReadResult ReadPacket(int fd, Packet& out);
// Writes one packet; waits for room until the clock passes the step time-out.
bool WritePacket(int fd, uint16_t kind, const wire::Header& fields, const void* payload, size_t size);

// Owns a socket descriptor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Reset(); }
    Socket(Socket&& o) noexcept : fd_(o.Release()) {}
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) {
            Reset();
            fd_ = o.Release();
        }
        return *this;
    }
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void Reset();

private:
    int fd_ = -1;
};

enum class ConnectResult { Ok, Stale, Missing, Foreign, Failed };
// Connects to endpoint `name` of the folder. Stale: the file is there but
// nobody listens (its process ended); Foreign: it belongs to another user.
ConnectResult ConnectEndpoint(const std::string& folder, const std::string& name, Socket& out);

// Receives the requests that arrive at one endpoint.
class EndpointHandler {
public:
    virtual ~EndpointHandler() = default;
    // One request on a fresh connection from a peer of the same user. The
    // connection closes when this returns.
    virtual void OnRequest(int fd, const Packet& request) = 0;
};

class Bus {
public:
    static Bus& Instance();
    ~Bus();

    // Opens a listening endpoint named "<prefix>.<pid>.<id>" in the bus folder;
    // returns its name (empty on failure) and the folder.
    std::string OpenEndpoint(char prefix, EndpointHandler* handler, std::string* folder);
    void CloseEndpoint(const std::string& name);

    // Runs one exchange on a connection: each packet that arrives goes to
    // onPacket until it returns true; a closed or broken connection ends the
    // exchange with onPacket(nullptr). Each packet restarts the step
    // time-out. False when the exchange timed out or broke.
    bool Exchange(int fd, const std::function<bool(const Packet*)>& onPacket);

    // Handles everything that waits for this process's endpoints, without blocking.
    void Serve();
    int ServiceHandle() const { return epoll_; }
    void SetDispatcher(vexo::IUiDispatcher* dispatcher);

private:
    enum class EntryKind { Listener, Pending, Channel };
    struct Entry {
        EntryKind kind;
        int fd;
        std::string endpoint;                                   // Listener, Pending
        std::function<void(const Packet*)>* channel = nullptr;  // Channel
    };
    struct Endpoint {
        EndpointHandler* handler;
        int fd;
        uint64_t key;
        std::string path;
    };

    Bus();
    uint64_t Add(Entry entry);
    void Remove(uint64_t key);
    bool Enable(uint64_t key, int fd, bool on);
    bool ServeOne();
    void WaitForInput(uint64_t timeoutMs);
    void StartWatcher();
    void StopWatcher();
    void Watch();

    int epoll_ = -1;
    uint64_t nextKey_ = 1;
    std::map<uint64_t, Entry> entries_;
    std::map<std::string, Endpoint> endpoints_;
    int depth_ = 0;  // nesting of request handlers

    // Watcher thread that posts Serve() to the host's dispatcher.
    std::mutex mutex_;
    std::condition_variable cv_;
    vexo::IUiDispatcher* dispatcher_ = nullptr;
    std::thread watcher_;
    int wake_[2] = {-1, -1};
    bool stop_ = false;
    bool posted_ = false;
};

}  // namespace nexolink
