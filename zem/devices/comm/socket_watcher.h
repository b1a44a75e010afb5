// The watcher thread of the asynchronous sockets: polls every registered
// socket (and an eventfd that wakes it when a registration changes) and
// turns the level-triggered poll results into the one-shot network events
// of a socket, each handed to the socket's poster:
//   FD_CONNECT once, with the connect's SO_ERROR;
//   FD_READ once until the socket reads again (ArmRead), only when data wait;
//   FD_WRITE after the connect and after a send that would block (ArmWrite);
//   FD_ACCEPT once until the next accept (ArmAccept);
//   FD_CLOSE once, after the readable data, when the peer has closed.
// Posters run on the watcher thread under its lock; they only post.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "zem/devices/comm/socket_errors.h"

namespace zem {

class SocketWatcher {
public:
    using Poster = std::function<void(long event, int32_t error)>;

    static SocketWatcher& Instance();
    ~SocketWatcher();

    // Registers a descriptor (created, connected or listening, as the
    // descriptor tells) with no events selected. The thread runs while any
    // descriptor is registered.
    void Add(SOCKET fd, Poster poster);
    // Unregisters; no poster call for fd starts after this returns. Must be
    // called before the descriptor is closed.
    void Remove(SOCKET fd);

    // Selects the events to post and re-enables the one-shot ones.
    void Select(SOCKET fd, long mask);
    void Connecting(SOCKET fd);
    void Listening(SOCKET fd);
    void ArmRead(SOCKET fd);
    void ArmWrite(SOCKET fd);
    void ArmAccept(SOCKET fd);
    void ShutDown(SOCKET fd, int how);

    size_t Registered();
    bool Running();

private:
    enum class State { Created, Connecting, Connected, Listening, Done };
    struct Entry {
        uint64_t id = 0;
        Poster post;
        long mask = 0;
        State state = State::Created;
        bool readArmed = true;
        bool writeArmed = false;
        bool acceptArmed = true;
        bool readShut = false;
        bool closeSent = false;
        bool hangupWait = false;  // the peer closed, unread data wait
    };

    SocketWatcher();
    void Run();
    void Wake();
    short Interest(const Entry& e) const;
    void Handle(SOCKET fd, Entry& e, short revents);
    void Post(Entry& e, long event, int32_t error);
    template <typename Fn>
    void Change(SOCKET fd, Fn fn);

    std::mutex lifeMutex_;  // starting and stopping the thread
    std::mutex mutex_;      // the entries
    std::map<SOCKET, Entry> entries_;
    uint64_t nextId_ = 1;
    bool stop_ = false;
    std::thread thread_;
    int wakeFd_ = -1;
};

}  // namespace zem
