// Tolerant row access: every kind of "missing" answers the same way for each
// getter and setter, and a value the column cannot hold is told apart.
#include "zem/model/row_fields.h"

#include "tests/model/model_fixture.h"
#include "zem/model/record_fields.h"

namespace zem::test {
namespace {

using RowFieldsTest = ModelTest;

TEST_F(RowFieldsTest, MissingRowFieldOrValueAnswersNothingForEveryGetter) {
    CDataObject* session = NewSession(NewProject());
    CDataObject* curve = Curves(session)->AddTempChild();
    ASSERT_TRUE(rowfield::SetText(session, session_fields::kDescription, "run 7"));
    ASSERT_TRUE(rowfield::SetText(session, session_fields::kSerialNumber, "42"));
    CDataObject recordless(nullptr, nullptr);

    struct Case {
        const char* what;
        CDataObject* row;
        const char* name;
    };
    const Case missing[] = {
        {"no row", nullptr, curve_fields::kMaxForce},
        {"no record", &recordless, curve_fields::kMaxForce},
        {"no name", curve, nullptr},
        {"empty name", curve, ""},
        {"no such field", curve, "NoSuchField"},
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rowfield::Int(c.row, c.name), std::nullopt);
        EXPECT_EQ(rowfield::Double(c.row, c.name), std::nullopt);
        EXPECT_EQ(rowfield::Text(c.row, c.name), std::nullopt);
        EXPECT_FALSE(rowfield::SetInt(c.row, c.name, 1));
        EXPECT_FALSE(rowfield::SetDouble(c.row, c.name, 1.5));
        EXPECT_FALSE(rowfield::SetFlag(c.row, c.name, true));
        EXPECT_FALSE(rowfield::SetText(c.row, c.name, "x"));
        EXPECT_FALSE(rowfield::TrySetValue(c.row, c.name, vexo::Variant(1)));
    }
    EXPECT_EQ(curve->GetRecord()->modified, 0);

    // A value that is no number, and a binary field, are missing as numbers;
    // a numeric text converts.
    EXPECT_EQ(rowfield::Int(session, session_fields::kDescription), std::nullopt);
    EXPECT_EQ(rowfield::Double(session, session_fields::kDescription), std::nullopt);
    EXPECT_EQ(rowfield::Int(curve, curve_fields::kForceValues), std::nullopt);
    EXPECT_EQ(rowfield::Int(session, session_fields::kSerialNumber), 42);
    EXPECT_EQ(rowfield::Text(session, session_fields::kDescription), "run 7");
    // RecordInt keeps its 0 for every missing case.
    EXPECT_EQ(RecordInt(session->GetRecord(), session_fields::kDescription), 0);
    EXPECT_EQ(RecordInt(nullptr, session_fields::kDescription), 0);
}

TEST_F(RowFieldsTest, SettersConvertToTheColumnAndMarkTheRow) {
    CDataObject* curve = Curves(NewSession(NewProject()))->AddTempChild();
    EXPECT_TRUE(rowfield::SetDouble(curve, curve_fields::kMaxForce, 1234.4));
    EXPECT_TRUE(rowfield::SetInt(curve, curve_fields::kMaxTORVAForce, 7));
    EXPECT_TRUE(rowfield::SetFlag(curve, curve_fields::kTORVACurveFlag, true));
    EXPECT_TRUE(rowfield::SetText(curve, curve_fields::kTemperature, "21"));
    EXPECT_EQ(curve->GetRecord()->modified, 1);
    EXPECT_EQ(rowfield::Int(curve, curve_fields::kMaxForce), 1234);
    EXPECT_EQ(rowfield::Double(curve, curve_fields::kMaxTORVAForce), 7.0);
    EXPECT_EQ(rowfield::Int(curve, curve_fields::kTORVACurveFlag), 1);
    EXPECT_EQ(rowfield::Int(curve, curve_fields::kTemperature), 21);

    // A value the column cannot hold: the record's error, or false from
    // TrySetValue; the field keeps its value either way.
    EXPECT_THROW(rowfield::SetDouble(curve, curve_fields::kMaxForce, 1e20), vexo::ComError);
    EXPECT_FALSE(rowfield::TrySetValue(curve, curve_fields::kMaxForce, vexo::Variant(1e20)));
    EXPECT_FALSE(rowfield::TrySetValue(curve, curve_fields::kForceValues, vexo::Variant(5)));
    EXPECT_EQ(rowfield::Int(curve, curve_fields::kMaxForce), 1234);
    EXPECT_TRUE(rowfield::TrySetValue(curve, curve_fields::kMaxForce, vexo::Variant(9)));
    EXPECT_EQ(rowfield::Int(curve, curve_fields::kMaxForce), 9);
}

}  // namespace
}  // namespace zem::test
