/*
 * Binds pages to a press and moves parameter values between the press and a page's rows. Show
 * checks the controller before it stores anything, and a parameter page then reads its rows at
 * once. Reading or writing rows later needs that binding, since RequirePress throws while Press is
 * null.
 */
#include "vekstation/vek/uFraVekBase.h"

#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

TvekFunctionsPress& RequireControllerPress(TVekController* controller, const char* unit) {
    if (!controller) throw EVekAssertion("Assertion failed: no controller", unit);
    TvekFunctionsPress* press = controller->Press();
    if (!press) throw EVekAssertion("Assertion failed: controller has no press", unit);
    return *press;
}

void TFrameVekBase::Show(TVekController* controller) {
    // The check can throw, so it runs before either pointer is stored; Controller and Press
    // therefore keep belonging together.
    Press = &RequireControllerPress(controller, "uFraVekBase");
    Controller = controller;
}

void TFrameVekBase::Unbind() {
    Controller = nullptr;
    Press = nullptr;
}

void TParameterRow::Read(TvekFunctionsPress& press) {
    Value = press.getValue(Parameter);
    press.getValueRange(Parameter, Range);
}

TParameterPage::TParameterPage(std::initializer_list<PressValue> parameters) {
    // The order of the list becomes the order in which rows are read and written.
    for (PressValue p : parameters) Rows.push_back(TParameterRow{p});
}

void TParameterPage::Show(TVekController* controller) {
    TFrameVekBase::Show(controller);
    ReadParameters();
}

TvekFunctionsPress& TParameterPage::RequirePress() {
    if (!Press) throw EVekAssertion("Assertion failed: page not bound to a press", "uFraVekBase");
    return *Press;
}

void TParameterPage::ReadParameters() {
    TvekFunctionsPress& press = RequirePress();
    for (TParameterRow& row : Rows) row.Read(press);
}

void TParameterPage::SetParameters() {
    TvekFunctionsPress& press = RequirePress();
    for (const TParameterRow& row : Rows) row.Write(press);
}

// With a duplicate parameter the first row wins. The reference points into Rows and becomes
// invalid when the vector reallocates.
TParameterRow& TParameterPage::Row(PressValue parameter) {
    for (TParameterRow& row : Rows)
        if (row.Parameter == parameter) return row;
    throw EVekAssertion(std::string("Assertion failed: no row ") + PressValueName(parameter),
                        "uParameterPages");
}

}  // namespace vek
