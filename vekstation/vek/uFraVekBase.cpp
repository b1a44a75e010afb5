#include "vekstation/vek/uFraVekBase.h"

#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

void TFrameVekBase::Show(TVekController* controller) {
    if (!controller) throw EVekAssertion("Assertion failed: no controller", "uFraVekBase");
    TvekFunctionsPress* press = controller->Press();
    if (!press) throw EVekAssertion("Assertion failed: controller has no press", "uFraVekBase");
    Controller = controller;
    Press = press;
}

}  // namespace vek
