// Linked into the test programs that deal with sessions when the build asks
// for a small curve cache: every curve list then keeps only a few made rows,
// so a row pointer held across a further fetch is freed at once and the
// sanitizer shows its use.
#include <gtest/gtest.h>

#include "zem/model/record_types.h"

namespace {

class SmallCurveCache : public ::testing::Environment {
public:
    void SetUp() override { zem::CCurvesTable::SetCachedCurveRows(VEXO_TEST_CURVE_ROWS); }
    void TearDown() override { zem::CCurvesTable::SetCachedCurveRows(0); }
};

const auto* const kInstalled = ::testing::AddGlobalTestEnvironment(new SmallCurveCache);

}  // namespace
