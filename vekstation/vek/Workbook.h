// A small workbook of our own for vekStation's result logs: sheets of text
// and number cells addressed by 1-based row and column, with column widths.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vek {

using TCellValue = std::variant<std::string, double>;

class TWorkbook {
public:
    TWorkbook() { Clear(); }

    // One empty sheet named "Sheet1", selected.
    void Clear();
    // Adds or removes sheets at the end (at least one stays).
    void SetNumSheets(int count);
    int NumSheets() const { return static_cast<int>(sheets_.size()); }
    // 1-based sheet numbers; a number out of range does nothing.
    void SetSheetName(int sheet, const std::string& name);
    std::string SheetName(int sheet) const;
    void SelectSheet(int sheet);
    int Selected() const { return selected_; }

    // Cells of the selected sheet; rows and columns below 1 are ignored.
    void SetText(int row, int col, const std::string& text);
    void SetNumber(int row, int col, double value);
    void SetColWidth(int firstCol, int lastCol, int width);

    std::optional<TCellValue> Cell(int sheet, int row, int col) const;
    // The cell's text ("" when empty; numbers as "%g").
    std::string CellText(int sheet, int row, int col) const;
    int ColWidth(int sheet, int col) const;
    // The highest row and column holding a cell (0 when none).
    int LastRow(int sheet) const;
    int LastCol(int sheet) const;

    // Runs after every change (the view).
    std::function<void()> OnChanged;

    static constexpr int kDefaultColWidth = 1000;

private:
    struct Sheet {
        std::string name;
        std::map<std::pair<int, int>, TCellValue> cells;
        std::map<int, int> widths;
    };
    const Sheet* Find(int sheet) const;
    void Set(int row, int col, TCellValue value);
    void Changed();

    std::vector<Sheet> sheets_;
    int selected_ = 1;
};

}  // namespace vek
