// A row showing one drive (DSP) value of the press with the smallest and
// largest value seen since its last reset, and its two kinds: the motor's
// I2t load and the DC bus voltage.
#pragma once

#include <string>

namespace vek {

class TvekFunctionsPress;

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

class TfraI2t : public TfraDspPar {
public:
    const char* Caption() const override { return "I2t [1]"; }
    const char* Hint() const override { return "I2t of the motor"; }
    double ReadValue(TvekFunctionsPress& press) override;
};

class TfraUkz : public TfraDspPar {
public:
    const char* Caption() const override { return "Ukz [V]"; }
    const char* Hint() const override { return "DC bus voltage"; }
    double ReadValue(TvekFunctionsPress& press) override;
};

}  // namespace vek
