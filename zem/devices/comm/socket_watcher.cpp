/*
 * Runs one thread that polls the registered sockets and hands their state changes to the posters
 * as one-shot events. Callers change entries under mutex_ and wake a running thread through an
 * eventfd; Run then leaves poll, builds its descriptor list anew from Interest and passes what
 * poll reports to Handle. Where both locks are needed, lifeMutex_ is taken before mutex_. Posters
 * are called with mutex_ held, so a poster must not call back into the watcher.
 */
#include "zem/devices/comm/socket_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zem {

namespace {

// Reading SO_ERROR also clears it in the kernel, so the value has to be kept and handed on. When
// the query itself fails, its errno takes the place.
int32_t PendingSocketError(SOCKET fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return WsaErrorFromErrno(error);
}

int ReadableBytes(SOCKET fd) {
    int n = 0;
    // A failed query counts as no data, which lets Handle go on to report a hang-up.
    if (ioctl(fd, FIONREAD, &n) != 0) return 0;
    return n;
}

}  // namespace

SocketWatcher& SocketWatcher::Instance() {
    static SocketWatcher watcher;
    return watcher;
}

SocketWatcher::SocketWatcher() { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

SocketWatcher::~SocketWatcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// The eventfd adds up the writes until the thread reads it, so several wakes may end in one round.
void SocketWatcher::Wake() {
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void SocketWatcher::Add(SOCKET fd, Poster poster) {
    std::lock_guard<std::mutex> life(lifeMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry e;
        e.id = nextId_++;
        e.post = std::move(poster);
        int listening = 0;
        socklen_t length = sizeof listening;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // A descriptor that neither listens nor has a peer stays Created and is not polled until
        // Connecting or Listening is called.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
            e.state = State::Listening;
        else if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
            e.state = State::Connected;
        entries_[fd] = std::move(e);
    }
    if (!thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Removing the last entry left stop_ set; without this reset the new thread would
            // return at once.
            stop_ = false;
        }
        thread_ = std::thread([this] { Run(); });
    } else {
        Wake();
    }
}

void SocketWatcher::Remove(SOCKET fd) {
    std::lock_guard<std::mutex> life(lifeMutex_);
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.erase(fd) == 0) return;
        last = entries_.empty();
        if (last) stop_ = true;
    }
    Wake();
    // mutex_ is released before the join because the thread needs it to see stop_. lifeMutex_
    // stays held, so no Add can start another thread meanwhile.
    if (last && thread_.joinable()) thread_.join();
}

template <typename Fn>
void SocketWatcher::Change(SOCKET fd, Fn fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(fd);
        if (it == entries_.end()) return;
        fn(it->second);
    }
    Wake();
}

void SocketWatcher::Select(SOCKET fd, long mask) {
    Change(fd, [&](Entry& e) {
        e.mask = mask;
        e.readArmed = true;
        e.acceptArmed = true;
        e.hangupWait = false;
        // A socket still connecting is armed for writing by Handle once the connect succeeds.
        if (e.state == State::Connected) e.writeArmed = true;
    });
}

void SocketWatcher::Connecting(SOCKET fd) {
    Change(fd, [](Entry& e) {
        if (e.state == State::Created) e.state = State::Connecting;
    });
}

void SocketWatcher::Listening(SOCKET fd) {
    Change(fd, [](Entry& e) {
        e.state = State::Listening;
        e.acceptArmed = true;
    });
}

void SocketWatcher::ArmRead(SOCKET fd) {
    Change(fd, [](Entry& e) {
        e.readArmed = true;
        e.hangupWait = false;
    });
}

void SocketWatcher::ArmWrite(SOCKET fd) {
    Change(fd, [](Entry& e) { e.writeArmed = true; });
}

void SocketWatcher::ArmAccept(SOCKET fd) {
    Change(fd, [](Entry& e) { e.acceptArmed = true; });
}

void SocketWatcher::ShutDown(SOCKET fd, int how) {
    // Our own shutdown of the receive side is no close by the peer.
    if (how == SD_RECEIVE || how == SD_BOTH) Change(fd, [](Entry& e) { e.readShut = true; });
}

size_t SocketWatcher::Registered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool SocketWatcher::Running() {
    std::lock_guard<std::mutex> life(lifeMutex_);
    return thread_.joinable();
}

// poll reports POLLHUP and POLLERR even when they are not asked for, so Run leaves out an entry
// whose interest is 0; otherwise a hung-up socket would keep the thread spinning.
short SocketWatcher::Interest(const Entry& e) const {
    switch (e.state) {
        case State::Connecting:
            return POLLOUT;
        case State::Listening:
            return e.acceptArmed && (e.mask & FD_ACCEPT) ? POLLIN : 0;
        case State::Connected: {
            short events = 0;
            const bool readSide = !e.readShut && !e.closeSent && !e.hangupWait;
            // Once FD_READ is posted, unread data must not wake the thread again, but a close by
            // the peer still does.
            if (readSide) events |= e.readArmed ? (POLLIN | POLLRDHUP) : POLLRDHUP;
            if (e.writeArmed && (e.mask & FD_WRITE) && !e.closeSent && !e.hangupWait) events |= POLLOUT;
            return events;
        }
        default:
            return 0;
    }
}

void SocketWatcher::Post(Entry& e, long event, int32_t error) {
    if ((e.mask & event) && e.post) e.post(event, error);
}

void SocketWatcher::Handle(SOCKET fd, Entry& e, short revents) {
    if (e.state == State::Connecting) {
        if (!(revents & (POLLOUT | POLLHUP | POLLERR))) return;
        const int32_t error = PendingSocketError(fd);
        Post(e, FD_CONNECT, error);
        if (error != 0) {
            e.state = State::Done;
            return;
        }
        // The round goes on as Connected, so the POLLOUT that ended the connect also gives
        // FD_WRITE right after FD_CONNECT.
        e.state = State::Connected;
        e.writeArmed = true;
        revents &= static_cast<short>(~(POLLHUP | POLLERR | POLLRDHUP));  // seen again on the next round
    }
    const bool hangup = revents & (POLLRDHUP | POLLHUP | POLLERR);
    if (e.state == State::Listening) {
        if (revents & POLLIN) {
            e.acceptArmed = false;
            Post(e, FD_ACCEPT, 0);
        } else if (hangup) {
            e.state = State::Done;
        }
        return;
    }
    if (e.state != State::Connected) return;
    if ((revents & POLLOUT) && e.writeArmed) {
        e.writeArmed = false;
        Post(e, FD_WRITE, 0);
    }
    const bool readSide = !e.readShut && !e.closeSent && !e.hangupWait;
    if (!readSide) {
        // Nothing more to tell from the read side: stop a poll that would
        // report the hang-up again and again.
        if (hangup) e.state = State::Done;
        return;
    }
    if (!(revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) return;
    // Data go before the close. If the peer sends 5 bytes and closes, one round posts FD_READ and
    // the next sets hangupWait, which pauses polling of this socket; ArmRead resumes it, and with
    // 0 bytes left FD_CLOSE follows.
    if (ReadableBytes(fd) > 0) {
        if (e.readArmed) {
            e.readArmed = false;
            Post(e, FD_READ, 0);
        } else if (hangup) {
            e.hangupWait = true;  // FD_CLOSE once the data are read
        }
        return;
    }
    if (hangup) {
        e.closeSent = true;
        Post(e, FD_CLOSE, PendingSocketError(fd));
    }
}

void SocketWatcher::Run() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        // ids runs parallel to fds. Index 0 is the eventfd; entry ids start at 1.
        ids.push_back(0);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            for (auto& [fd, e] : entries_) {
                const short events = Interest(e);
                if (!events) continue;
                fds.push_back({fd, events, 0});
                ids.push_back(e.id);
            }
        }
        // mutex_ is free during the wait so that callers can change entries. After EINTR every
        // revents is still 0, and the loop simply polls again.
        const int r = poll(fds.data(), fds.size(), -1);
        if (r < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = entries_.find(fds[i].fd);
            // A descriptor removed (and perhaps reused) since the poll began.
            if (it == entries_.end() || it->second.id != ids[i]) continue;
            if (fds[i].revents & POLLNVAL) {
                it->second.state = State::Done;
                continue;
            }
            Handle(fds[i].fd, it->second, fds[i].revents);
        }
    }
}

}  // namespace zem
