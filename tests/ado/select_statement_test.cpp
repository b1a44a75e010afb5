/*
 * Checks the two steps that deal with SQL text: sorting a statement into select, write or other,
 * and parsing a select into a tree. The parser supports a small subset, one table with simple
 * conditions and sorting, and the tests fix both sides of that border. Accepted statements are
 * checked node by node, while the rest must throw SqlError instead of being parsed in part.
 */
#include "platform/ado/select_statement.h"

#include <gtest/gtest.h>

namespace vexo::ado {
namespace {

TEST(StatementKindTest, LeadingWordsDecide) {
    // The first word is not enough for SELECT: a bare INTO makes it a write because it creates a
    // table, whereas INTO in brackets or quotes is a name or a text and changes nothing.
    struct Case {
        const char* sql;
        StatementKind kind;
    } cases[] = {
        {"SELECT * FROM [T]", StatementKind::kSelect},
        {"  select [a] from t", StatementKind::kSelect},
        {"(SELECT 1)", StatementKind::kSelect},
        {"SELECT [a] INTO [Copy] FROM [T]", StatementKind::kWrite},
        {"SELECT [INTO] FROM [T]", StatementKind::kSelect},  // a bracketed column named INTO
        {"SELECT 'into' FROM [T]", StatementKind::kSelect},
        {"INSERT INTO [T] VALUES (1)", StatementKind::kWrite},
        {"update T set a=1", StatementKind::kWrite},
        {"DELETE FROM [T]", StatementKind::kWrite},
        {"CREATE TABLE [T] ([a] LONG)", StatementKind::kWrite},
        {"ALTER TABLE [T] ADD COLUMN [b] LONG", StatementKind::kWrite},
        {"DROP INDEX [i] ON [T]", StatementKind::kWrite},
        {"PRAGMA temp_store = FILE;", StatementKind::kOther},
        {"VACUUM;", StatementKind::kOther},
        {"", StatementKind::kOther},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyStatement(c.sql), c.kind) << c.sql;
}

TEST(SelectParserTest, TheEngineShapesParse) {
    // The doubled spaces, the mixed-case keyword and the trailing space are part of the test.
    SelectStatement st =
        ParseSelect("SELECT  TOP 5000 [ID],[MaxForce] FROM [CURVES]  Where [ID] > 0 ORDER BY [ID] ");
    ASSERT_TRUE(st.top.has_value());
    EXPECT_EQ(*st.top, 5000);
    ASSERT_EQ(st.items.size(), 2u);
    EXPECT_EQ(st.items[1].column.name, "MaxForce");
    EXPECT_EQ(st.table, "CURVES");
    ASSERT_TRUE(st.where);
    EXPECT_EQ(st.where->kind, Expr::Kind::kCompare);
    EXPECT_EQ(st.where->op, ">");
    ASSERT_EQ(st.orderBy.size(), 1u);
    EXPECT_FALSE(st.orderBy[0].descending);

    // Reusing st also shows that the result starts fresh: without a WHERE clause the condition
    // pointer is null.
    st = ParseSelect("SELECT  *  FROM [T] ");
    ASSERT_EQ(st.items.size(), 1u);
    EXPECT_EQ(st.items[0].kind, SelectItem::Kind::kStar);
    EXPECT_FALSE(st.where);

    // Count(*) has its own item kind, and its alias is the name stored for the result column.
    st = ParseSelect("SELECT Count(*) as [TEMP_FIELD] FROM [CURVES] WHERE [SESSIONS] = 17  AND [ID] <> 0 ");
    EXPECT_EQ(st.items[0].kind, SelectItem::Kind::kCountStar);
    EXPECT_EQ(st.items[0].alias, "TEMP_FIELD");
    EXPECT_EQ(st.where->kind, Expr::Kind::kAnd);

    st = ParseSelect(
        "SELECT [ID],[Author],[SESSIONS] FROM [NOTES]  WHERE [SESSIONS]=4  ORDER BY [Author] DESC, [ID];");
    // DESC belongs to the sort column directly before it, here [Author].
    EXPECT_EQ(st.orderBy.size(), 2u);
    EXPECT_TRUE(st.orderBy[0].descending);

    st = ParseSelect("select n.[a] as b from n where not (a is not null or b like 'x%') and c <= -2.5e1");
    EXPECT_EQ(st.items[0].column.table, "n");
    EXPECT_EQ(st.items[0].alias, "b");
    // The top node is the AND, with the NOT group as operand 0 and the comparison as operand 1.
    // The sign and exponent are folded into the literal, so -2.5e1 arrives as the double -25.0.
    const Expr& cmp = *st.where->operands[1];
    EXPECT_EQ(cmp.op, "<=");
    EXPECT_EQ(cmp.operands[1]->literal.vt, VT_R8);
    EXPECT_EQ(cmp.operands[1]->literal.dblVal, -25.0);

    st = ParseSelect("SELECT * FROM T WHERE [Name] = 'O''Brien' AND [Big] = 3000000000 AND [Flag] = TRUE");
    // AND groups to the left, giving ((Name AND Big) AND Flag). Name is therefore two levels down
    // at operands[0]->operands[0], and Flag is directly operands[1].
    const Expr& name = *st.where->operands[0]->operands[0];
    EXPECT_EQ(name.operands[1]->literal.ToUtf8(), "O'Brien");
    // 3000000000 exceeds the largest 32-bit integer, 2147483647, so the literal becomes a double.
    EXPECT_EQ(st.where->operands[0]->operands[1]->operands[1]->literal.vt, VT_R8);
    EXPECT_EQ(st.where->operands[1]->operands[1]->literal.vt, VT_BOOL);
}

TEST(SelectParserTest, OtherShapesAreRefused) {
    // The list mixes valid SQL outside the subset, such as joins, grouping, IN and subqueries,
    // with broken text, such as an open quote or bracket, a missing operand or leftover words.
    // Both kinds must fail in the same way. A bare column as the condition is refused too, since
    // WHERE needs a comparison or test.
    const char* refused[] = {
        "SELECT DISTINCT [a] FROM [T]",
        "SELECT [a] FROM [T] GROUP BY [a]",
        "SELECT * FROM (SELECT [a] FROM [T])",
        "SELECT (SELECT Count(*) FROM [C] where [C].[S] = [T].[ID]) as [n] FROM [T]",
        "SELECT [a] FROM [T] WHERE [a] IN (1, 2)",
        "SELECT [a] FROM [T] WHERE [a] BETWEEN 1 AND 2",
        "SELECT [a] FROM [T] INNER JOIN [U] ON [T].[a] = [U].[a]",
        "SELECT Count(*), [a] FROM [T]",
        "SELECT Max([a]) FROM [T]",
        "SELECT TOP 10 PERCENT [a] FROM [T]",
        "SELECT TOP x [a] FROM [T]",
        "SELECT [a] FROM [T] WHERE [a]",
        "SELECT [a] FROM [T] WHERE [a] = ",
        "SELECT [a] FROM [T] WHERE [a] = 'open",
        "SELECT [a FROM [T]",
        "SELECT [] FROM [T]",
        "SELECT [a] FROM",
        "SELECT [a] FROM [T] ORDER [a]",
        "SELECT [a] FROM [T] extra",
        "SELECT [a] FROM [T]; SELECT 1",
        "SELECT [a] FROM [T] WHERE [a] = #2000-01-01#",
        "SELECT [a] FROM [T] WHERE [a] = 12abc",
    };
    // Streaming the statement names the failing entry, which the loop alone would not reveal.
    for (const char* sql : refused) EXPECT_THROW(ParseSelect(sql), SqlError) << sql;
}

}  // namespace
}  // namespace vexo::ado
