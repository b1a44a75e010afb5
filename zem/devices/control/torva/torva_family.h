// The TORVA family's row of the family table: the TORVA crimp force monitor;
// and what the monitors of the TORVA plan answer alike (the RZ58's row takes
// it too).
#pragma once

#include <cstdint>

#include "zem/devices/control/device_families.h"

namespace zem {

const DeviceFamilyRow& TorvaFamily();

// The monitor's parameter mode is its setup mode.
bool MonitorInSetupMode(const CHardware& device);
// In operation (TaskState operateState) the force factor is the weight of
// the device's channel in its "TORVASETUP" row: written there, saved and
// sent to the monitor with its setSystem command.
void ApplyMonitorForceFactor(CHardware& device, double factor, int32_t operateState, int32_t setSystem);
// The weight of the device's channel in operation; else 1.
double MonitorForceFactor(const CHardware& device, int32_t operateState);

}  // namespace zem
