/*
 * Runs SELECT statements and schema queries against a read-only Access file and refuses whatever
 * would change one. The provider opens the file and hands it to a session, which classifies and
 * parses each statement and gives every SELECT its own cursor with its own scan. The cursor
 * resolves column names once when it is built, then filters rows with three-valued logic, sorts
 * them if asked and decodes values only when they are needed. Schema requests take another path: a
 * complete rowset is built from the catalogue, narrowed by the caller's restrictions and handed
 * over as finished rows.
 */
#include "platform/ado/mdb_provider.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/ado/mdb_database.h"
#include "platform/ado/select_statement.h"

namespace vexo::ado {

// Shared by the cursor's CheckWritable and the session's Select, so an attempted edit and a write
// statement are refused in the same words.
std::string AccessReadOnlyText(const std::string& path) {
    return "The Access file '" + path +
           "' is opened read-only on this system: Access databases can be read and converted to SQLite here, "
           "but not changed.";
}

std::string AccessCreateText(const std::string& path) {
    return "Access databases cannot be created on this system: '" + path +
           "' was not created (new databases are SQLite files).";
}

std::string AccessCompactText(const std::string& path) {
    return "Access databases cannot be compacted on this system: '" + path + "' was left unchanged.";
}

namespace {

// ---- values ----

bool IsMissing(const Variant& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR; }

// Booleans and dates count as numbers here, so a condition may compare them with a plain numeric
// value without being reported as a type mismatch.
bool IsNumber(const Variant& v) {
    switch (v.vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL:
        case VT_BOOL:
        case VT_DATE:
            return true;
        default:
            return false;
    }
}

// All three tests matter to CompareBytes: once this returns true it calls through parray and uses
// the data pointer without further checks.
bool IsBytes(const Variant& v) { return v.vt == (VT_ARRAY | VT_UI1) && v.parray && v.parray->Bytes(); }

// Every numeric kind is brought to a double, so that, for example, an integer column can be
// compared with a currency or date value.
double AsDouble(const Variant& v) {
    Variant d;
    if (Failed(VariantChangeType(&d, &v, 0, VT_R8))) return 0;
    return d.dblVal;
}

// Text folded for comparisons without regard to case (ASCII and Latin-1 letters).
std::u16string Folded(const Variant& v) {
    // The value is copied or converted into a local first, so the caller's Variant, which may sit
    // in the row cache, keeps its original spelling. A value that cannot be read as text folds to
    // an empty string.
    Variant t;
    if (v.vt == VT_BSTR)
        t = v;
    else if (Failed(VariantChangeType(&t, &v, 0, VT_BSTR)))
        return std::u16string();
    std::u16string s = t.bstrVal ? std::u16string(t.bstrVal, SysStringLen(t.bstrVal)) : std::u16string();
    for (char16_t& c : s) {
        // Lower and upper case lie 0x20 apart in both ranges, for example 0xE9 becomes 0xC9. The
        // division sign 0xF7 sits among the letters but has no case, so it is left out, and 0xFF
        // is outside the range because its capital is not in Latin-1.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 0x20);
    }
    return s;
}

int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Groups values into classes that can be compared with each other: 0 for no value, 1 for numbers,
// 2 for text, 3 for everything else. Sorting uses the number as the order of the classes, while
// Eval treats two different non-zero ranks as a type mismatch, so a new class affects both.
int Rank(const Variant& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return 0;
    if (IsNumber(v)) return 1;
    if (v.vt == VT_BSTR) return 2;
    return 3;
}

int CompareBytes(const Variant& a, const Variant& b) {
    const uint8_t* pa = IsBytes(a) ? a.parray->Bytes() : nullptr;
    const uint8_t* pb = IsBytes(b) ? b.parray->Bytes() : nullptr;
    const size_t na = pa ? a.parray->GetCount() : 0, nb = pb ? b.parray->GetCount() : 0;
    // An operand without bytes is replaced by an empty literal, because memcmp must be given valid
    // pointers even when the length is zero.
    const int c = std::memcmp(pa ? pa : reinterpret_cast<const uint8_t*>(""),
                              pb ? pb : reinterpret_cast<const uint8_t*>(""), std::min(na, nb));
    if (c != 0) return c < 0 ? -1 : 1;
    // When one value is a prefix of the other, the shorter one comes first: the bytes 1,2 sort
    // before 1,2,0.
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Order of two values for ORDER BY: Null first, then numbers, texts, binary values.
int OrderCompare(const Variant& a, const Variant& b) {
    const int ra = Rank(a), rb = Rank(b);
    // Values of different classes are ordered by class alone, so this never fails while sorting.
    // Eval checks the ranks itself before calling and raises instead.
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0:
            return 0;
        case 1:
            return Sign(AsDouble(a) - AsDouble(b));
        case 2: {
            // The order is that of the folded UTF-16 code units, not that of a language, so an
            // accented capital such as 0xC9 sorts after Z.
            const int c = Folded(a).compare(Folded(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        default:
            return CompareBytes(a, b);
    }
}

// Case is not handled here; the caller passes both strings already folded. Traced with text ABAC
// and pattern A%C: A matches, the % is remembered at text position 1, C fails against B and then
// against A, each failure letting the % take in one more character, and C finally matches at
// position 3.
bool LikeMatch(const std::u16string& text, const std::u16string& pattern) {
    // % any run, _ any one character; iterative with backtracking to the last %.
    size_t t = 0, p = 0, starP = std::u16string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP != std::u16string::npos) {
            // Only the last % needs to be retried: whatever an earlier one could absorb can be
            // absorbed by the later one as well. The text position restarts one further on each
            // time, so the loop ends.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%') ++p;
    // The text is used up here, so the match holds only if nothing but trailing % signs was left
    // in the pattern.
    return p == pattern.size();
}

// Truth value of a condition in SQL terms: comparing with Null gives kUnknown, which is neither
// true nor false and stays kUnknown under NOT.
enum class Tri { kFalse, kTrue, kUnknown };

Tri Negate(Tri t) { return t == Tri::kUnknown ? t : (t == Tri::kTrue ? Tri::kFalse : Tri::kTrue); }

// ---- the rows of one SELECT ----

class QueryCursor : public Cursor {
public:
    // Names are resolved here and the scan is opened last, so a statement with an unknown column
    // fails when the cursor is created and not at the first Fetch. Resolve reads db_, table_ and
    // sql_ for its messages, which is why the arguments are moved into the members first and only
    // the members are used afterwards.
    QueryCursor(std::shared_ptr<MdbDatabase> db, std::shared_ptr<const AccessTable> table, SelectStatement st,
                std::string sql)
        : db_(std::move(db)), table_(std::move(table)), st_(std::move(st)), sql_(std::move(sql)) {
        for (const SelectItem& item : st_.items) {
            switch (item.kind) {
                case SelectItem::Kind::kStar:
                    for (size_t i = 0; i < table_->columns.size(); ++i) {
                        // outputs_ and columns_ grow together, so entry i of a fetched row is
                        // described by columns_[i]. A column may appear more than once, as in a
                        // star followed by one of the same columns.
                        outputs_.push_back(i);
                        columns_.push_back(table_->columns[i].info);
                    }
                    break;
                case SelectItem::Kind::kColumn: {
                    const size_t i = Resolve(item.column);
                    outputs_.push_back(i);
                    columns_.push_back(table_->columns[i].info);
                    // The alias goes on the cursor's own copy of the description; the table
                    // definition is shared and const.
                    if (!item.alias.empty()) columns_.back().name = item.alias;
                    break;
                }
                case SelectItem::Kind::kCountStar: {
                    // Nothing is added to outputs_ for a count, because Fetch produces that value
                    // itself without reading a column.
                    count_ = true;
                    ColumnInfo info;
                    info.name = item.alias.empty() ? "Expr1000" : item.alias;
                    info.type = adInteger;
                    info.definedSize = 4;
                    info.precision = 10;
                    info.attributes = adFldFixed | adFldIsNullable | adFldMayBeNull;
                    columns_.push_back(info);
                    break;
                }
            }
        }
        if (st_.where) ResolveExpr(*st_.where);
        // Kept in the same order as st_.orderBy, since Before pairs the i-th key with the i-th
        // direction.
        for (const OrderItem& item : st_.orderBy) orderColumns_.push_back(Resolve(item.column));
        scan_ = db_->Scan(table_);
    }

    const std::vector<ColumnInfo>& Columns() const override { return columns_; }

    bool Fetch(std::vector<Variant>& row) override {
        // The limit is tested before any reading, so TOP 0 delivers nothing, not even the single
        // row of a COUNT(*), and starts no scan or sort.
        if (st_.top && emitted_ >= *st_.top) return false;
        if (count_) {
            // A count is one row however many rows match, zero included. emitted_ marks that it
            // has been delivered, so a second Fetch reports the end instead of counting an
            // exhausted scan as 0.
            if (emitted_ > 0) return false;
            int32_t n = 0;
            while (NextMatch()) ++n;
            row.assign(1, Variant(n));
            ++emitted_;
            return true;
        }
        if (!st_.orderBy.empty()) {
            // Sorting is put off until the first row is wanted. Order reads from the scan's
            // present place, so it relies on the scan standing before the first row, which holds
            // for a new cursor and after Rewind.
            if (!ordered_) Order();
            if (next_ >= ordered_->size()) return false;
            scan_->Seek((*ordered_)[next_++]);
            // The cache still holds the row seen before, either the last one scanned by Order or
            // the previous result; without clearing it Value would return that row's data.
            ClearCache();
        } else if (!NextMatch()) {
            return false;
        }
        row.clear();
        row.reserve(outputs_.size());
        for (size_t column : outputs_) row.push_back(Value(column));
        ++emitted_;
        return true;
    }

    // Dropping ordered_ makes the next Fetch scan and sort again, and resetting emitted_ gives TOP
    // and COUNT(*) a fresh start. All four belong together: leaving one out would mix two passes.
    void Rewind() override {
        scan_->Rewind();
        emitted_ = 0;
        ordered_.reset();
        next_ = 0;
    }

    void CheckWritable() override { Raise(hr::kReadOnly, AccessReadOnlyText(db_->Path())); }

private:
    // One matching row while sorting: the values it is ordered by, its number in scan order to
    // settle ties, and where to find it again. The other columns are not kept, which keeps wide
    // rows out of memory.
    struct Entry {
        std::vector<Variant> keys;
        size_t sequence;
        MdbScan::Position position;
    };

    size_t Resolve(const ColumnRef& ref) const {
        // A qualifier must name the table the statement reads from; there is only one, so any
        // other prefix cannot be resolved.
        if (!ref.table.empty() && !SameName(ref.table, table_->name))
            Raise(hr::kMissingParameter, "The column '" + ref.table + "." + ref.name +
                                             "' does not belong to the table '" + table_->name +
                                             "' that the statement reads: " + sql_);
        const int i = table_->Find(ref.name);
        if (i < 0)
            Raise(hr::kMissingParameter, "The table '" + table_->name + "' of the Access file '" +
                                             db_->Path() + "' has no column '" + ref.name + "'.");
        return static_cast<size_t>(i);
    }

    // Walks the whole condition tree once and stores each column's position in its node, so that
    // evaluating a row needs no name lookups. Operand uses columnIndex unchecked and depends on
    // this having run.
    void ResolveExpr(Expr& e) const {
        if (e.kind == Expr::Kind::kColumn) e.columnIndex = static_cast<int>(Resolve(e.column));
        for (auto& operand : e.operands) ResolveExpr(*operand);
    }

    // Empties every slot for a new row. An empty slot means not read yet, which is different from
    // a slot holding a Null that was read.
    void ClearCache() { cache_.assign(table_->columns.size(), std::nullopt); }

    // Decodes a column on first use and keeps it for the current row, so a column used in WHERE,
    // ORDER BY and the output is read once, and a memo that no one asks for is not read at all.
    // The returned reference is valid until the next ClearCache.
    const Variant& Value(size_t column) {
        if (cache_.size() != table_->columns.size()) ClearCache();
        if (!cache_[column]) cache_[column] = scan_->Value(column);
        return *cache_[column];
    }

    // Eval may hold two of these references at once: the first column access gives the cache its
    // full size, so reading a second column fills another slot without moving the first.
    const Variant& Operand(const Expr& e) {
        return e.kind == Expr::Kind::kColumn ? Value(e.columnIndex) : e.literal;
    }

    [[noreturn]] void Mismatch() const {
        Raise(hr::kFail, "Data type mismatch in the condition of the statement: " + sql_);
    }

    Tri Eval(const Expr& e) {
        switch (e.kind) {
            case Expr::Kind::kAnd: {
                const Tri a = Eval(*e.operands[0]);
                // False settles an AND whatever the other side is, so the right side is skipped,
                // and with it any type mismatch it would raise. An unknown left side does not
                // settle it, since a false right side still makes the result false.
                if (a == Tri::kFalse) return a;
                const Tri b = Eval(*e.operands[1]);
                if (b == Tri::kFalse) return b;
                return a == Tri::kTrue && b == Tri::kTrue ? Tri::kTrue : Tri::kUnknown;
            }
            case Expr::Kind::kOr: {
                const Tri a = Eval(*e.operands[0]);
                // The mirror image of AND: true settles the result, so unknown OR true is true,
                // while unknown OR false stays unknown.
                if (a == Tri::kTrue) return a;
                const Tri b = Eval(*e.operands[1]);
                if (b == Tri::kTrue) return b;
                return a == Tri::kFalse && b == Tri::kFalse ? Tri::kFalse : Tri::kUnknown;
            }
            case Expr::Kind::kNot:
                return Negate(Eval(*e.operands[0]));
            case Expr::Kind::kIsNull: {
                const Variant& v = Operand(*e.operands[0]);
                const bool null = v.vt == VT_NULL || v.vt == VT_EMPTY;
                // The comparison with negated flips the result for IS NOT NULL. This test never
                // yields kUnknown, which makes it the way to select rows by a missing value.
                return null != e.negated ? Tri::kTrue : Tri::kFalse;
            }
            case Expr::Kind::kLike: {
                const Variant& v = Operand(*e.operands[0]);
                const Variant& pattern = Operand(*e.operands[1]);
                // Checked before the mismatch test, so a Null on either side gives unknown and
                // raises nothing, whatever the type of the other side.
                if (Rank(v) == 0 || Rank(pattern) == 0) return Tri::kUnknown;
                if (Rank(v) == 3 || Rank(pattern) == 3) Mismatch();
                // Numbers are let through and matched by their text form, since Folded converts
                // them; only rank 3, such as binary data, is refused above.
                const bool match = LikeMatch(Folded(v), Folded(pattern));
                return match != e.negated ? Tri::kTrue : Tri::kFalse;
            }
            case Expr::Kind::kCompare: {
                const Variant& a = Operand(*e.operands[0]);
                const Variant& b = Operand(*e.operands[1]);
                const int ra = Rank(a), rb = Rank(b);
                if (ra == 0 || rb == 0) return Tri::kUnknown;
                // A number is not converted to match a text or the reverse: comparing a numeric
                // column with a quoted value raises an error instead of quietly selecting nothing.
                if (ra != rb) Mismatch();
                const int c = OrderCompare(a, b);
                bool r = false;
                if (e.op == "=")
                    r = c == 0;
                else if (e.op == "<>")
                    r = c != 0;
                else if (e.op == "<")
                    r = c < 0;
                else if (e.op == ">")
                    r = c > 0;
                else if (e.op == "<=")
                    r = c <= 0;
                else
                    r = c >= 0;
                return r ? Tri::kTrue : Tri::kFalse;
            }
            case Expr::Kind::kColumn:
            case Expr::Kind::kLiteral:
                break;
        }
        // Reached when a bare column or literal stands where a condition is expected, as these
        // have a value but no truth value.
        Raise(hr::kErrorsInCommand, "A condition is incomplete: " + sql_);
    }

    // Advances to the next row for which the condition is true. A row whose condition is unknown
    // is passed over like a false one: with Price > 5, a row without a price is not returned, and
    // NOT (Price > 5) does not return it either.
    bool NextMatch() {
        while (scan_->Next()) {
            // Must come between Next and Eval; otherwise the condition would be tested on the
            // previous row's values.
            ClearCache();
            if (!st_.where || Eval(*st_.where) == Tri::kTrue) return true;
        }
        return false;
    }

    bool Before(const Entry& a, const Entry& b) const {
        for (size_t i = 0; i < st_.orderBy.size(); ++i) {
            int c = OrderCompare(a.keys[i], b.keys[i]);
            if (st_.orderBy[i].descending) c = -c;
            if (c != 0) return c < 0;
        }
        // Rows with equal keys keep their scan order. std::sort does not promise that by itself,
        // and the tie-break also decides which of several equal rows TOP keeps.
        return a.sequence < b.sequence;
    }

    // Collects the positions of the matching rows in the requested order; with
    // TOP n only the first n are kept while scanning.
    void Order() {
        auto less = [this](const Entry& a, const Entry& b) { return Before(a, b); };
        std::vector<Entry> entries;
        size_t sequence = 0;
        while (NextMatch()) {
            Entry entry{{}, sequence++, scan_->Current()};
            // The keys are copied out of the cache, because the next NextMatch clears it.
            for (size_t column : orderColumns_) entry.keys.push_back(Value(column));
            entries.push_back(std::move(entry));
            if (st_.top) {
                // The heap keeps the row that sorts last at its front, so once there are more than
                // n entries the worst is dropped. With TOP 2 and keys 5, 3, 4, the third entry
                // pushes out 5 and leaves 3 and 4. Memory therefore stays bounded by n, not by the
                // number of matches.
                std::push_heap(entries.begin(), entries.end(), less);
                if (entries.size() > static_cast<size_t>(*st_.top)) {
                    std::pop_heap(entries.begin(), entries.end(), less);
                    entries.pop_back();
                }
            }
        }
        // Needed in both cases: without TOP the entries are in scan order, and with TOP they are
        // in heap order, which is not sorted.
        std::sort(entries.begin(), entries.end(), less);
        ordered_.emplace();
        // Only the positions outlive the sort; Fetch returns to each row with Seek and decodes it
        // then.
        for (const Entry& e : entries) ordered_->push_back(e.position);
        next_ = 0;
    }

    std::shared_ptr<MdbDatabase> db_;
    std::shared_ptr<const AccessTable> table_;
    // Owned by the cursor because ResolveExpr writes column positions into it and every Fetch
    // reads its condition, order and limit.
    SelectStatement st_;
    std::string sql_;
    std::vector<ColumnInfo> columns_;
    std::vector<size_t> outputs_;
    std::vector<size_t> orderColumns_;
    bool count_ = false;
    std::unique_ptr<MdbScan> scan_;
    std::vector<std::optional<Variant>> cache_;
    // Rows delivered since the start or the last Rewind, compared with TOP and used as the done
    // mark of COUNT(*).
    int64_t emitted_ = 0;
    // Without a value the sort has not run yet; an empty list means it ran and found no match, so
    // it is not repeated.
    std::optional<std::vector<MdbScan::Position>> ordered_;
    size_t next_ = 0;
};

// ---- schema rowsets ----

ColumnInfo RowsetColumn(const char* name, DataTypeEnum type, int32_t size = 0) {
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = size;
    c.attributes = adFldIsNullable | adFldMayBeNull;
    return c;
}

Variant Text(const std::string& s) { return Variant(std::string_view(s)); }
Variant U2(int64_t v) { return Variant::OfType(VT_UI2, v); }
Variant U4(int64_t v) { return Variant::OfType(VT_UI4, v); }
Variant I2(int64_t v) { return Variant::OfType(VT_I2, v); }

// A schema result held entirely in memory. Columns must be set before Add, which sizes each row by
// them, and each name in restrictionColumns must also be one of the columns, because Restrict
// indexes the rows with the position found.
struct Rowset {
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Variant>> rows;
    std::vector<std::string> restrictionColumns;

    size_t IndexOf(const std::string& name) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == name) return i;
        // One past the end stands for not found, which Add tests for by comparing with the row
        // size.
        return columns.size();
    }
    void Add(std::vector<std::pair<std::string, Variant>> values) {
        // Every cell starts as Null, so a caller lists only the columns it has a value for and the
        // rest are reported as unknown.
        std::vector<Variant> row(columns.size(), Variant::Null());
        for (auto& [name, value] : values) {
            const size_t i = IndexOf(name);
            if (i < row.size()) row[i] = std::move(value);
        }
        rows.push_back(std::move(row));
    }
    // Restrictions are matched by position with restrictionColumns, and an empty, Null or omitted
    // one leaves the rows alone. For the tables rowset, two empty entries followed by Orders keep
    // only the table of that name. Entries beyond the known columns are ignored.
    void Restrict(const std::vector<Variant>& restrictions) {
        for (size_t r = 0; r < restrictions.size() && r < restrictionColumns.size(); ++r) {
            if (IsMissing(restrictions[r])) continue;
            Variant wanted;
            if (Failed(VariantChangeType(&wanted, &restrictions[r], 0, VT_BSTR)))
                Raise(hr::kFail, "A schema restriction cannot be read as text.");
            const std::string want = wanted.ToUtf8();
            const size_t column = IndexOf(restrictionColumns[r]);
            std::erase_if(rows, [&](const std::vector<Variant>& row) {
                Variant have;
                // A cell without a value never satisfies a restriction. As the rowsets here leave
                // TABLE_CATALOG and TABLE_SCHEMA Null, giving a value for either one empties the
                // result.
                if (IsMissing(row[column]) || Failed(VariantChangeType(&have, &row[column], 0, VT_BSTR)))
                    return true;
                return !SameName(have.ToUtf8(), want);
            });
        }
    }
};

Rowset TablesRowset(MdbDatabase& db) {
    Rowset rs;
    rs.columns = {
        RowsetColumn("TABLE_CATALOG", adVarWChar, 128), RowsetColumn("TABLE_SCHEMA", adVarWChar, 128),
        RowsetColumn("TABLE_NAME", adVarWChar, 128),    RowsetColumn("TABLE_TYPE", adVarWChar, 128),
        RowsetColumn("TABLE_GUID", adGUID, 16),         RowsetColumn("DESCRIPTION", adVarWChar, 128),
        RowsetColumn("TABLE_PROPID", adUnsignedInt, 4), RowsetColumn("DATE_CREATED", adDate, 8),
        RowsetColumn("DATE_MODIFIED", adDate, 8)};
    // The order is part of the interface: callers give restrictions by position, so reordering
    // these names would filter on the wrong column.
    rs.restrictionColumns = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"};
    for (const std::string& name : db.TableNames(false))
        rs.Add({{"TABLE_NAME", Text(name)}, {"TABLE_TYPE", Text("TABLE")}});
    return rs;
}

Rowset ColumnsRowset(MdbDatabase& db) {
    Rowset rs;
    rs.columns = {RowsetColumn("TABLE_CATALOG", adVarWChar, 128),
                  RowsetColumn("TABLE_SCHEMA", adVarWChar, 128),
                  RowsetColumn("TABLE_NAME", adVarWChar, 128),
                  RowsetColumn("COLUMN_NAME", adVarWChar, 128),
                  RowsetColumn("COLUMN_GUID", adGUID, 16),
                  RowsetColumn("COLUMN_PROPID", adUnsignedInt, 4),
                  RowsetColumn("ORDINAL_POSITION", adUnsignedInt, 4),
                  RowsetColumn("COLUMN_HASDEFAULT", adBoolean, 2),
                  RowsetColumn("COLUMN_DEFAULT", adVarWChar, 255),
                  RowsetColumn("COLUMN_FLAGS", adUnsignedInt, 4),
                  RowsetColumn("IS_NULLABLE", adBoolean, 2),
                  RowsetColumn("DATA_TYPE", adUnsignedSmallInt, 2),
                  RowsetColumn("TYPE_GUID", adGUID, 16),
                  RowsetColumn("CHARACTER_MAXIMUM_LENGTH", adUnsignedInt, 4),
                  RowsetColumn("CHARACTER_OCTET_LENGTH", adUnsignedInt, 4),
                  RowsetColumn("NUMERIC_PRECISION", adUnsignedSmallInt, 2),
                  RowsetColumn("NUMERIC_SCALE", adSmallInt, 2),
                  RowsetColumn("DATETIME_PRECISION", adUnsignedInt, 4),
                  RowsetColumn("CHARACTER_SET_CATALOG", adVarWChar, 128),
                  RowsetColumn("CHARACTER_SET_SCHEMA", adVarWChar, 128),
                  RowsetColumn("CHARACTER_SET_NAME", adVarWChar, 128),
                  RowsetColumn("COLLATION_CATALOG", adVarWChar, 128),
                  RowsetColumn("COLLATION_SCHEMA", adVarWChar, 128),
                  RowsetColumn("COLLATION_NAME", adVarWChar, 128),
                  RowsetColumn("DOMAIN_CATALOG", adVarWChar, 128),
                  RowsetColumn("DOMAIN_SCHEMA", adVarWChar, 128),
                  RowsetColumn("DOMAIN_NAME", adVarWChar, 128),
                  RowsetColumn("DESCRIPTION", adVarWChar, 255)};
    rs.restrictionColumns = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"};
    for (const std::string& name : db.TableNames(false)) {
        std::shared_ptr<const AccessTable> table = db.Table(name);
        // Table can return null even for a name from the catalogue; such a table is left out
        // instead of failing the whole rowset.
        if (!table) continue;
        for (size_t i = 0; i < table->columns.size(); ++i) {
            const ColumnInfo& c = table->columns[i].info;
            uint32_t flags = 0;
            // The bits add up per column: a nullable column of fixed length gets 0x10, 0x20 and
            // 0x40, together 0x70.
            if (c.attributes & adFldFixed) flags |= 0x10;       // DBCOLUMNFLAGS_ISFIXEDLENGTH
            if (c.nullable) flags |= 0x20 | 0x40;               // ISNULLABLE, MAYBENULL
            if (c.attributes & adFldLong) flags |= 0x80 | 0x2;  // ISLONG, MAYDEFER
            std::vector<std::pair<std::string, Variant>> values = {
                {"TABLE_NAME", Text(table->name)},
                {"COLUMN_NAME", Text(c.name)},
                {"ORDINAL_POSITION", U4(static_cast<int64_t>(i) + 1)},
                {"COLUMN_HASDEFAULT", Variant::Bool(false)},
                {"COLUMN_FLAGS", U4(flags)},
                {"IS_NULLABLE", Variant::Bool(c.nullable)},
                {"DATA_TYPE", U2(c.type)}};
            switch (c.type) {
                case adVarWChar:
                case adLongVarWChar:
                    values.emplace_back("CHARACTER_MAXIMUM_LENGTH", U4(c.definedSize));
                    // The octet length counts bytes of UTF-16 text, two for each character, so a
                    // text column of 50 characters reports 100. The product is formed in 64 bits.
                    values.emplace_back(
                        "CHARACTER_OCTET_LENGTH",
                        U4(c.type == adVarWChar ? int64_t{2} * c.definedSize : int64_t{1073741820}));
                    break;
                case adBinary:
                case adVarBinary:
                case adLongVarBinary:
                    values.emplace_back("CHARACTER_MAXIMUM_LENGTH", U4(c.definedSize));
                    values.emplace_back("CHARACTER_OCTET_LENGTH", U4(c.definedSize));
                    break;
                case adNumeric:
                    values.emplace_back("NUMERIC_PRECISION", U2(c.precision));
                    values.emplace_back("NUMERIC_SCALE", I2(c.numericScale));
                    break;
                case adDate:
                    values.emplace_back("DATETIME_PRECISION", U4(0));
                    break;
                default:
                    // A precision of zero means that none applies, and the cell then stays Null.
                    if (c.precision) values.emplace_back("NUMERIC_PRECISION", U2(c.precision));
                    break;
            }
            rs.Add(std::move(values));
        }
    }
    return rs;
}

// Serves both the indexes and the primary keys rowset, with one row for each key column, not for
// each index. A primary key over two columns gives two rows with the same PK_NAME and the ordinals
// 1 and 2.
Rowset IndexesRowset(MdbDatabase& db, bool primaryKeysOnly) {
    Rowset rs;
    if (primaryKeysOnly) {
        rs.columns = {
            RowsetColumn("TABLE_CATALOG", adVarWChar, 128), RowsetColumn("TABLE_SCHEMA", adVarWChar, 128),
            RowsetColumn("TABLE_NAME", adVarWChar, 128),    RowsetColumn("COLUMN_NAME", adVarWChar, 128),
            RowsetColumn("COLUMN_GUID", adGUID, 16),        RowsetColumn("COLUMN_PROPID", adUnsignedInt, 4),
            RowsetColumn("ORDINAL", adUnsignedInt, 4),      RowsetColumn("PK_NAME", adVarWChar, 128)};
        rs.restrictionColumns = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"};
    } else {
        rs.columns = {RowsetColumn("TABLE_CATALOG", adVarWChar, 128),
                      RowsetColumn("TABLE_SCHEMA", adVarWChar, 128),
                      RowsetColumn("TABLE_NAME", adVarWChar, 128),
                      RowsetColumn("INDEX_CATALOG", adVarWChar, 128),
                      RowsetColumn("INDEX_SCHEMA", adVarWChar, 128),
                      RowsetColumn("INDEX_NAME", adVarWChar, 128),
                      RowsetColumn("PRIMARY_KEY", adBoolean, 2),
                      RowsetColumn("UNIQUE", adBoolean, 2),
                      RowsetColumn("CLUSTERED", adBoolean, 2),
                      RowsetColumn("TYPE", adUnsignedSmallInt, 2),
                      RowsetColumn("FILL_FACTOR", adInteger, 4),
                      RowsetColumn("INITIAL_SIZE", adInteger, 4),
                      RowsetColumn("NULLS", adInteger, 4),
                      RowsetColumn("SORT_BOOKMARKS", adBoolean, 2),
                      RowsetColumn("AUTO_UPDATE", adBoolean, 2),
                      RowsetColumn("NULL_COLLATION", adInteger, 4),
                      RowsetColumn("ORDINAL_POSITION", adUnsignedInt, 4),
                      RowsetColumn("COLUMN_NAME", adVarWChar, 128),
                      RowsetColumn("COLUMN_GUID", adGUID, 16),
                      RowsetColumn("COLUMN_PROPID", adUnsignedInt, 4),
                      RowsetColumn("COLLATION", adSmallInt, 2),
                      RowsetColumn("CARDINALITY", adUnsignedBigInt, 8),
                      RowsetColumn("PAGES", adInteger, 4),
                      RowsetColumn("FILTER_CONDITION", adVarWChar, 255),
                      RowsetColumn("INTEGRATED", adBoolean, 2)};
        // TYPE and TABLE_NAME follow INDEX_NAME here, unlike in the other rowsets, where the table
        // name is third.
        rs.restrictionColumns = {"TABLE_CATALOG", "TABLE_SCHEMA", "INDEX_NAME", "TYPE", "TABLE_NAME"};
    }
    for (const std::string& name : db.TableNames(false)) {
        std::shared_ptr<const AccessTable> table = db.Table(name);
        if (!table) continue;
        for (const AccessIndex& index : table->indexes) {
            if (primaryKeysOnly && !index.primary) continue;
            for (size_t k = 0; k < index.keys.size(); ++k) {
                // The key stores a position in the table's column list, so the name has to be
                // looked up in the same table definition that the index came from.
                const std::string& column = table->columns[index.keys[k].column].info.name;
                if (primaryKeysOnly) {
                    rs.Add({{"TABLE_NAME", Text(table->name)},
                            {"COLUMN_NAME", Text(column)},
                            {"ORDINAL", U4(static_cast<int64_t>(k) + 1)},
                            {"PK_NAME", Text(index.name)}});
                    continue;
                }
                rs.Add({{"TABLE_NAME", Text(table->name)},
                        {"INDEX_NAME", Text(index.name)},
                        {"PRIMARY_KEY", Variant::Bool(index.primary)},
                        {"UNIQUE", Variant::Bool(index.unique)},
                        {"CLUSTERED", Variant::Bool(false)},
                        {"TYPE", U2(1)},  // DBPROPVAL_IT_BTREE
                        {"NULLS",
                         Variant(static_cast<int32_t>(index.required ? 2 : (index.ignoreNulls ? 4 : 1)))},
                        {"SORT_BOOKMARKS", Variant::Bool(false)},
                        {"AUTO_UPDATE", Variant::Bool(true)},
                        {"NULL_COLLATION", Variant(int32_t{4})},  // DBPROPVAL_NC_LOW
                        {"ORDINAL_POSITION", U4(static_cast<int64_t>(k) + 1)},
                        {"COLUMN_NAME", Text(column)},
                        {"COLLATION", I2(index.keys[k].descending ? 2 : 1)},
                        {"INTEGRATED", Variant::Bool(false)}});
            }
        }
    }
    return rs;
}

// ---- session and provider ----

class AccessSession : public Session {
public:
    explicit AccessSession(std::shared_ptr<MdbDatabase> db) : db_(std::move(db)) {}

    // The requested cursor and lock types are ignored: every query gets the same read-only cursor.
    std::unique_ptr<Cursor> Query(const std::string& sql, CursorTypeEnum, LockTypeEnum) override {
        return Select(sql);
    }

    std::unique_ptr<Cursor> Execute(const std::string& sql, int32_t& recordsAffected) override {
        // Only a SELECT gets past Select, and it changes no rows, so -1 says that there is no
        // count to report.
        recordsAffected = -1;
        return Select(sql);
    }

    std::unique_ptr<Cursor> OpenSchema(SchemaEnum schema, const std::vector<Variant>& restrictions) override {
        Rowset rs;
        switch (schema) {
            case adSchemaTables:
                rs = TablesRowset(*db_);
                break;
            case adSchemaColumns:
                rs = ColumnsRowset(*db_);
                break;
            case adSchemaIndexes:
                rs = IndexesRowset(*db_, false);
                break;
            case adSchemaPrimaryKeys:
                rs = IndexesRowset(*db_, true);
                break;
            default:
                Raise(hr::kNotSupported, "The schema rowset " + std::to_string(schema) +
                                             " is not available for Access files on this system.");
        }
        // Filtering comes after the full rowset is built, so a request for one table still loads
        // the definitions of all user tables for the columns, indexes and primary keys rowsets.
        rs.Restrict(restrictions);
        return std::make_unique<RowsCursor>(std::move(rs.columns), std::move(rs.rows));
    }

    std::vector<ColumnInfo> TableColumns(const std::string& name) override {
        std::vector<ColumnInfo> columns;
        for (const AccessColumn& c : NeedTable(name)->columns) columns.push_back(c.info);
        return columns;
    }

    // Nothing is ever written, so a transaction has nothing to keep or undo.
    void BeginTrans() override {}
    void CommitTrans() override {}
    void RollbackTrans() override {}

private:
    std::shared_ptr<const AccessTable> NeedTable(const std::string& name) {
        std::shared_ptr<const AccessTable> table = db_->Table(name);
        if (!table) Raise(hr::kNoTable, "The Access file '" + db_->Path() + "' has no table '" + name + "'.");
        return table;
    }

    // Single way in for Query and Execute. The statement is classified before it is parsed, so an
    // UPDATE is answered with the read-only message and not with a syntax error.
    std::unique_ptr<Cursor> Select(const std::string& sql) {
        switch (ClassifyStatement(sql)) {
            case StatementKind::kWrite:
                Raise(hr::kReadOnly, AccessReadOnlyText(db_->Path()));
            case StatementKind::kOther:
                Unsupported(hr::kNotSupported, "it is not a SELECT statement", sql);
            case StatementKind::kSelect:
                break;
        }
        SelectStatement st;
        try {
            st = ParseSelect(sql);
        } catch (const SqlError& e) {
            // Parser errors are turned into the provider's own error, which adds the file and the
            // statement; other exceptions pass through unchanged.
            Unsupported(hr::kErrorsInCommand, e.what(), sql);
        }
        std::shared_ptr<const AccessTable> table = NeedTable(st.table);
        // The cursor shares ownership of the database and the table definition, so it stays usable
        // after the session is gone.
        return std::make_unique<QueryCursor>(db_, std::move(table), std::move(st), sql);
    }

    [[noreturn]] void Unsupported(HRESULT code, const std::string& reason, const std::string& sql) {
        Raise(code, "The statement cannot be run on the Access file '" + db_->Path() +
                        "': only simple SELECT statements are read here (" + reason + "). Statement: " + sql);
    }

    std::shared_ptr<MdbDatabase> db_;
};

class AccessProvider : public Provider {
public:
    // allowAce_ is computed from the name_ member, so name_ has to stay declared before it. Only
    // the ACE provider name permits files of the ACE format; under any other name Open rejects
    // them.
    explicit AccessProvider(std::string name)
        : name_(std::move(name)), allowAce_(SameName(name_, kAceProviderName)) {}

    const std::string& Name() const override { return name_; }

    std::unique_ptr<Session> Connect(const std::string& dataSource, ConnectModeEnum) override {
        return std::make_unique<AccessSession>(MdbDatabase::Open(dataSource, allowAce_, name_));
    }

    void CreateDatabase(const std::string& dataSource) override {
        Raise(hr::kNotSupported, AccessCreateText(dataSource));
    }

    void CompactDatabase(const std::string& source, const std::string&) override {
        Raise(hr::kNotSupported, AccessCompactText(source));
    }

private:
    std::string name_;
    bool allowAce_;
};

}  // namespace

// The name is not checked here: it is kept for Name and for messages on opening, and decides
// whether ACE files are accepted. No file is touched until Connect.
std::shared_ptr<Provider> MakeAccessProvider(const std::string& name) {
    return std::make_shared<AccessProvider>(name);
}

}  // namespace vexo::ado
