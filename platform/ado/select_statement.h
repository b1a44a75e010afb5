// The SELECT statements that the engine runs on Access files, parsed for
// evaluation in memory:
//   SELECT [TOP n] * | COUNT(*) [AS a] | col [AS a], ... FROM table
//     [WHERE condition] [ORDER BY col [ASC|DESC], ...] [;]
// Identifiers are bracketed ([Name]) or plain, optionally qualified by the
// table ([T].[c]). Conditions: comparisons (= <> != < > <= >=) of columns and
// literals (numbers, 'text', NULL, TRUE, FALSE), [NOT] LIKE with % and _,
// IS [NOT] NULL, AND, OR, NOT and parentheses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace vexo::ado {

// A statement that the parser does not accept; what() says why.
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class StatementKind {
    kSelect,
    kWrite,  // INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, SELECT ... INTO, ...
    kOther,
};

// Kind of a statement by its leading words.
StatementKind ClassifyStatement(std::string_view sql);

struct ColumnRef {
    std::string table;  // empty when not qualified
    std::string name;
};

struct Expr {
    enum class Kind { kColumn, kLiteral, kCompare, kLike, kIsNull, kAnd, kOr, kNot };
    Kind kind = Kind::kLiteral;
    ColumnRef column;      // kColumn
    Variant literal;       // kLiteral; the pattern of kLike is a literal operand
    std::string op;        // kCompare: "=", "<>", "<", ">", "<=", ">="
    bool negated = false;  // NOT LIKE, IS NOT NULL
    std::vector<std::unique_ptr<Expr>> operands;
    int columnIndex = -1;  // kColumn: position in the table, set by the evaluator
};

struct SelectItem {
    enum class Kind { kStar, kColumn, kCountStar };
    Kind kind = Kind::kStar;
    ColumnRef column;
    std::string alias;
};

struct OrderItem {
    ColumnRef column;
    bool descending = false;
};

struct SelectStatement {
    std::optional<int64_t> top;
    std::vector<SelectItem> items;
    std::string table;
    std::unique_ptr<Expr> where;
    std::vector<OrderItem> orderBy;
};

// Raises SqlError for anything outside the shapes above.
SelectStatement ParseSelect(std::string_view sql);

}  // namespace vexo::ado
