// Loopback TCP endpoint of the device simulator base: listens on 127.0.0.1
// at a port the system picks and plays the device on the accepted peer with
// the base's script and byte record. One peer at a time: a new connection
// replaces the one before (a link that reconnects).
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "tests/support/device_simulator.h"

namespace vexo::test {

class TcpDevice : public SimulatedDevice {
public:
    explicit TcpDevice(std::unique_ptr<RequestSplitter> splitter = nullptr);
    ~TcpDevice() override;

    uint16_t Port() const { return port_; }
    // Connections accepted so far.
    int Peers();
    bool WaitForPeers(int count, std::chrono::milliseconds limit = kSimulatorWait);
    // Ends the current connection from the device's side: an orderly close
    // (the device's FIN after what it sent), or an abort (a reset).
    void ClosePeer();
    void AbortPeer();

private:
    void Accept();

    std::mutex peerMutex_;
    std::condition_variable peerChanged_;
    int listen_ = -1;
    int peer_ = -1;
    int peers_ = 0;
    int stopFd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
};

}  // namespace vexo::test
