// Display units and capability captions of the whole program: one record,
// filled by the shell from the standard parameters and by the units dialog,
// read by the statistics, the field sets and the charts.
#pragma once

#include <cstdint>

namespace zem {

// Capability display setting of one quantity.
enum CapabilityCaptionStyle : int32_t {
    kCaptionsCmCmk = 0,
    kCaptionsCpCpk = 1,
    kCaptionsFrFrx = 2,
    kCaptionsNone = 3,  // capability values not displayed
    kCaptionsOff = 4,   // the quantity's panels and charts are left out
};

inline constexpr double kImperialWayFactor = 0.039372514361467076;  // inch per mm, as stored
inline constexpr double kImperialForceFactor = 224.809;             // pound-force per kN

struct DisplayUnitSettings {
    bool metric = true;         // mm and kN; false: inch and lb
    double wayFactor = 1.0;     // 1.0 or kImperialWayFactor
    double forceFactor1 = 1.0;  // device 1: 1.0 or kImperialForceFactor (1.0 in curve-area mode)
    double forceFactor2 = 1.0;  // device 2
    double printScale = 1.0;    // "PrintSize" / 100, 1.0 for 0
    int32_t capabilityCaptionsWay1 = kCaptionsCmCmk;
    int32_t capabilityCaptionsForce1 = kCaptionsCmCmk;
    int32_t capabilityCaptionsForce2 = kCaptionsCmCmk;
};

// The program's one record (metric defaults until the shell fills it).
DisplayUnitSettings& GetDisplayUnitSettings();

}  // namespace zem
