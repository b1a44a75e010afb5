// IListRows over the report list of a tab page (a QTreeWidget without
// expandable rows): the calibration dialog's point and logbook lists and the
// device-information dialog's logbook list fill their widgets through it.
// The selection mark is the list's current row, set without selecting it.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include "zem/service/cal_logbook.h"

namespace zem::qt {

class CTreeWidgetRows final : public IListRows {
public:
    // Not owned; a list gone meanwhile makes every operation a no-op.
    explicit CTreeWidgetRows(QTreeWidget* list) : list_(list) {}

    int GetRowCount() const override;
    int GetColumnCount() const override;
    void DeleteAllRows() override;
    void InsertColumn(int column, const std::string& caption, int format, int width) override;
    int AppendRow(const std::string& text) override;
    void SetCellText(int row, int column, const std::string& text) override;
    // Full-row selection and grid lines are honoured; flat scroll bars are
    // the widget's own.
    void SetListStyle(int extendedStyle) override;
    void SetSelectionMark(int row) override;
    int GetSelectionMark() const override;
    void EnsureVisible(int row) override;

private:
    QPointer<QTreeWidget> list_;
};

}  // namespace zem::qt
