// The ZEM7200 data block's words under the names the calibration pages give
// them, with the CAL command (and index) whose answer fills each.
#pragma once

#include <cstdint>
#include <string>

#include "zem/devices/control/cal/cal_device_data.h"

namespace zem::cal {

// Temperature calibration: reference (1/1000 degree Celsius, 230), AD value
// at the reference (231), offset (232).
inline int32_t TempRef(const CCalDeviceData& d) { return d.Info.TemperatureScaleA(); }
// Scale word A holds the physical value and B the AD value read at it. The battery words below
// keep the same order, so the two must not be swapped.
inline int32_t TempRefAD(const CCalDeviceData& d) { return d.Info.TemperatureScaleB(); }
inline int32_t TempOffset(const CCalDeviceData& d) { return d.Info.TemperatureOffset(); }
// Battery calibration: reference (mV, 234), AD value (235), offset (236).
inline int32_t VoltRef(const CCalDeviceData& d) { return d.Info.VoltageScaleA(); }
inline int32_t VoltRefAD(const CCalDeviceData& d) { return d.Info.VoltageScaleB(); }
inline int32_t VoltOffset(const CCalDeviceData& d) { return d.Info.VoltageOffset(); }

inline int32_t ModelNumber(const CCalDeviceData& d) { return d.Info.ModelNumber(); }                  // 240
inline std::string SerialNumber(const CCalDeviceData& d) { return d.Info.SerialNumber(); }            // 241
// Not counted from zero: the position chart places it at the motor's upper end minus this value,
// so 3000 on a range of 60000 stands at 57000.
inline int32_t Position8kN(const CCalDeviceData& d) { return d.Info.Position8000N(); }                // 216
inline int32_t CalTemperatureAD(const CCalDeviceData& d) { return d.Info.CalibrationTemperature(); }  // 217
inline int32_t HeightOffsetUm(const CCalDeviceData& d) { return d.Info.HeightZeroOffset(); }          // 215
inline int32_t ZeroHeightAD(const CCalDeviceData& d) { return d.Info.ReferenceRawHeight(); }          // 218
inline int32_t ServiceModeState(const CCalDeviceData& d) { return d.Info.ServiceMode(); }             // 253
// One command fills both cycle words, told apart by index: 0 goes to CyclesLeft and 1 to
// TotalCycles.
inline int32_t CycleCount(const CCalDeviceData& d) { return d.Info.CyclesLeft(); }                    // 238/0
inline int32_t CycleLimit(const CCalDeviceData& d) { return d.Info.TotalCycles(); }                   // 238/1

inline int32_t CorrectionAdjust(const CCalDeviceData& d) { return d.Word165; }            // 165/0
// Any value but 0 counts as active. The zero height chart then shows the free and the target value
// apart and leaves out the live one.
inline bool CorrectionActive(const CCalDeviceData& d) { return d.Flag165 != 0; }          // 165/1
inline int32_t FreeAD(const CCalDeviceData& d) { return d.Word166; }                      // 166/0
// The zero height chart takes half of this as the middle of its live window. While the correction
// is active it accepts a difference of at most 1 from FreeAD.
inline int32_t TargetAD(const CCalDeviceData& d) { return d.MaxRawHeight; }               // 166/1
inline uint32_t RtcDate(const CCalDeviceData& d) { return d.DeviceDate; }                 // 90/0
inline uint32_t RtcTime(const CCalDeviceData& d) { return d.DeviceTime; }                 // 90/1
inline int32_t CurrentMotorPosition(const CCalDeviceData& d) { return d.MotorPosition; }  // 182
// The position chart takes 0 or less as not yet reported and then places no positions, so test the
// value before dividing by it.
inline int32_t MaxMotorPosition(const CCalDeviceData& d) { return d.Word183; }            // 183
// An exponent, not a factor: the force sensor chart divides by 2 to this power, so a LiveForceAD
// of 8000 with a gain of 2 is a reading of 2000.
inline int32_t ForceGain(const CCalDeviceData& d) { return d.Word157[0]; }                // 157/0

// In the answers to 39, 40 and 41 alike, index 0 is the force sensor and index 1 the height.
inline int32_t LiveForceSensorAD(const CCalDeviceData& d) { return d.Word40[0]; }    // 40/0
inline int32_t LiveHeightAD(const CCalDeviceData& d) { return d.Word40[1]; }         // 40/1
inline int32_t PeakForceSensorAD(const CCalDeviceData& d) { return d.Word41[0]; }    // 41/0
inline int32_t PeakHeightAD(const CCalDeviceData& d) { return d.Word41[1]; }         // 41/1
inline int32_t StableForceSensorAD(const CCalDeviceData& d) { return d.Word39[0]; }  // 39/0
inline int32_t StableHeightAD(const CCalDeviceData& d) { return d.Word39[1]; }       // 39/1

// Test and result values; command 42 clears them all.
inline int32_t TestStepIndex(const CCalDeviceData& d) { return d.ResultBlock[0]; }  // index of 43, 44, 46, 47
inline int32_t TestRefHeightUm(const CCalDeviceData& d) { return d.ResultBlock[1]; }    // 43
// The slots do not follow the command numbers. The test chart reads 0 here together with 0 in
// TestForceAD as no current value.
inline int32_t TestHeightAD(const CCalDeviceData& d) { return d.ResultBlock[2]; }       // 47
inline int32_t TestRefForceN(const CCalDeviceData& d) { return d.ResultBlock[3]; }      // 44
inline int32_t TestForceAD(const CCalDeviceData& d) { return d.ResultBlock[4]; }        // 46
inline int32_t TestForceN(const CCalDeviceData& d) { return d.ResultBlock[5]; }         // 45
inline int32_t ResultRefHeightUm(const CCalDeviceData& d) { return d.ResultBlock[6]; }  // 50
inline int32_t ResultRefForceN(const CCalDeviceData& d) { return d.ResultBlock[7]; }    // 49
// A different word from LiveForceSensorAD. The force sensor chart leaves out its live mark when
// this and LiveForceHeightAD are both 0.
inline int32_t LiveForceAD(const CCalDeviceData& d) { return d.ResultBlock[8]; }        // 51
inline int32_t LiveForceHeightAD(const CCalDeviceData& d) { return d.ResultBlock[9]; }  // 52

inline int32_t BatteryAD(const CCalDeviceData& d) { return d.Word162; }          // 162
inline int32_t TemperatureAD(const CCalDeviceData& d) { return d.Temperature; }  // 160
inline double SpringRate(const CCalDeviceData& d) { return d.SpringRate; }       // 214, kN/mm
inline int32_t DataGroup(const CCalDeviceData& d) { return d.LastPackageKind; }  // index of the last 245

// The conversions' 16-bit results that stand for signed values (heights in
// micrometres, forces in N).
inline int Signed16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace zem::cal
