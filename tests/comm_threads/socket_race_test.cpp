// Several TCP devices asked to connect on the same tick: each link's worker
// creates its socket at once, all in the one helper window of the UI
// thread's dispatcher. Every socket must get a slot of its own and see its
// connect.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/comm_threads/link_threads_fixture.h"

namespace zem::test {
namespace {

TEST_F(LinkThreadsTest, DevicesConnectingOnTheSameTickEachSeeTheirConnect) {
    for (size_t count : {2u, 8u}) {
        SCOPED_TRACE(count);
        LoopbackListener peer(4 * count);
        std::vector<std::unique_ptr<NetDevice>> devices;
        std::vector<std::unique_ptr<CDeviceLink>> links;
        for (size_t i = 0; i < count; ++i) {
            devices.push_back(std::make_unique<NetDevice>(TcpRow(peer.Port())));
            links.push_back(std::make_unique<CDeviceLink>(&clock_));
            ASSERT_TRUE(links.back()->Setup(devices.back().get(), &host_));
            ASSERT_EQ(links.back()->ConnectionKind(), kLinkTcp);
        }
        for (int round = 1; round <= 300; ++round) {
            for (auto& link : links) link->RequestConnect(0);
            ASSERT_TRUE(host_.PumpUntil([&] {
                for (auto& link : links)
                    if (!link->ConnectDone() || link->ConnectResult() != 1 || !link->Online()) return false;
                return true;
            })) << "round "
                << round;
            // Each socket in a slot of its own.
            std::vector<int> slots;
            for (auto& link : links) slots.push_back(link->Socket()->Slot());
            std::sort(slots.begin(), slots.end());
            ASSERT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << "round " << round;
        }
        links.clear();
    }
}

}  // namespace
}  // namespace zem::test
