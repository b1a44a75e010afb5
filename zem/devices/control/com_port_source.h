// The COM-port list as the source of free ports for new device records.
#pragma once

#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/control/record_defaults.h"

namespace zem {

class ComPortFreePortSource final : public IFreePortSource {
public:
    explicit ComPortFreePortSource(CComPortList& list) : list_(list) {}
    std::optional<int> FindFreePort(int* position) override {
        const ComPortEntry* entry = list_.FindFreePort(position);
        if (!entry) return std::nullopt;
        return static_cast<int>(entry->number);
    }

private:
    CComPortList& list_;
};

}  // namespace zem
