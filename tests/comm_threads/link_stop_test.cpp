// A link destroyed while its worker is inside Connect: the destruction
// waits until the worker has left it, however long that takes, and frees
// nothing the worker still uses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/comm_threads/link_threads_fixture.h"

namespace zem::test {
namespace {

// Held open by the test; shared, so that the test sees it after the link
// has deleted the transport.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    bool left = false;
    bool destroyed = false;
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, vexo::test::kSimulatorWait, pred);
    }
    void Set(bool Gate::*flag) {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        cv.notify_all();
    }
};

// The press program's link, whose start blocks until the gate opens.
class BlockingPressProgram final : public IPressProgramLink {
public:
    explicit BlockingPressProgram(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    ~BlockingPressProgram() override { gate_->Set(&Gate::destroyed); }
    bool CreateReceiver(ILinkHost&) override { return true; }
    bool CreateSender(ILinkHost&) override { return true; }
    bool LoadComPort(int32_t*) override { return false; }
    bool SaveComPort(int32_t) override { return true; }
    void SetGroupName(std::string_view group) override { group_ = std::string(group); }
    void Start() override {
        gate_->Set(&Gate::entered);
        std::unique_lock<std::mutex> lock(gate_->mutex);
        gate_->cv.wait(lock, [&] { return gate_->released; });
        // The transport's own state, used after the long wait.
        group_ += " started";
        gate_->left = true;
        gate_->cv.notify_all();
    }
    void TerminateAll() override {}
    void CallGroup(std::string_view) override {}
    void SendData(const uint8_t*, size_t) override {}

private:
    std::shared_ptr<Gate> gate_;
    std::string group_;
};

TEST_F(LinkThreadsTest, DestroyingALinkWaitsForItsWorkerInsideConnect) {
    auto gate = std::make_shared<Gate>();
    CDataObject* row = rootRow_->GetChildListByName("DEVICES")->AddNew();
    ASSERT_NE(row, nullptr);
    NetDevice device(row, true);
    auto link = std::make_unique<CDeviceLink>(&clock_);
    link->SetPressProgramLink(std::make_unique<BlockingPressProgram>(gate));
    ASSERT_TRUE(link->Setup(&device, &host_));
    ASSERT_EQ(link->ConnectionKind(), kLinkRemoteApp);
    link->RequestConnect(0);
    ASSERT_TRUE(gate->WaitFor([&] { return gate->entered; }));

    auto destroyed = std::async(std::launch::async, [&] { link.reset(); });
    // The worker is still inside Connect: nothing of the link may go.
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        EXPECT_FALSE(gate->destroyed);
    }
    gate->Set(&Gate::released);
    ASSERT_EQ(destroyed.wait_for(vexo::test::kSimulatorWait), std::future_status::ready);
    destroyed.get();
    std::lock_guard<std::mutex> lock(gate->mutex);
    EXPECT_TRUE(gate->left);
    EXPECT_TRUE(gate->destroyed);
}

}  // namespace
}  // namespace zem::test
