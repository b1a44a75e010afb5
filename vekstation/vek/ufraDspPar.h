// A row showing one drive (DSP) value of the press with the smallest and
// largest value seen since its last reset; its kinds are TfraI2t (ufrai2t)
// and TfraUkz (ufraUkz).
#pragma once

#include <cstdint>
#include <string>

namespace vek {

class TvekFunctionsPress;

// The drive's status variable; its sub-indices select the values.
constexpr uint16_t kDspDriveStatus = 0x261E;

class TfraDspPar {
public:
    virtual ~TfraDspPar() = default;

    virtual const char* Caption() const { return ""; }
    virtual const char* Hint() const { return ""; }
    // The value read from the press; 0 in the base.
    virtual double ReadValue(TvekFunctionsPress& press);

    void SetActive(bool on) { Active = on; }
    // Value, MinSeen and MaxSeen 0, the three texts emptied.
    void ResetMinMax();
    // While active: reads the value and moves the minimum and maximum
    // (0 in either means none held yet).
    void Update(TvekFunctionsPress& press);

    bool Active = false;
    double Value = 0;
    double MinSeen = 0;
    double MaxSeen = 0;
    // What the edits show ("%.2f").
    std::string ValueText, MinText, MaxText;
};

}  // namespace vek
