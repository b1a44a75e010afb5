/*
 * Listens on a loopback port and hands an accepted connection to the simulator base with Start,
 * after stopping and closing the one before. A thread runs Accept, which waits on the listening
 * socket and on an event descriptor that the destructor writes to. peerMutex_ covers the peer, its
 * counter and the Start and Stop calls, which that thread shares with the test.
 */
#include "tests/support/tcp_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace vexo::test {

TcpDevice::TcpDevice(std::unique_ptr<RequestSplitter> splitter) : SimulatedDevice(std::move(splitter)) {
    // A host that closed while the device still writes must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("no socket for the loopback device");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port in the address is still zero, so bind picks a free one and getsockname reads it
    // back.
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(listen_);
        throw std::runtime_error("the loopback device does not listen");
    }
    port_ = ntohs(a.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    acceptor_ = std::thread([this] { Accept(); });
}

TcpDevice::~TcpDevice() {
    const uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    // Joined before the lock is taken: Accept may be waiting for peerMutex_, and holding it here
    // would deadlock.
    acceptor_.join();
    std::lock_guard<std::mutex> lock(peerMutex_);
    Stop();
    if (peer_ >= 0) close(peer_);
    close(listen_);
    close(stopFd_);
}

void TcpDevice::Accept() {
    for (;;) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(peerMutex_);
            Stop();
            if (peer_ >= 0) close(peer_);
            peer_ = fd;
            ++peers_;
            Start(fd);
        }
        peerChanged_.notify_all();
    }
}

int TcpDevice::Peers() {
    std::lock_guard<std::mutex> lock(peerMutex_);
    return peers_;
}

bool TcpDevice::WaitForPeers(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(peerMutex_);
    return peerChanged_.wait_for(lock, limit, [&] { return peers_ >= count; });
}

void TcpDevice::ClosePeer() {
    std::lock_guard<std::mutex> lock(peerMutex_);
    // Shuts only the sending side, so the host sees end of file while its own bytes can still
    // arrive. The descriptor stays in peer_ for a later close.
    if (peer_ >= 0) shutdown(peer_, SHUT_WR);
}

void TcpDevice::AbortPeer() {
    std::lock_guard<std::mutex> lock(peerMutex_);
    if (peer_ < 0) return;
    Stop();
    // Linger with zero seconds makes close drop unsent data and send a reset.
    const linger abort{1, 0};
    setsockopt(peer_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(peer_);
    // Keeps Accept and the destructor from closing the descriptor again.
    peer_ = -1;
}

}  // namespace vexo::test
