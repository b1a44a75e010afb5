// Tab control that carries the controls of all its pages itself: a QTabBar
// whose page controls are absolutely placed children with window ids unique
// across pages (SetControlId). Only the current page's controls are shown;
// Up and Down move the focus between the page's focusable controls; clicks,
// Space releases and the choices in some combo boxes are reported to the
// owner through pageControlEvent (window id, kind), posted on the dispatcher.
#pragma once

#include <QPointer>
#include <QTabBar>
#include <memory>
#include <string>

#include "platform/ui_dispatcher.h"
#include "zem/ui/tab_pages.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace zem::qt {

class CCustomDrawSliderCtrl;

class CMyTabCtrl : public QTabBar, private ITabPagesView {
    Q_OBJECT
public:
    // Events go through `dispatcher`; without one, through the application's.
    explicit CMyTabCtrl(QWidget* parent = nullptr, vexo::IUiDispatcher* dispatcher = nullptr);
    ~CMyTabCtrl() override;

    void SetBaseId(int id) { pages_.baseId = id; }
    void SetIdStride(int stride) { pages_.idStride = stride; }
    const CTabPages& Pages() const { return pages_; }

    void InitPages();
    void SelectPage(int page);
    // The page control with the translated id, or null.
    QWidget* GetControl(int localId, int page = -1) const;

    // Each creates the control with the translated id at the position the
    // layout flags and offsets give; a zero width or height takes the
    // default size of the control kind. Window styles: see tab_pages.h.
    QCheckBox* AddCheckBox(int checkState, const std::string& text, int localId, int page, unsigned flags,
                           int dx, int dy, int width = 0, int height = 0, unsigned style = 0,
                           unsigned exStyle = 0);
    QRadioButton* AddRadioButton(int checkState, const std::string& text, int localId, int page,
                                 unsigned flags, int dx, int dy, unsigned style = 0);
    QPushButton* AddButton(const std::string& text, int localId, int page, unsigned flags, int dx, int dy,
                           int width = 0, int height = 0, unsigned style = 0);
    QLineEdit* AddEdit(const std::string& text, int localId, int page, unsigned flags, int dx, int dy,
                       int width, int height = 0, unsigned style = 0);
    QLabel* AddStatic(const std::string& text, int localId, int page, unsigned flags, int dx, int dy,
                      int width = 0, int height = 0, unsigned style = 0, unsigned exStyle = 0);
    // Items: one text cut at line feeds.
    QComboBox* AddComboBox(const std::string& items, int selection, int localId, int page, unsigned flags,
                           int dx, int dy, int width, int height, unsigned style = 0, unsigned exStyle = 0);
    CCustomDrawSliderCtrl* AddSlider(int minimum, int maximum, int position, int localId, int page,
                                     unsigned flags, int dx, int dy, int width, int height,
                                     unsigned style = 0);
    QTreeWidget* AddListCtrl(int localId, int page, unsigned flags, int dx, int dy, int width = 0,
                             int height = 0, unsigned style = 0, unsigned exStyle = 0);
    QGroupBox* AddGroupBox(const std::string& text, int localId, int page, int width, int height,
                           unsigned flags, int dx, int dy);

    // The control's edges less the page origin (30 for top and bottom, 10
    // for left and right): offsets for a following Add without layout flags.
    int GetControlTop(int localId, int page = -1) const;
    int GetControlBottom(int localId, int page = -1) const;
    int GetControlLeft(int localId, int page = -1) const;
    int GetControlRight(int localId, int page = -1) const;

    // 0 when the control is missing (or of another kind).
    int SetCheck(int localId, int state, int page = -1);
    int SetSliderPos(int localId, int position, int page = -1);
    int GetComboSel(int localId, int page = -1) const;
    // Like a program's own selection change: reports nothing.
    int SetComboSel(int localId, int index, int page = -1);
    int GetListSelectionMark(int localId, int page = -1) const;
    std::string GetControlText(int localId, int page = -1) const;
    int GetControlTextLength(int localId, int page = -1) const;
    int GetControlInt(int localId, int page = -1) const;
    int IsChecked(int localId, int page = -1) const;

signals:
    // A page control's event: kind 0 left button released, 1 Space released
    // or a user's choice in a reported combo box, 2 left button pressed.
    void pageControlEvent(int windowId, int kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ITabPagesView
    void ShowControl(size_t index, bool show) override;
    int FocusedTab() const override { return currentIndex(); }
    void SelectTab(int page) override { setCurrentIndex(page); }
    void FocusControl(size_t index) override;

    // Places, names, shows and lists a new control.
    void Place(QWidget* control, int localId, int page, unsigned flags, int dx, int dy, int width, int height,
               unsigned style, bool focusable);
    QSize TextSize(const std::string& text) const;
    QWidget* Find(int localId, int page) const;
    // The control's rectangle less the page origin; empty at 0 when missing.
    QRect PageRect(int localId, int page) const;
    void Post(std::function<void()> fn);
    void PostControlEvent(QObject* watched, int kind);
    void ReportToParent(int windowId, int kind);

    CTabPages pages_;
    std::vector<QPointer<QWidget>> controls_;  // children, parallel to the page model's list
    vexo::IUiDispatcher* dispatcher_;
    std::unique_ptr<vexo::IUiDispatcher> ownDispatcher_;
};

}  // namespace zem::qt
