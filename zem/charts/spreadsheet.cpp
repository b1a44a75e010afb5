/*
 * Keeps a sheet as one text per row, cutting a row into fields when they are needed and joining
 * them again when it is added, and writes the whole sheet out on commit. The ending of the name
 * picks workbook or text mode in the constructor, and later operations branch on it. Row numbers
 * lead through a table of entries to the loaded file's text or a list of added texts. A workbook
 * needs its header row and column types before a commit, and a bulk change belongs in a
 * transaction, since each lone addition rewrites the file.
 */
#include "zem/charts/spreadsheet.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/encoding.h"
#include "platform/whole_file.h"
#include "platform/xls_workbook.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/data_source_list.h"

namespace zem {

namespace {

constexpr const char* kDuplicateHeader = "Duplicate header row field:";
constexpr const char* kWriteError = "Error writing file\n";
// Text files are read whole; a sheet file beyond this is refused.
constexpr uint64_t kMaxTextFileBytes = uint64_t{1} << 30;
// Bound on the data source walk, should a list never answer "no data".
constexpr int kMaxDataSources = 4096;

// True for a UTF-8 byte of the form 10xxxxxx, which never starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void EraseFirstCharacter(std::string& text) {
    if (text.empty()) return;
    size_t n = 1;
    while (n < text.size() && n < 4 && IsContinuation(text[n])) ++n;
    text.erase(0, n);
}

// Steps back over at most three continuation bytes and removes the whole sequence only when a lead
// byte is found there; otherwise just the last byte goes.
void EraseLastCharacter(std::string& text) {
    if (text.empty()) return;
    size_t at = text.size() - 1;
    size_t back = at;
    while (back > 0 && at - back < 3 && IsContinuation(text[back])) --back;
    if (back != at && static_cast<unsigned char>(text[back]) >= 0xC0) at = back;
    text.erase(at);
}

// One marker gives two pieces, and empty pieces are kept. The marker must not be empty, or the
// search would stay at the same position for ever.
void CutAt(std::string_view text, const std::string& marker, std::vector<std::string>& pieces) {
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(marker, pos);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(pos));
            return;
        }
        pieces.emplace_back(text.substr(pos, at - pos));
        pos = at + marker.size();
    }
}

// The fields of one row text (see the header for the quoted, plain and
// single-field forms).
void SplitRow(std::string_view text, const std::string& separator, std::vector<std::string>& fields) {
    fields.clear();
    // With ";" as separator the row "a";"b" is cut at the three characters ";" into "a and b", and
    // the outer quotes are then taken off the first and last piece.
    const std::string marker = "\"" + separator + "\"";
    if (text.find(marker) != std::string_view::npos) {
        CutAt(text, marker, fields);
        EraseFirstCharacter(fields.front());
        EraseLastCharacter(fields.back());
    } else if (!separator.empty() && text.find(separator) != std::string_view::npos) {
        // In the plain form quotes are ordinary characters and stay in the fields.
        CutAt(text, separator, fields);
    } else {
        // An empty text ends up here and gives one empty field, so a row has at least one; a lone
        // quote becomes an empty field too.
        std::string field(text);
        if (!field.empty() && field.front() == '"' && field.back() == '"')
            field = field.size() >= 2 ? field.substr(1, field.size() - 2) : std::string();
        fields.push_back(std::move(field));
    }
}

// The first name, in list order, that the list holds twice.
std::optional<std::string> FirstDuplicate(const std::vector<std::string>& names) {
    // The map has no order, so a second walk over the list finds the name: b, a, a, b gives b.
    std::unordered_map<std::string, int> count;
    for (const std::string& n : names) ++count[n];
    for (const std::string& n : names)
        if (count[n] > 1) return n;
    return std::nullopt;
}

// Clamped before the cast, so a huge size cannot turn into a negative count.
int Count(size_t n) { return static_cast<int>(std::min<size_t>(n, INT32_MAX)); }

}  // namespace

CSpreadSheet::CSpreadSheet(const std::string& file, const std::string& sheetOrSeparator, bool backup)
    : backup_(backup), fileName_(file) {
    // A name of four characters or fewer is compared whole. Only A to Z are lowered, which keeps
    // the test independent of the locale.
    std::string tail = file.size() > 4 ? file.substr(file.size() - 4) : file;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (tail == ".xls") {
        isWorkbook_ = true;
        sheetName_ = sheetOrSeparator;
        // The unusual separator keeps values whole: a comma or semicolon alone inside a quoted
        // value does not match the marker between two fields.
        separator_ = kWorkbookSeparator;
        // Has to run before the connect string is put together, which contains the driver name.
        LookUpExcelDriver();
        connectString_ = "DRIVER={" + driverName_ +
                         "};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"" + fileName_ +
                         "\";DBQ=" + fileName_;
        ProbeSheet();
        return;
    }
    separator_ = sheetOrSeparator;
    if (LoadFile() && backup_ && hasContent_) {
        // Commit writes to fileName_, so the name is switched for the length of the copy and then
        // restored. A failed copy clears backup_, which lets Backup() tell whether one was made.
        const std::string name = fileName_;
        fileName_ = name + ".bak";
        if (!Commit()) backup_ = false;
        fileName_ = name;
    }
}

// The driver name only describes the connection; the workbook is written by
// the program itself, whatever it names.
void CSpreadSheet::LookUpExcelDriver() {
    driverName_ = kDefaultDriver;
    try {
        std::unique_ptr<IDataSourceList> list = MakeDataSourceList();
        // The status is checked before each fetch and again before its entry is used, so the walk
        // ends at the first answer other than success and the default name stands.
        for (int turn = 0; turn < kMaxDataSources && list->Status() == kSqlSuccess; ++turn) {
            DataSourceEntry entry =
                turn == 0 ? list->GetFirstDataSource(kUserDataSources) : list->GetNextDataSource();
            ToUpperStd(entry.name);
            if (list->Status() == kSqlSuccess && entry.name.find("EXCEL") != std::string::npos) {
                driverName_ = entry.description;
                break;
            }
        }
    } catch (...) {
    }
}

// Leaves only an error text. hasContent_ and the totals keep their zero state even when the
// worksheet is found, so the first header row is handled as that of a new sheet.
void CSpreadSheet::ProbeSheet() {
    vexo::XlsWorkbook book;
    if (!book.Open(fileName_))
        lastError_ = book.LastError();
    else if (!book.HasSheet(sheetName_))
        lastError_ = "Table '" + sheetName_ + "' does not exist.";
}

bool CSpreadSheet::LoadFile() {
    std::string bytes;
    if (!vexo::ReadWholeFile(fileName_, bytes, kMaxTextFileBytes)) return Fail("Error in opening file\n");
    rows_.clear();
    added_.clear();
    loaded_ = vexo::IsValidUtf8(bytes) ? std::move(bytes) : vexo::ToUtf8(bytes);
    // Gives the read buffer back before the row table is built; after a conversion two copies
    // would otherwise be held.
    bytes = std::string();
    // An offset must stay below the flag bit of a row entry. The check follows the conversion
    // because Windows-1252 characters can take more bytes in UTF-8 than they had in the file.
    if (loaded_.size() >= kAddedRow) {
        loaded_ = std::string();
        return Fail("Error in opening file\n");
    }
    rows_.reserve(static_cast<size_t>(std::count(loaded_.begin(), loaded_.end(), '\n')) + 1);
    // A final line feed starts no further row: "a\r\nb\r\n" gives the offsets 0 and 3, and the
    // walk ends at 6.
    for (size_t pos = 0; pos < loaded_.size();) {
        rows_.push_back(static_cast<uint32_t>(pos));
        const size_t lf = loaded_.find('\n', pos);
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    if (!rows_.empty()) ReadRow(headerNames_, 1);
    totalRows_ = Count(rows_.size());
    int columns = 0;
    // Cuts each row once to find the widest one. ReadRow moves the current row along, which
    // therefore stands at totalRows_ + 1 afterwards.
    for (int r = 1; r <= totalRows_; ++r) {
        ReadRow(rowFields_, r);
        columns = std::max(columns, Count(rowFields_.size()));
    }
    totalColumns_ = columns;
    hasContent_ = totalColumns_ != 0;
    return true;
}

bool CSpreadSheet::ReadRow(StringList& fields, int row) {
    const size_t held = rows_.size();
    if (row > 0 && static_cast<size_t>(row) > held)
        return Fail("Desired row is greater than total number of rows in spreadsheet\n");
    if (row < 0) return false;
    // An explicit row also sets the current row: reading row 5 and then row 0 gives rows 5 and 6.
    // A negative row, or row 0 with the current row out of range, fails without a new error text.
    if (row != 0)
        currentRow_ = row;
    else if (currentRow_ < 1 || static_cast<size_t>(currentRow_) > held)
        return false;
    const std::string_view text = RowText(static_cast<size_t>(currentRow_) - 1);
    ++currentRow_;
    SplitRow(text, separator_, fields);
    return true;
}

// The view points into loaded_ or added_, so it has to be used up before either of them changes.
std::string_view CSpreadSheet::RowText(size_t index) const {
    const uint32_t row = rows_[index];
    if (row & kAddedRow) return added_[row & ~kAddedRow];
    const size_t lf = loaded_.find('\n', row);
    if (lf == std::string::npos) return std::string_view(loaded_).substr(row);
    // The test lf > row protects an empty line, where the byte before the line feed lies outside
    // the row or does not exist.
    const size_t end = lf > row && loaded_[lf - 1] == '\r' ? lf - 1 : lf;
    return std::string_view(loaded_).substr(row, end - row);
}

// The caller must store the returned entry in rows_. Texts are not removed from added_ one by one,
// so the index stays good until all rows are dropped together.
uint32_t CSpreadSheet::AddedRow(std::string text) {
    added_.push_back(std::move(text));
    return static_cast<uint32_t>(added_.size() - 1) | kAddedRow;
}

// A changed row keeps its own place in added_: no two rows share one.
void CSpreadSheet::SetRow(size_t index, std::string text) {
    // Reusing the slot keeps added_ from growing when the same row is changed repeatedly.
    if (rows_[index] & kAddedRow)
        added_[rows_[index] & ~kAddedRow] = std::move(text);
    else
        rows_[index] = AddedRow(std::move(text));
}

CSpreadSheet::StringList CSpreadSheet::Rows() const {
    StringList rows;
    rows.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) rows.emplace_back(RowText(i));
    return rows;
}

// The counterpart of SplitRow: a and b with ";" become "a";"b". An empty list gives an empty text.
std::string CSpreadSheet::ComposeRow(const StringList& values) const {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) text += separator_;
        text += '"';
        text += values[i];
        text += '"';
    }
    return text;
}

bool CSpreadSheet::AddRow(const StringList& values, int row, bool replace) {
    if (row < 0) return false;
    // Row 1 becomes the header names, whether it replaces or is inserted. Only a workbook refuses
    // repeated names or a header narrower than the present one; a text file takes both.
    if (row == 1) {
        if (isWorkbook_) {
            if (auto name = FirstDuplicate(values)) return Fail(kDuplicateHeader + *name + "\n");
            if (Count(values.size()) < totalColumns_)
                return Fail(
                    "Number of columns in new header row cannot be less than the number of columns in "
                    "previous "
                    "header row");
            totalColumns_ = Count(values.size());
        }
        headerNames_ = values;
    } else if (isWorkbook_ && totalColumns_ == 0) {
        return Fail("No header row. Add header row first\n");
    }
    if (isWorkbook_) {
        // A workbook row may be shorter than the header but not longer, whereas a text row that is
        // longer widens the sheet.
        if (values.size() > headerNames_.size())
            return Fail("Number of columns to be added cannot be greater than the number of fields\n");
    } else {
        totalColumns_ = std::max(totalColumns_, Count(values.size()));
    }

    std::string text = ComposeRow(values);
    if (row >= 1 && row <= totalRows_) {
        if (replace) {
            SetRow(static_cast<size_t>(row) - 1, std::move(text));
        } else {
            // Only the four-byte entries behind the row move, not their texts.
            rows_.insert(rows_.begin() + (row - 1), AddedRow(std::move(text)));
            ++totalRows_;
        }
    } else if (row > totalRows_) {
        // With 2 rows held, adding row 5 fills rows 3 and 4 with blanks and puts the text at 5. A
        // blank has a field for each column, holding a space in a workbook and nothing in a text
        // file.
        const std::string blank =
            ComposeRow(StringList(static_cast<size_t>(totalColumns_), isWorkbook_ ? " " : ""));
        for (int r = totalRows_ + 1; r < row; ++r) rows_.push_back(AddedRow(blank));
        rows_.push_back(AddedRow(std::move(text)));
        totalRows_ = row;
        currentRow_ = row;
    } else {
        rows_.push_back(AddedRow(std::move(text)));
        ++totalRows_;
    }
    if (!inTransaction_) Commit();
    return true;
}

bool CSpreadSheet::AddHeaderRow(const StringList& names, bool replace) {
    if (!hasContent_) {
        const int columns = totalColumns_;
        // Set ahead of AddRow, whose workbook check compares the new header with totalColumns_;
        // the old count comes back when the row is refused.
        totalColumns_ = Count(names.size());
        if (!AddRow(names, 1, true)) {
            totalColumns_ = columns;
            return false;
        }
        totalRows_ = 1;
        return true;
    }
    if (replace) return AddRow(names, 1, true);
    if (!ReadRow(rowFields_, 1)) return false;
    if (isWorkbook_)
        for (const std::string& name : names)
            if (std::find(rowFields_.begin(), rowFields_.end(), name) != rowFields_.end())
                return Fail(kDuplicateHeader + name + "\n");
    // Header a, b extended by c is stored again as the full row a, b, c. A name repeated within
    // the new names is caught by AddRow.
    StringList header = rowFields_;
    header.insert(header.end(), names.begin(), names.end());
    if (!AddRow(header, 1, true)) return Fail("Problems with adding headers\n");
    totalColumns_ = std::max(totalColumns_, Count(header.size()));
    return true;
}

bool CSpreadSheet::SetColumnTypes(const StringList& types) {
    // hasContent_ becomes true for a new worksheet only after its first commit, so types set
    // earlier in that transaction replace one another.
    if (hasContent_)
        columnTypes_.insert(columnTypes_.end(), types.begin(), types.end());
    else
        columnTypes_ = types;
    return true;
}

bool CSpreadSheet::DeleteSheet() {
    if (isWorkbook_) {
        if (!DeleteSheet(sheetName_)) return Fail("Error deleting sheet\n");
        return true;
    }
    // For a text file deletion means an empty file, written at once or, inside a transaction, by
    // the later Commit.
    ClearRows();
    headerNames_.clear();
    columnTypes_.clear();
    totalColumns_ = 0;
    totalRows_ = 0;
    if (!inTransaction_) Commit();
    hasContent_ = false;
    return true;
}

bool CSpreadSheet::DeleteSheet(const std::string& sheetName) {
    if (!isWorkbook_) return DeleteSheet();
    vexo::XlsWorkbook book;
    // The workbook is saved here even inside a transaction, and the rows in memory are dropped
    // only after the save has succeeded.
    if (!book.Open(fileName_) || !book.DropSheet(sheetName) || !book.Save()) return Fail(book.LastError());
    ClearRows();
    headerNames_.clear();
    columnTypes_.clear();
    totalColumns_ = 0;
    totalRows_ = 0;
    return true;
}

bool CSpreadSheet::Commit() {
    // After a failure the transaction stays open, so the rows are kept and Commit can be tried
    // again.
    if (!(isWorkbook_ ? CommitWorkbook() : CommitText())) return false;
    inTransaction_ = false;
    return true;
}

bool CSpreadSheet::CommitText() {
    // Rows that were loaded and not changed go out with their original quoting; each row, the last
    // included, gets a CR LF.
    std::string bytes;
    for (size_t i = 0; i < rows_.size(); ++i) {
        bytes += RowText(i);
        bytes += "\r\n";
    }
    if (vexo::ReplaceFileContents(fileName_, [&](int fd) { return vexo::WriteAllBytes(fd, bytes); }) != 0)
        return Fail(kWriteError);
    return true;
}

// The sheet is rebuilt in memory and the workbook saved once: a failure
// anywhere leaves the file as it was.
bool CSpreadSheet::CommitWorkbook() {
    // Types belong to header names by position; surplus types are ignored, but a missing one would
    // be read past the end below.
    if (columnTypes_.size() < headerNames_.size())
        return Fail("Number of column types is less than the number of fields\n");
    vexo::XlsWorkbook book;
    if (!book.Open(fileName_)) return Fail(book.LastError());
    if (hasContent_ && !book.DropSheet(sheetName_)) return Fail(book.LastError());
    std::vector<vexo::XlsColumn> columns;
    for (size_t i = 0; i < headerNames_.size(); ++i) columns.push_back({headerNames_[i], columnTypes_[i]});
    if (!book.CreateSheet(sheetName_, columns)) return Fail(book.LastError());
    StringList fields;
    // Row 1 has already gone in as the column names, so data starts at row 2.
    for (int r = 2; r <= totalRows_; ++r) {
        SplitRow(RowText(static_cast<size_t>(r) - 1), separator_, fields);
        if (!book.InsertRow(sheetName_, fields)) return Fail(book.LastError());
    }
    if (!book.Save()) return Fail(book.LastError());
    // From now on the worksheet exists, and the next commit has to drop it before creating it
    // again.
    if (!hasContent_) {
        totalColumns_ = Count(headerNames_.size());
        hasContent_ = true;
    }
    return true;
}

bool CSpreadSheet::Convert(const std::string& sheetOrSeparator, std::string& newFileName) {
    return isWorkbook_ ? ConvertToText(sheetOrSeparator, newFileName)
                       : ConvertToWorkbook(sheetOrSeparator, newFileName);
}

namespace {

// Takes the last four characters as the extension without looking for a dot: data.csv gives data,
// and a name of four characters or fewer gives an empty text.
std::string WithoutExtension(const std::string& name) {
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

}  // namespace

bool CSpreadSheet::ConvertToText(const std::string& separator, std::string& newFileName) {
    newFileName = WithoutExtension(fileName_) + ".csv";
    CSpreadSheet text(newFileName, separator, false);
    // An existing target that has fields is left alone, and the conversion fails instead of
    // overwriting it.
    if (text.TotalColumns() != 0) return false;
    text.BeginTransaction();
    for (int r = 1; r <= totalRows_; ++r) {
        if (!ReadRow(rowFields_, r)) return false;
        if (!text.AddRow(rowFields_, r, false)) return Fail(text.LastError());
    }
    if (!text.Commit()) return Fail(text.LastError());
    return true;
}

// Every column of the new worksheet is a text column. The worksheet is built
// in one transaction and written once.
bool CSpreadSheet::ConvertToWorkbook(const std::string& sheetName, std::string& newFileName) {
    newFileName = WithoutExtension(fileName_) + ".xls";
    CSpreadSheet book(newFileName, sheetName, false);
    if (book.TotalColumns() != 0) return false;
    StringList names = headerNames_;
    int first = 2;
    int shift = 0;
    // Worksheet column names must differ. For a header a, a, b the columns are named 1, 2, 3 and
    // the old header is kept as data: text row 1 goes to sheet row 2, so rows are read from 1 and
    // shifted by 1. The duplicate stays in LastError() although the conversion goes on.
    if (auto name = FirstDuplicate(names)) {
        lastError_ = kDuplicateHeader + *name + "\n";
        names.clear();
        for (int c = 1; c <= totalColumns_; ++c) names.push_back(std::to_string(c));
        first = 1;
        shift = 1;
    }
    // A text beyond the sheet's rows is refused before any row is built.
    if (static_cast<size_t>(totalRows_ - first + 2) > vexo::XlsWorkbook::kMaxRows)
        return Fail("Cannot expand the sheet '" + sheetName + "': a sheet holds at most " +
                    std::to_string(vexo::XlsWorkbook::kMaxRows) + " rows.");
    // One type per column name, which the commit requires.
    book.SetColumnTypes(StringList(names.size(), "TEXT"));
    book.BeginTransaction();
    if (!book.AddHeaderRow(names, false)) return Fail(book.LastError());
    for (int r = first; r <= totalRows_; ++r) {
        if (!ReadRow(rowFields_, r)) return false;
        if (!book.AddRow(rowFields_, r + shift, false)) return Fail(book.LastError());
    }
    if (!book.Commit()) return Fail(book.LastError());
    return true;
}

void CSpreadSheet::ClearRows() {
    // Fresh objects release the memory that clear() would keep. All three go together, because the
    // entries in rows_ refer to the other two.
    rows_ = std::vector<uint32_t>();
    added_ = StringList();
    loaded_ = std::string();
}

bool CSpreadSheet::Fail(std::string text) {
    // A later success does not clear the text, so LastError() is to be read right after a failure.
    lastError_ = std::move(text);
    return false;
}

}  // namespace zem
