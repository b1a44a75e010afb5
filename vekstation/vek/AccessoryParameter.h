// The accessory parameter page: chopper, airfeeder and paper rewinder.
#pragma once

#include <string>

#include "vekstation/vek/uFraVekBase.h"

namespace vek {

class TfraAccessoryParameter : public TParameterPage {
public:
    TfraAccessoryParameter();
};

}  // namespace vek
