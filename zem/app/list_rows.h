// The rows of a dialog's report list without a screen: its columns and cell
// texts, filled through IListRows (or inserted at any row) and shown by the
// dialog's view.
#pragma once

#include <string>
#include <vector>

#include "zem/service/cal_logbook.h"

namespace zem {

class CListRows final : public IListRows {
public:
    struct Column {
        std::string caption;
        int format = 0;
        int width = 0;
    };

    int GetRowCount() const override { return static_cast<int>(rows_.size()); }
    int GetColumnCount() const override { return static_cast<int>(columns_.size()); }
    void DeleteAllRows() override {
        rows_.clear();
        mark_ = -1;
    }
    void InsertColumn(int column, const std::string& caption, int format, int width) override;
    int AppendRow(const std::string& text) override { return InsertRow(GetRowCount(), text); }
    void SetCellText(int row, int column, const std::string& text) override;
    void SetListStyle(int extendedStyle) override { style_ = extendedStyle; }
    void SetSelectionMark(int row) override { mark_ = row; }
    int GetSelectionMark() const override { return mark_; }
    void EnsureVisible(int row) override { visible_ = row; }

    // Inserts a row before `row` (clamped to the list); its index.
    int InsertRow(int row, const std::string& text);
    void DeleteAllColumns() { columns_.clear(); }
    // "" for a cell that is not there.
    std::string Cell(int row, int column) const;
    const std::vector<Column>& Columns() const { return columns_; }
    int Style() const { return style_; }
    int VisibleRow() const { return visible_; }

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
    int style_ = 0;
    int mark_ = -1;
    int visible_ = -1;
};

}  // namespace zem
