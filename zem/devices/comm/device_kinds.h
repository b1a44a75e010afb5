// The device kinds (DEVICES "DeviceType") and the device families, named
// once below the device libraries' meaning, so that the byte side, the
// device objects and the program all use the same names.
#pragma once

#include <cstdint>

namespace zem {

// Kind of a measuring device, as stored in DEVICES "DeviceType" (0 to 17).
// Values read from a database may lie outside this range; look them up with
// CDeviceTypeTable::Entry, which rejects them.
enum DeviceType : int32_t {
    kDeviceNone = 0,
    kDeviceZem7101 = 1,
    kDeviceTorva = 2,
    kDeviceQmv = 3,         // through the press control program
    kDeviceZem7103Lsa = 4,  // ZEM7103 with integrated LSA
    kDeviceLsa = 5,         // load signal adapter
    kDeviceHidden = 6,      // no device; never offered or created
    kDeviceZem7102 = 7,
    kDeviceZem7103 = 8,
    kDeviceZem710x = 9,
    kDeviceUvo = 10,
    kDeviceSle = 11,  // SLE Carline
    kDeviceBb07 = 12,
    kDeviceRz58 = 13,
    kDeviceZem7200 = 14,
    kDeviceSlpc = 15,         // Schleuniger PressCOM
    kDeviceExternalCfm = 16,  // crimp force monitor behind a ZEM7200
    kDeviceCfmVela = 17,      // CFM-Vantix, CFM-Vela telegrams
};

// The families of the device kinds: one byte side, one exchange and one
// task machine each.
enum class DeviceFamily { None, Zem, Torva, Qmv, Uvo, Sle, Rz58, Cal, Slpc, CfmVela };

// The family of a device kind; none for the kinds without frames on a line
// (6, 12, 16) and for values outside the kinds.
DeviceFamily FamilyOfDeviceType(int32_t deviceType);

}  // namespace zem
