// The view's open flags of the chart window slots, for window tests.
#pragma once

#include <set>

#include "zem/charts/chart_window_owner.h"

namespace zem::test {

class FakeChartWindowOwner final : public IChartWindowOwner {
public:
    bool IsChartWindowOpen(int slot) const override { return open.count(slot) > 0; }
    void SetChartWindowOpen(int slot, bool isOpen) override {
        if (isOpen)
            open.insert(slot);
        else
            open.erase(slot);
    }
    std::set<int> open;
};

}  // namespace zem::test
