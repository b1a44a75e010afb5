/*
 * Accepts three identities; all other behaviour is inherited from TvekRx2.
 */
#include "vekstation/vek/VekFunctionsR52.h"

namespace vek {

bool TvekR52::isPressType() { return identityContains({"R52", "R62", "W315"}); }

}  // namespace vek
