// Device links of several TCP devices in a project file, their hosts
// pumped on the test thread.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/ui_dispatcher.h"
#include "platform/variant.h"
#include "tests/model/model_fixture.h"
#include "tests/support/device_simulator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "zem/devices/comm/device_link.h"

namespace zem::test {

// A device reached over TCP (or, with remote, through the press program).
class NetDevice final : public ILinkDevice {
public:
    // The row pointer is kept but not owned, so the row must outlive the device. The flag is fixed
    // for the device's life and decides both the device type and the transport that the link picks
    // in Setup.
    NetDevice(CDataObject* row, bool remote = false) : row_(row), remote_(remote) {}
    int32_t GetSlot() const override { return 2; }
    int32_t GetDeviceType() const override { return remote_ ? 3 : 10; }
    // Exactly one of the two flags is set. The tests check what Setup makes of it: Network leads
    // to kLinkTcp, RemoteApp to kLinkRemoteApp.
    LinkTransportFlags TransportFlags() const override {
        LinkTransportFlags f;
        f.Network = !remote_;
        f.RemoteApp = remote_;
        return f;
    }
    CDataObject* DeviceRow() override { return row_; }
    CDeviceLink* Link() override { return nullptr; }
    void MarkReply() override {}
    void SetNoFreePort(bool) override {}
    bool NoFreePort() const override { return false; }
    int32_t GetTaskState() const override { return 0; }
    void SetTaskState(int32_t) override {}
    CDeviceLink* FirstDeviceLink() override { return nullptr; }

private:
    CDataObject* row_;
    bool remote_;
};

class NetHost final : public ILinkHost {
public:
    vexo::IUiDispatcher* Dispatcher() override { return &dispatcher; }
    void RegisterSerialDevice(int32_t, ILinkDevice*) override {}
    void ShowMessage(int32_t) override {}
    void ServiceDevices(int32_t, int32_t, int32_t) override {}
    bool IsClosing() const override { return false; }
    intptr_t OnSerialMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
    // Runs the dispatcher until done() holds; false after the bound.
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
        // Each step of the wait pumps the dispatcher on the calling thread. A plain sleep would
        // leave the links' events queued, and done() could then wait for a state that no event
        // ever brings about.
        return vexo::test::WaitUntil("the condition, the links' events pumped", done,
                                     {.limit = vexo::test::kSimulatorWait,
                                      .step = vexo::test::Pumping(dispatcher, std::chrono::milliseconds(5))});
    }

    vexo::PumpedDispatcher dispatcher;
};

// A loopback port whose connections are accepted at once and held open
// (the newest few; older ones the links have closed by then).
class LoopbackListener {
public:
    // The address is zeroed, so bind gets port 0 and the system picks a free port; getsockname
    // then writes the chosen one back into the same struct, where port_ is read. A failure here is
    // recorded but does not stop the constructor.
    explicit LoopbackListener(size_t held) : held_(held) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 128) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            ADD_FAILURE() << "no loopback port";
        port_ = ntohs(a.sin_port);
        // Started last: Run reads fd_ and held_ and fills peers_, so these have to be ready before
        // the thread exists.
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters. The flag and the shutdown end the loop, and join waits for it; closing
    // fd_ earlier could let its number be reused while Run still polls it. After the join peers_
    // belongs to this thread alone, so it needs no lock.
    ~LoopbackListener() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
        for (int fd : peers_) close(fd);
    }
    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The timeout bounds how long a stop can go unnoticed: the flag is looked at again
            // after 100 ms at the latest, even when nobody connects.
            if (poll(&p, 1, 100) <= 0) continue;
            const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            peers_.push_back(fd);
            // With held_ at 8, the ninth connection closes the first. A test of many rounds thus
            // does not pile up open descriptors.
            if (peers_.size() > held_) {
                close(peers_.front());
                peers_.pop_front();
            }
        }
    }

    size_t held_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::deque<int> peers_;
    std::thread thread_;
};

class LinkThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("projects.db");
        OpenProjectTree(path_, &root_);
        // A fatal failure inside OpenProjectTree returns from that function only. Without this
        // check SetUp would go on and use a root_ that may be null.
        if (HasFatalFailure()) return;
        rootRow_ = root_->AddNew();
        ASSERT_NE(rootRow_, nullptr);
    }
    // A DEVICES row of a device on the loopback port.
    CDataObject* TcpRow(uint16_t port) {
        CDataObject* row = rootRow_->GetChildListByName("DEVICES")->AddNew();
        EXPECT_NE(row, nullptr);
        CDataRecord* r = row->GetRecord();
        r->SetValue("TCPIPUSE", vexo::Variant::Bool(true), false);
        r->SetText("TCPIPURL", "127.0.0.1", false);
        r->SetIntValue("TCPIPPORT", port, false);
        r->SetText("MachineID", "1", false);
        return row;
    }

    // Members are destroyed in reverse order: the clock and the host go first, then the tree, and
    // the temp directory after the tree whose file lies in it. Links and devices are locals of the
    // test body, so they are gone before the host and clock they point to.
    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir dir_;
    std::string path_;
    std::unique_ptr<CRootTable> root_;
    CDataObject* rootRow_ = nullptr;
    NetHost host_;
    // The links' pauses (closing a socket) pass at once.
    vexo::VirtualClock clock_;
};

}  // namespace zem::test
