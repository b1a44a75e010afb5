/*
 * Keeps a list's columns and cell texts in memory. Rows may hold fewer cells than there are
 * columns; the writing methods extend or shift them as needed, and Cell reads a missing cell as
 * empty text.
 */
#include "zem/app/list_rows.h"

#include <algorithm>

namespace zem {

void CListRows::InsertColumn(int column, const std::string& caption, int format, int width) {
    const int at = std::clamp(column, 0, GetColumnCount());
    columns_.insert(columns_.begin() + at, Column{caption, format, width});
    // Cells at or after the new column move right to stay under their captions; shorter rows need
    // no change.
    for (auto& row : rows_)
        if (static_cast<int>(row.size()) > at) row.insert(row.begin() + at, std::string());
}

int CListRows::InsertRow(int row, const std::string& text) {
    const int at = std::clamp(row, 0, GetRowCount());
    rows_.insert(rows_.begin() + at, std::vector<std::string>{text});
    return at;
}

void CListRows::SetCellText(int row, int column, const std::string& text) {
    // Column 0 is accepted even before a column exists, since InsertRow gives a row its first cell
    // regardless of columns.
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= std::max(1, GetColumnCount())) return;
    auto& cells = rows_[static_cast<size_t>(row)];
    if (static_cast<int>(cells.size()) <= column) cells.resize(static_cast<size_t>(column) + 1);
    cells[static_cast<size_t>(column)] = text;
}

std::string CListRows::Cell(int row, int column) const {
    if (row < 0 || row >= GetRowCount() || column < 0) return {};
    const auto& cells = rows_[static_cast<size_t>(row)];
    return column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : std::string();
}

}  // namespace zem
