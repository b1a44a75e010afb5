// The base of vekStation's function pages: binds a page to the press
// controller and its press object when the page is shown; the parameter
// row and the page of parameter rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

class TVekController;

// The controller's press; EVekAssertion (of `unit`) without a controller or
// without a press.
TvekFunctionsPress& RequireControllerPress(TVekController* controller, const char* unit);

class TFrameVekBase {
public:
    virtual ~TFrameVekBase() = default;

    // Stores the controller and its press object; EVekAssertion (the page
    // stays unbound) without a controller or without a press.
    virtual void Show(TVekController* controller);
    // Does nothing; hooks a page registered stay in force.
    virtual void Hide() {}
    // Forgets the controller and the press (before they are freed); the
    // next Show binds the page anew.
    virtual void Unbind();
    virtual void PressReady(TVekController* /*sender*/) {}
    virtual void Notify(TVekController* /*sender*/) {}

    TVekController* Controller = nullptr;
    TvekFunctionsPress* Press = nullptr;
};

// One parameter row: the spin edit's value and bounds, the three range edits.
struct TParameterRow {
    explicit TParameterRow(PressValue parameter) : Parameter(parameter) {}
    PressValue Parameter;
    int16_t Value = 0;
    TParameterRange Range;
    // Reads the value, then the range.
    void Read(TvekFunctionsPress& press);
    void Write(TvekFunctionsPress& press) const { press.setValue(Parameter, Value); }
    // The range as the edits show it ("%d").
    std::string DefaultText() const { return std::to_string(Range.Default); }
    std::string MinText() const { return std::to_string(Range.Min); }
    std::string MaxText() const { return std::to_string(Range.Max); }
    // The spin edit's bounds: the press's range, or every 16-bit value when
    // the range is all zero (a parameter the press lacks has no bound).
    bool Unbounded() const { return Range.Min == 0 && Range.Max == 0; }
    int32_t SpinMin() const { return Unbounded() ? INT16_MIN : Range.Min; }
    int32_t SpinMax() const { return Unbounded() ? INT16_MAX : Range.Max; }
};

// A page of parameter rows: read all on Show and "Get Par", write all in
// order on "Set Par".
class TParameterPage : public TFrameVekBase {
public:
    explicit TParameterPage(std::initializer_list<PressValue> parameters);
    void Show(TVekController* controller) override;
    virtual void ReadParameters();
    void SetParameters();
    TParameterRow& Row(PressValue parameter);

    std::vector<TParameterRow> Rows;

protected:
    TvekFunctionsPress& RequirePress();
};

}  // namespace vek
