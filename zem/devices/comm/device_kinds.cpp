/*
 * Maps a device kind to its family by a bounds-checked lookup in a constant table whose position
 * is the kind number.
 */
#include "zem/devices/comm/device_kinds.h"

#include <array>
#include <cstddef>

namespace zem {

namespace {

using F = DeviceFamily;

// Indexed by the kind.
constexpr std::array<DeviceFamily, kDeviceCfmVela + 1> kFamilyOfKind = {
    F::None, F::Zem, F::Torva, F::Qmv,  F::Zem,  F::Zem, F::None, F::Zem,  F::Zem,
    F::Zem,  F::Uvo, F::Sle,   F::None, F::Rz58, F::Cal, F::Slpc, F::None, F::CfmVela,
};

// The table rows carry no kind names, so these spot checks stop the build when an inserted or
// missing row shifts the kinds they test.
static_assert(kFamilyOfKind[kDeviceZem7101] == F::Zem && kFamilyOfKind[kDeviceZem710x] == F::Zem);
static_assert(kFamilyOfKind[kDeviceBb07] == F::None && kFamilyOfKind[kDeviceRz58] == F::Rz58);
static_assert(kFamilyOfKind[kDeviceZem7200] == F::Cal && kFamilyOfKind[kDeviceCfmVela] == F::CfmVela);

}  // namespace

DeviceFamily FamilyOfDeviceType(int32_t deviceType) {
    if (deviceType < 0 || static_cast<std::size_t>(deviceType) >= kFamilyOfKind.size())
        return DeviceFamily::None;
    return kFamilyOfKind[static_cast<std::size_t>(deviceType)];
}

}  // namespace zem
