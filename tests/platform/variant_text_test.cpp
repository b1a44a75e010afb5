#include <gtest/gtest.h>

#include "platform/variant.h"

namespace vexo {
namespace {

// Texts whose exponent leaves the exact decimal range are read as doubles:
// the sign and a 'd' exponent are kept, a value too small for a double is
// zero and one too large for it is an overflow, not an infinity.
TEST(VariantText, NumbersOutsideTheDecimalRange) {
    struct Case {
        const char* text;
        HRESULT hr;
        double value;
    } cases[] = {
        {"1e400", DISP_E_OVERFLOW, 0}, {"-1e400", DISP_E_OVERFLOW, 0}, {"1d400", DISP_E_OVERFLOW, 0},
        {"1e-400", S_OK, 0},           {"-1D-400", S_OK, 0},           {"-1e300", S_OK, -1e300},
        {"+2.5d-60", S_OK, 2.5e-60},   {"1e-100", S_OK, 1e-100},       {"1e400x", DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        const Variant text(c.text);
        Variant number;
        EXPECT_EQ(VariantChangeType(&number, &text, 0, VT_R8), c.hr) << c.text;
        if (c.hr == S_OK) {
            EXPECT_EQ(number.vt, VT_R8) << c.text;
            EXPECT_DOUBLE_EQ(number.dblVal, c.value) << c.text;
        } else {
            EXPECT_EQ(number.vt, VT_EMPTY) << c.text;
        }
    }
    Variant tiny("1e-400");
    ASSERT_EQ(tiny.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(tiny.lVal, 0);
}

}  // namespace
}  // namespace vexo
