/*
 * Turns the text of one SELECT into a SelectStatement and sorts statements into select, write or
 * other. Parsing takes two steps: the Parser constructor splits the whole text into tokens, then
 * Statement() walks them from left to right with a position that only moves forward. The WHERE
 * condition is built by a chain of methods in order of binding strength, from OR down to single
 * operands. Text outside the accepted grammar ends in a SqlError, so a caller gets a complete
 * statement or none.
 */
#include "platform/ado/select_statement.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace vexo::ado {

namespace {

// One lexical unit. The text has its brackets or quotes already removed, so the type and the
// bracketed flag are what still tell [Name], Name and 'Name' apart.
struct Token {
    enum class Type { kIdent, kNumber, kString, kSymbol, kEnd };
    Type type = Type::kEnd;
    std::string text;
    // Set for [Name]. Such a token never matches a keyword, which lets a column be called [Order]
    // or [Null].
    bool bracketed = false;
    size_t offset = 0;
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Splits the text in one pass and ends the list with a kEnd token, so the result is never empty,
// even for blank input; Peek and Next rely on that.
std::vector<Token> Tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.offset = i;
        if (c == '[') {
            size_t end = sql.find(']', i + 1);
            if (end == std::string_view::npos) throw SqlError("a '[' has no closing ']'");
            t.type = Token::Type::kIdent;
            t.bracketed = true;
            // The name is taken as it stands up to the first ']', so it may hold spaces, dots or
            // quotes.
            t.text = std::string(sql.substr(i + 1, end - i - 1));
            if (t.text.empty()) throw SqlError("an empty name '[]'");
            i = end + 1;
        } else if (IsIdentStart(c)) {
            size_t end = i;
            while (end < sql.size() && IsIdentChar(sql[end])) ++end;
            t.type = Token::Type::kIdent;
            t.text = std::string(sql.substr(i, end - i));
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            size_t end = i;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) ++end;
            if (end < sql.size() && sql[end] == '.') {
                ++end;
                while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) ++end;
            }
            // The exponent is taken only when a digit follows the 'e' and its optional sign. In
            // "1e+5" the end moves past the 5; in "1e+" it stays on the 'e', which the check below
            // then rejects.
            if (end < sql.size() && (sql[end] == 'e' || sql[end] == 'E')) {
                size_t exp = end + 1;
                if (exp < sql.size() && (sql[exp] == '+' || sql[exp] == '-')) ++exp;
                if (exp < sql.size() && std::isdigit(static_cast<unsigned char>(sql[exp]))) {
                    end = exp;
                    while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) ++end;
                }
            }
            // A number must not run straight into a name: "12abc" is an error here rather than the
            // number 12 followed by the name abc.
            if (end < sql.size() && IsIdentChar(sql[end])) throw SqlError("a malformed number");
            t.type = Token::Type::kNumber;
            t.text = std::string(sql.substr(i, end - i));
            i = end;
        } else if (c == '\'' || c == '"') {
            std::string text;
            size_t j = i + 1;
            bool closed = false;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    // A doubled quote stands for one quote inside the text, so this test has to
                    // come before the closing one: 'it''s' gives it's. Only the quote that opened
                    // the literal counts, so a " inside '...' is plain text.
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                text += sql[j++];
            }
            if (!closed) throw SqlError("a text literal has no closing quote");
            t.type = Token::Type::kString;
            t.text = std::move(text);
            i = j;
        } else {
            static constexpr std::string_view kTwo[] = {"<>", "<=", ">=", "!="};
            t.type = Token::Type::kSymbol;
            // Pairs are tried before single characters, so "<=" becomes one token and not "<" and
            // "=". A lone "!" matches no pair and is missing from the single characters, so it is
            // refused.
            for (std::string_view two : kTwo) {
                if (sql.substr(i, 2) == two) t.text = std::string(two);
            }
            if (t.text.empty()) {
                if (std::string_view("=<>(),*.;-+").find(c) == std::string_view::npos)
                    throw SqlError(std::string("the character '") + c + "' is not understood");
                t.text = std::string(1, c);
            }
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.offset = sql.size();
    tokens.push_back(end);
    return tokens;
}

// Recursive descent parser over the token list. Peek methods look without moving, Accept methods
// move only on a match, and Expect methods throw when there is none.
class Parser {
public:
    explicit Parser(std::string_view sql) : tokens_(Tokenize(sql)) {}

    SelectStatement Statement() {
        SelectStatement st;
        Expect("SELECT");
        if (AcceptKeyword("TOP")) {
            const Token& t = Next();
            int64_t n = 0;
            // from_chars stops quietly at the first character it can't use, so "5.0" would read as
            // 5. Comparing the number written back with the token refuses that, as well as "1e3"
            // and "007"; TOP 0 passes.
            if (t.type != Token::Type::kNumber ||
                std::from_chars(t.text.data(), t.text.data() + t.text.size(), n).ec != std::errc() ||
                std::to_string(n) != t.text)
                throw SqlError("TOP needs a whole number");
            if (PeekKeyword("PERCENT")) throw SqlError("TOP ... PERCENT is not supported");
            st.top = n;
        }
        // Tested before the select list, because these words are not reserved and Name() would
        // take them for columns. A column with such a name has to be bracketed here.
        if (PeekKeyword("DISTINCT") || PeekKeyword("DISTINCTROW") || PeekKeyword("ALL"))
            throw SqlError(Upper(Peek().text) + " is not supported");
        Items(st);
        Expect("FROM");
        st.table = Name("a table name");
        if (PeekSymbol(",") || PeekKeyword("JOIN") || PeekKeyword("INNER") || PeekKeyword("LEFT") ||
            PeekKeyword("RIGHT"))
            throw SqlError("only one table can be read");
        if (AcceptKeyword("WHERE")) st.where = Or();
        if (PeekKeyword("GROUP") || PeekKeyword("HAVING"))
            throw SqlError("GROUP BY and HAVING are not supported");
        if (AcceptKeyword("ORDER")) {
            Expect("BY");
            do {
                OrderItem item;
                item.column = Column();
                if (AcceptKeyword("DESC"))
                    item.descending = true;
                else
                    AcceptKeyword("ASC");
                st.orderBy.push_back(std::move(item));
            } while (AcceptSymbol(","));
        }
        AcceptSymbol(";");
        // Everything must be used up by now, after at most one semicolon. A second statement
        // behind it is refused.
        if (Peek().type != Token::Type::kEnd) throw SqlError("unexpected '" + Peek().text + "'");
        bool count = false, other = false;
        // Each item sets one of the two flags; a star counts as other. Several COUNT(*) items side
        // by side are accepted.
        for (const auto& item : st.items) (item.kind == SelectItem::Kind::kCountStar ? count : other) = true;
        if (count && other) throw SqlError("COUNT(*) cannot be combined with other columns");
        if (count && !st.orderBy.empty()) throw SqlError("COUNT(*) cannot be combined with ORDER BY");
        return st;
    }

private:
    // The index is held at the last token, so looking ahead past the end yields kEnd and callers
    // need no bounds check.
    const Token& Peek(size_t ahead = 0) const {
        size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }
    // Returns the current token and then steps on, but never beyond kEnd. The reference stays
    // valid after the step because the list doesn't change once the parser is built.
    const Token& Next() {
        const Token& t = Peek();
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    // The word must be given in upper case, as only the token is converted; that makes keywords
    // match in any case.
    bool PeekKeyword(std::string_view word, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.type == Token::Type::kIdent && !t.bracketed && Upper(t.text) == word;
    }
    bool AcceptKeyword(std::string_view word) {
        if (!PeekKeyword(word)) return false;
        Next();
        return true;
    }
    bool PeekSymbol(std::string_view s, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.type == Token::Type::kSymbol && t.text == s;
    }
    bool AcceptSymbol(std::string_view s) {
        if (!PeekSymbol(s)) return false;
        Next();
        return true;
    }
    void Expect(std::string_view word) {
        if (!AcceptKeyword(word)) throw SqlError(std::string(word) + " expected" + Where());
    }
    void ExpectSymbol(std::string_view s) {
        if (!AcceptSymbol(s)) throw SqlError("'" + std::string(s) + "' expected" + Where());
    }
    // Describes the current token for an error message, so it has to be called before that token
    // is consumed.
    std::string Where() const {
        const Token& t = Peek();
        return t.type == Token::Type::kEnd ? " at the end" : " before '" + t.text + "'";
    }
    // Words that can't serve as plain names. Without this check "SELECT a, FROM t" would take FROM
    // as the second column. Expects upper case.
    static bool IsReserved(const std::string& upper) {
        static constexpr std::string_view kWords[] = {
            "SELECT", "FROM", "WHERE", "ORDER", "BY",   "AND",   "OR",     "NOT",  "IS",   "NULL",
            "LIKE",   "AS",   "TOP",   "ASC",   "DESC", "GROUP", "HAVING", "INTO", "TRUE", "FALSE"};
        for (std::string_view w : kWords)
            if (upper == w) return true;
        return false;
    }
    // Takes a bracketed name or a plain one that is not reserved. It checks before it moves, so
    // the error names the offending token.
    std::string Name(const char* what) {
        const Token& t = Peek();
        if (t.type != Token::Type::kIdent || (!t.bracketed && IsReserved(Upper(t.text))))
            throw SqlError(std::string(what) + " expected" + Where());
        return Next().text;
    }
    // The first name is taken as the column until a dot shows that it was the table; it then moves
    // over and the column is read. Only one dot is handled, so in a.b.c the rest ".c" is left over
    // and the caller's next check fails on it.
    ColumnRef Column() {
        ColumnRef ref;
        ref.name = Name("a column name");
        if (AcceptSymbol(".")) {
            ref.table = std::move(ref.name);
            ref.name = Name("a column name");
        }
        return ref;
    }
    // Reads the select list. A leading star stands alone: after it the caller expects FROM, so "*,
    // a" fails there.
    void Items(SelectStatement& st) {
        if (AcceptSymbol("*")) {
            st.items.push_back(SelectItem{});
            return;
        }
        do {
            SelectItem item;
            // COUNT is special only with a parenthesis behind it; otherwise it is an ordinary
            // column name.
            if (PeekKeyword("COUNT") && PeekSymbol("(", 1)) {
                Next();
                Next();
                ExpectSymbol("*");
                ExpectSymbol(")");
                item.kind = SelectItem::Kind::kCountStar;
            } else {
                if (PeekSymbol("(", 1)) throw SqlError("functions and sub-selects are not supported");
                if (PeekSymbol("(")) throw SqlError("sub-selects are not supported");
                item.kind = SelectItem::Kind::kColumn;
                item.column = Column();
            }
            if (AcceptKeyword("AS")) item.alias = Name("a column alias");
            st.items.push_back(std::move(item));
        } while (AcceptSymbol(","));
    }
    // Loosest level of a condition. As each side is read by And(), "a = 1 OR b = 2 AND c = 3"
    // becomes OR(a = 1, AND(b = 2, c = 3)). Repeated ORs nest to the left.
    std::unique_ptr<Expr> Or() {
        auto left = And();
        while (AcceptKeyword("OR")) left = Binary(Expr::Kind::kOr, std::move(left), And());
        return left;
    }
    std::unique_ptr<Expr> And() {
        auto left = Not();
        while (AcceptKeyword("AND")) left = Binary(Expr::Kind::kAnd, std::move(left), Not());
        return left;
    }
    // NOT covers the whole predicate behind it but binds tighter than AND: "NOT a = 1 AND b = 2"
    // is AND(NOT(a = 1), b = 2). Calling itself lets NOT be repeated.
    std::unique_ptr<Expr> Not() {
        if (AcceptKeyword("NOT")) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::kNot;
            e->operands.push_back(Not());
            return e;
        }
        return Predicate();
    }
    static std::unique_ptr<Expr> Binary(Expr::Kind kind, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->operands.push_back(std::move(a));
        e->operands.push_back(std::move(b));
        return e;
    }
    // Reads one test or a condition in parentheses. An operand alone is not a condition, so "WHERE
    // a" is refused.
    std::unique_ptr<Expr> Predicate() {
        // Parentheses group conditions, not operands. They leave no node behind, as the shape of
        // the tree already carries the grouping.
        if (AcceptSymbol("(")) {
            if (PeekKeyword("SELECT")) throw SqlError("sub-selects are not supported");
            auto inner = Or();
            ExpectSymbol(")");
            return inner;
        }
        auto left = Operand();
        if (AcceptKeyword("IS")) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::kIsNull;
            // The negation is kept as a flag on the node and not as a kNot around it; NOT LIKE
            // below does the same.
            e->negated = AcceptKeyword("NOT");
            Expect("NULL");
            e->operands.push_back(std::move(left));
            return e;
        }
        bool negated = false;
        // NOT is consumed only when LIKE follows, so for "a NOT 5" the error still points at NOT.
        if (PeekKeyword("NOT") && PeekKeyword("LIKE", 1)) {
            Next();
            negated = true;
        }
        if (AcceptKeyword("LIKE")) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::kLike;
            e->negated = negated;
            e->operands.push_back(std::move(left));
            // Operand 0 is the tested value, operand 1 the pattern.
            e->operands.push_back(Operand());
            return e;
        }
        if (PeekKeyword("IN") || PeekKeyword("BETWEEN"))
            throw SqlError(Upper(Peek().text) + " is not supported");
        static constexpr std::string_view kOps[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
        // The order of the list doesn't matter, since the tokenizer has already joined
        // two-character operators and whole tokens are compared.
        for (std::string_view op : kOps) {
            if (AcceptSymbol(op)) {
                auto e = Binary(Expr::Kind::kCompare, std::move(left), Operand());
                // Both spellings of "not equal" are stored as "<>", so an evaluator has one form
                // to handle.
                e->op = op == "!=" ? "<>" : std::string(op);
                return e;
            }
        }
        throw SqlError("a comparison expected" + Where());
    }
    // Reads a literal or a column. A new Expr is a kLiteral by default, so the literal branches
    // set just the value and only the column branch changes the kind.
    std::unique_ptr<Expr> Operand() {
        auto e = std::make_unique<Expr>();
        const Token& t = Peek();
        if (t.type == Token::Type::kNumber ||
            ((PeekSymbol("-") || PeekSymbol("+")) && Peek(1).type == Token::Type::kNumber)) {
            const bool negative = AcceptSymbol("-");
            if (!negative) AcceptSymbol("+");
            e->literal = Number(Next().text, negative);
            return e;
        }
        if (t.type == Token::Type::kString) {
            e->literal = Variant(std::string_view(Next().text));
            return e;
        }
        if (AcceptKeyword("NULL")) {
            e->literal = Variant::Null();
            return e;
        }
        if (AcceptKeyword("TRUE")) {
            e->literal = Variant::Bool(true);
            return e;
        }
        if (AcceptKeyword("FALSE")) {
            e->literal = Variant::Bool(false);
            return e;
        }
        if (t.type == Token::Type::kIdent && PeekSymbol("(", 1))
            throw SqlError("functions are not supported: " + t.text);
        if (PeekSymbol("(") && PeekKeyword("SELECT", 1)) throw SqlError("sub-selects are not supported");
        e->kind = Expr::Kind::kColumn;
        e->column = Column();
        return e;
    }
    // Gives an int32 when the value fits and a double otherwise. The text has no sign; that comes
    // separately.
    static Variant Number(const std::string& text, bool negative) {
        if (text.find_first_of(".eE") == std::string::npos) {
            int64_t n = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (ec == std::errc() && p == text.data() + text.size()) {
                // Negated before the range check, so -2147483648 stays an int32 while 2147483648
                // becomes a double.
                if (negative) n = -n;
                if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
                    return Variant(static_cast<int32_t>(n));
                return Variant(static_cast<double>(n));
            }
        }
        // Reached by fractions, by exponents and by whole numbers too long for 64 bits. A value
        // outside the range of a double, such as 1e999, is reported as malformed.
        double d = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec != std::errc() || p != text.data() + text.size())
            throw SqlError("a malformed number: " + text);
        return Variant(negative ? -d : d);
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

}  // namespace

// Looks at the first word, past blanks and opening parentheses; empty text gives kOther. A SELECT
// is then searched for INTO, which makes it a write.
StatementKind ClassifyStatement(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    size_t end = i;
    while (end < sql.size() && IsIdentChar(sql[end])) ++end;
    const std::string word = Upper(sql.substr(i, end - i));
    static constexpr std::string_view kWrites[] = {"INSERT", "UPDATE",   "DELETE", "CREATE", "ALTER",
                                                   "DROP",   "TRUNCATE", "GRANT",  "REVOKE", "ADD"};
    for (std::string_view w : kWrites)
        if (word == w) return StatementKind::kWrite;
    if (word != "SELECT") return StatementKind::kOther;
    try {
        // Going through tokens and not the raw text keeps 'into' in a literal or a column [Into]
        // from counting as a write.
        for (const Token& t : Tokenize(sql))
            if (t.type == Token::Type::kIdent && !t.bracketed && Upper(t.text) == "INTO")
                return StatementKind::kWrite;
    } catch (const SqlError&) {
    }
    return StatementKind::kSelect;
}

SelectStatement ParseSelect(std::string_view sql) { return Parser(sql).Statement(); }

}  // namespace vexo::ado
