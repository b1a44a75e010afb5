// The family table: one row per device family, naming the device kinds the
// family drives and what the core asks of the family (its task machine).
// The core looks a kind's row up here instead of switching on the kind. A
// row added at run time (RegisterDeviceFamily) comes before the built-in
// rows, so that a family linked only into a test is driven like the others.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "zem/devices/control/device_task.h"

namespace zem {

struct DeviceFamilyRow {
    const char* Name = "";
    std::vector<int32_t> Kinds;  // the DEVICES "DeviceType" values the family drives
    // The task machine of one device; null: the kind runs no task.
    std::unique_ptr<IDeviceTask> (*MakeTask)() = nullptr;

    bool Drives(int32_t kind) const;
};

// The row of the family that drives the kind; null for a kind no family drives.
const DeviceFamilyRow* FamilyRowOfKind(int32_t kind);

// Adds a row in front of the built-in ones until the returned handle goes
// (tests); the row must outlive the handle.
class CFamilyRegistration {
public:
    explicit CFamilyRegistration(const DeviceFamilyRow& row);
    ~CFamilyRegistration();
    CFamilyRegistration(const CFamilyRegistration&) = delete;
    CFamilyRegistration& operator=(const CFamilyRegistration&) = delete;

private:
    const DeviceFamilyRow& row_;
};

}  // namespace zem
