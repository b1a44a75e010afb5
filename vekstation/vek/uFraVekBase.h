// The base of vekStation's function pages: binds a page to the press
// controller and its press object when the page is shown.
#pragma once

namespace vek {

class TVekController;
class TvekFunctionsPress;

class TFrameVekBase {
public:
    virtual ~TFrameVekBase() = default;

    // Stores the controller and its press object; EVekAssertion (the page
    // stays unbound) without a controller or without a press.
    virtual void Show(TVekController* controller);
    // Does nothing; hooks a page registered stay in force.
    virtual void Hide() {}
    virtual void PressReady(TVekController* /*sender*/) {}
    virtual void Notify(TVekController* /*sender*/) {}

    TVekController* Controller = nullptr;
    TvekFunctionsPress* Press = nullptr;
};

}  // namespace vek
