// Excel 97 workbook files (.xls): a BIFF8 workbook stream in a compound file,
// written and read by the program itself. One worksheet is a table: row 0 the
// column names, then one row per record, cells of type number or text.
//
// The API stands where an Excel ODBC driver stood (DROP TABLE, CREATE TABLE,
// INSERT and a SELECT probe), but typed: names and values are never composed
// into statement text. Every failure returns false and leaves a text in
// LastError(); nothing throws.
//
// Only the subset written here is read back (sheet names and cells). Any other
// file fails Open and is never overwritten by this object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

struct XlsColumn {
    std::string name;
    // SQL type name: one beginning with "char", "TEXT" or "varchar" makes a
    // text column, any other ("NUMBER") a number column.
    std::string type;
};

struct XlsCell {
    enum class Kind { Blank, Number, Text };
    Kind kind = Kind::Blank;
    double number = 0.0;
    std::string text;  // UTF-8
};

class XlsSheet {
public:
    const std::string& Name() const { return name_; }
    size_t RowCount() const { return rowCount_; }  // header row included
    size_t ColumnCount() const { return numberColumn_.size(); }
    bool IsNumberColumn(size_t column) const;
    // A blank cell outside the stored cells.
    const XlsCell& At(size_t row, size_t column) const;

private:
    friend class XlsWorkbook;
    std::string name_;
    std::vector<bool> numberColumn_;
    size_t rowCount_ = 0;
    // Rows up to the last one holding a cell; each up to its last cell.
    std::vector<std::vector<XlsCell>> rows_;
};

class XlsWorkbook {
public:
    static constexpr size_t kMaxRows = 65536;  // header row included
    static constexpr size_t kMaxColumns = 256;
    static constexpr size_t kMaxTextLength = 255;  // characters (code points)
    static constexpr size_t kMaxSheetName = 31;

    // Reads the workbook at path; a missing file is an empty workbook that
    // Save creates. False (and nothing open) for a file that cannot be read.
    bool Open(const std::string& path);
    bool IsOpen() const { return open_; }
    const std::string& Path() const { return path_; }

    std::vector<std::string> SheetNames() const;
    // Names are cut to 31 characters, : \ / ? * [ ] become "_", and compare
    // without case.
    bool HasSheet(std::string_view name) const;
    const XlsSheet* FindSheet(std::string_view name) const;
    bool DropSheet(std::string_view name);
    // A new sheet whose row 0 holds the column names.
    bool CreateSheet(std::string_view name, const std::vector<XlsColumn>& columns);
    // Appends a row of value texts in column order; missing trailing values are
    // blank. In a number column a text that reads as a C-locale number (blanks
    // around it allowed) becomes a number cell, any other text a text cell; an
    // empty text is a blank cell.
    bool InsertRow(std::string_view sheet, const std::vector<std::string>& values);
    // Writes the whole workbook to a temporary file beside the target and
    // renames it over the target; the old file stays intact on failure.
    bool Save();

    const std::string& LastError() const { return error_; }

    // The sheet name as stored: cut to 31 characters, reserved characters "_".
    static std::string CleanSheetName(std::string_view name);
    // A type name of a text column.
    static bool IsTextType(std::string_view typeName);

private:
    bool Fail(std::string text);
    bool NeedOpen();
    XlsSheet* Find(std::string_view name);

    bool open_ = false;
    std::string path_;
    std::vector<XlsSheet> sheets_;
    std::string error_;
};

}  // namespace vexo
