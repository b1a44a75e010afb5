// The Qt view of the extended list: a QTableView over an adapter model of
// CListCtrlEx. Full-row selection, colours through the background and text
// roles (defaults from the palette), the header sort indicator as the arrow,
// header clicks sort, clicks begin in-place edits, Tab moves between
// editable cells, and no item check boxes.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <memory>

#include "zem/ui/list_ctrl_ex.h"

namespace zem::qt {

QColor ColorFromRef(COLORREF color);
COLORREF ColorToRef(const QColor& color);

class CListCtrlExView;

// Rows and columns of the list as a table model.
class ListCtrlExItemModel final : public QAbstractTableModel {
public:
    explicit ListCtrlExItemModel(CListCtrlEx& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Check-box (state-image) changes are refused; nothing is edited through Qt.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void Reset();
    void RowChanged(int row);

private:
    CListCtrlEx& list_;
};

class CListCtrlExView : public QTableView, public IListView {
    Q_OBJECT
public:
    // Makes its own list when none is given (a derived list may be).
    explicit CListCtrlExView(QWidget* parent = nullptr, std::unique_ptr<CListCtrlEx> list = nullptr);
    ~CListCtrlExView() override;

    CListCtrlEx& List() { return *list_; }
    const CListCtrlEx& List() const { return *list_; }
    ListCtrlExItemModel* ItemModel() const { return model_; }

    // IListView
    void ItemsReset() override;
    void RowChanged(int row) override;
    void HeaderChanged() override;
    void SelectionChanged() override;
    int MeasureColumn(int column, bool withHeader) override;
    bool EnsureRowVisible(int row) override;
    CellRect SubItemRect(int row, int column) override;
    int ClientWidth() override;
    void ScrollHorizontal(int dx) override;
    void FocusWindow(HookWindow window) override;

signals:
    // A click or double click on a cell that began no edit (-1 off the cells).
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<ICellEditor> MakeEditor(CellEditorKind kind);
    void ApplyHeader();
    void ApplySelection();
    void TakeSelection();

    std::unique_ptr<CListCtrlEx> list_;
    ListCtrlExItemModel* model_;
    bool syncing_ = false;
};

}  // namespace zem::qt
