// One sheet of tabular text held in memory and written out whole, either as a
// worksheet of an .xls workbook (a name ending ".xls", any case) or as a
// delimited text file (any other name). Row 1 is the header row; rows and
// columns count from 1. Every operation changes the rows in memory first and,
// outside a transaction, writes the whole sheet at once. Failures return false
// and leave a text in LastError(); nothing is shown and nothing throws.
//
// A row is held as one text: every field between double quotes, the fields
// joined by the separator, nothing inside a field escaped. Text files are
// UTF-8 with CR LF line ends; a file that is not valid UTF-8 is read as
// Windows-1252. Workbook values go to the workbook as data, never as
// statement text; the workbook is opened and closed inside each operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

class CSpreadSheet {
public:
    using StringList = std::vector<std::string>;

    // Workbook mode: sheetOrSeparator is the worksheet name; nothing of an
    // existing worksheet is loaded. Text mode: it is the field separator, and
    // the file is loaded when it exists; with backup set, a loaded file with
    // content is copied at once to the whole name with ".bak" appended.
    CSpreadSheet(const std::string& file, const std::string& sheetOrSeparator, bool backup);
    // Writes nothing: changes of an uncommitted transaction are lost.
    ~CSpreadSheet() = default;
    CSpreadSheet(const CSpreadSheet&) = delete;
    CSpreadSheet& operator=(const CSpreadSheet&) = delete;

    // Sets the header row (a new sheet or replace) or extends it by names.
    bool AddHeaderRow(const StringList& names, bool replace);
    // Appended to the present types when the sheet has content, else replacing them.
    bool SetColumnTypes(const StringList& types);
    // Row 0 appends; a row past the end is reached through blank rows; replace
    // overwrites the row, else the new row goes before it. The values are
    // stored as given.
    bool AddRow(const StringList& values, int row, bool replace);
    // The fields of the row (0: the current row, which then moves on).
    bool ReadRow(StringList& fields, int row);
    bool DeleteSheet();
    bool DeleteSheet(const std::string& sheetName);
    void BeginTransaction() { inTransaction_ = true; }
    bool Commit();
    // Writes the rows into a new file of the other mode beside this one
    // (".csv" for a workbook, ".xls" for a text file); newFileName gets its name.
    bool Convert(const std::string& sheetOrSeparator, std::string& newFileName);

    bool HasContent() const { return hasContent_; }
    bool Backup() const { return backup_; }
    bool IsWorkbook() const { return isWorkbook_; }
    bool InTransaction() const { return inTransaction_; }
    int CurrentRow() const { return currentRow_; }
    int TotalRows() const { return totalRows_; }
    int TotalColumns() const { return totalColumns_; }
    const std::string& ConnectString() const { return connectString_; }
    const std::string& SheetName() const { return sheetName_; }
    const std::string& DriverName() const { return driverName_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Separator() const { return separator_; }
    const std::string& LastError() const { return lastError_; }
    const StringList& HeaderNames() const { return headerNames_; }
    const StringList& ColumnTypes() const { return columnTypes_; }
    // A copy of every row's text.
    StringList Rows() const;

    static constexpr const char* kDefaultDriver = "Microsoft Excel Driver (*.xls)";
    static constexpr const char* kWorkbookSeparator = ",;.?";

private:
    void LookUpExcelDriver();
    void ProbeSheet();
    bool LoadFile();
    bool CommitWorkbook();
    bool CommitText();
    bool ConvertToText(const std::string& separator, std::string& newFileName);
    bool ConvertToWorkbook(const std::string& sheetName, std::string& newFileName);
    std::string ComposeRow(const StringList& values) const;
    bool Fail(std::string text);
    // The text of a row (index from 0).
    std::string_view RowText(size_t index) const;
    void SetRow(size_t index, std::string text);
    uint32_t AddedRow(std::string text);
    void ClearRows();

    bool hasContent_ = false;
    bool backup_ = false;
    bool isWorkbook_ = false;
    bool inTransaction_ = false;
    int currentRow_ = 1;
    int totalRows_ = 0;
    int totalColumns_ = 0;
    std::string connectString_;
    std::string sheetName_;
    std::string driverName_;
    std::string fileName_;
    std::string separator_;
    std::string lastError_;
    StringList rowFields_;
    StringList headerNames_;
    StringList columnTypes_;
    // The rows, four bytes each, so that a loaded file costs a small multiple
    // of its size: an offset into loaded_, the loaded file's text, where the
    // row runs to the next line feed (a CR before it dropped), or with
    // kAddedRow set an index into added_, the rows made or changed since.
    static constexpr uint32_t kAddedRow = 0x80000000u;
    std::string loaded_;
    std::vector<uint32_t> rows_;
    StringList added_;
};

}  // namespace zem
