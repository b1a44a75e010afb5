/*
 * Supplies the row's value from sub-index 20 of the drive status.
 */
#include "vekstation/vek/ufrai2t.h"

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

double TfraI2t::ReadValue(TvekFunctionsPress& press) { return press.readDspParameter(kDspDriveStatus, 20); }

}  // namespace vek
