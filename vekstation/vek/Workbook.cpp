/*
 * Holds the sheets in memory, each with ordered maps for cells and column widths. Writes go to the
 * selected sheet, while reads name their sheet and get an empty result or 0 for an unknown one. At
 * least one sheet exists and selected_ stays within the sheet count, which the writing methods
 * rely on when they index without a check. Changes are reported through Changed.
 */
#include "vekstation/vek/Workbook.h"

#include <algorithm>
#include <cstdio>

namespace vek {

void TWorkbook::Clear() {
    sheets_.assign(1, Sheet{"Sheet1", {}, {}});
    selected_ = 1;
    Changed();
}

void TWorkbook::SetNumSheets(int count) {
    if (count < 1) count = 1;
    while (NumSheets() < count) sheets_.push_back(Sheet{"Sheet" + std::to_string(NumSheets() + 1), {}, {}});
    sheets_.resize(static_cast<size_t>(count));
    // Removing the selected sheet selects the last one left: with sheet 5 selected, a count of 3
    // selects 3.
    if (selected_ > count) selected_ = count;
    Changed();
}

void TWorkbook::SetSheetName(int sheet, const std::string& name) {
    if (sheet < 1 || sheet > NumSheets()) return;
    sheets_[static_cast<size_t>(sheet - 1)].name = name;
    Changed();
}

std::string TWorkbook::SheetName(int sheet) const {
    const Sheet* s = Find(sheet);
    return s ? s->name : std::string();
}

void TWorkbook::SelectSheet(int sheet) {
    if (sheet < 1 || sheet > NumSheets()) return;
    selected_ = sheet;
    Changed();
}

const TWorkbook::Sheet* TWorkbook::Find(int sheet) const {
    return sheet >= 1 && sheet <= NumSheets() ? &sheets_[static_cast<size_t>(sheet - 1)] : nullptr;
}

void TWorkbook::Set(int row, int col, TCellValue value) {
    if (row < 1 || col < 1) return;
    sheets_[static_cast<size_t>(selected_ - 1)].cells[{row, col}] = std::move(value);
    Changed();
}

void TWorkbook::SetText(int row, int col, const std::string& text) { Set(row, col, text); }
void TWorkbook::SetNumber(int row, int col, double value) { Set(row, col, value); }

void TWorkbook::SetColWidth(int firstCol, int lastCol, int width) {
    // With lastCol below firstCol no width is set, yet the change is still reported.
    for (int c = std::max(firstCol, 1); c <= lastCol; ++c)
        sheets_[static_cast<size_t>(selected_ - 1)].widths[c] = width;
    Changed();
}

std::optional<TCellValue> TWorkbook::Cell(int sheet, int row, int col) const {
    const Sheet* s = Find(sheet);
    if (!s) return std::nullopt;
    const auto it = s->cells.find({row, col});
    if (it == s->cells.end()) return std::nullopt;
    return it->second;
}

std::string TWorkbook::CellText(int sheet, int row, int col) const {
    const auto cell = Cell(sheet, row, col);
    if (!cell) return "";
    if (const auto* text = std::get_if<std::string>(&*cell)) return *text;
    char buf[32];
    // "%g" keeps six significant digits, so 1234567 reads as 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(*cell));
    return buf;
}

int TWorkbook::ColWidth(int sheet, int col) const {
    const Sheet* s = Find(sheet);
    if (!s) return 0;
    const auto it = s->widths.find(col);
    return it != s->widths.end() ? it->second : kDefaultColWidth;
}

int TWorkbook::LastRow(int sheet) const {
    const Sheet* s = Find(sheet);
    // Keys sort by row first, so the last one has the highest row. Columns need the full scan in
    // LastCol: cells (2,9) and (5,1) give row 5 and column 9.
    return s && !s->cells.empty() ? s->cells.rbegin()->first.first : 0;
}

int TWorkbook::LastCol(int sheet) const {
    const Sheet* s = Find(sheet);
    int last = 0;
    if (s)
        for (const auto& [at, value] : s->cells) last = std::max(last, at.second);
    return last;
}

void TWorkbook::Changed() {
    if (OnChanged) OnChanged();
}

}  // namespace vek
