// The in-place editors of the extended list: the edit box (1876), the two
// combo boxes (1875 drop-down, 1872 drop-list), and the button (dialog 239)
// and check-text (dialog 238) editors; beside them the two radio-button
// editors of the same family (dialogs 235 and 236), which no list creates.
// The dialogs are plain child widgets with fixed, untranslated texts.
// Return and Escape stay in the editors (the edit-end hook acts on them), so
// they never reach the dialog; a Tab without Ctrl goes on to the list.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

#include "zem/ui/list_ctrl_ex.h"

namespace zem::qt {

constexpr int kButtonId = 1871;
constexpr int kCheckBoxId = 1873;
constexpr int kCheckTimerId = 1;
constexpr int kColorDialogId = 235;
constexpr int kParameterDialogId = 236;
constexpr int kFirstRadioId = 1874;
constexpr int kSecondRadioId = 1877;
constexpr int kThirdRadioId = 1878;

// The ICellEditor operations every editor widget shares.
class CellEditorBase : public ICellEditor {
public:
    explicit CellEditorBase(QWidget* widget) : widget_(widget) {}
    HookWindow Window() const override;
    void Place(const CellRect& rect) override;
    void Show() override;
    void Hide() override;
    void SetFocus() override;

private:
    QWidget* widget_;
};

class CCellEdit final : public QLineEdit, public CellEditorBase {
public:
    explicit CCellEdit(QWidget* parent);
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetAlignment(int format) override;
    int GetAlignment() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CCellCombo final : public QComboBox, public CellEditorBase {
public:
    // `onPick` runs when the user picks an entry.
    CCellCombo(QWidget* parent, bool editable, int id, std::function<void()> onPick);
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void ResetContent() override { clear(); }
    int AddString(const std::string& text) override;
    int GetCount() const override { return count(); }
    std::string GetLBText(int index) const override;
    void SetCurSel(int index) override { setCurrentIndex(index); }
    int GetCurSel() const override { return currentIndex(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Dialog 239: one push button that fills the dialog.
class CDlgButton final : public QWidget, public CellEditorBase {
public:
    explicit CDlgButton(QWidget* parent = nullptr);

    QPushButton* Button() const { return button_; }
    void SetFocusReturnWindow(QWidget* window) { focusReturn_ = window; }
    QWidget* GetFocusReturnWindow() const { return focusReturn_; }

    // ICellEditor
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetButtonCaption(const std::string& caption) override;
    void SetPressed(int pressed) override { pressed_ = pressed; }
    int GetPressed() const override { return pressed_; }
    void ClearFocusReturn() override { focusReturn_ = nullptr; }
    // Placed while hidden, the button fills the new size at once.
    void Place(const CellRect& rect) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnClicked();
    void FillClientArea();

    bool ready_ = false;
    QPointer<QWidget> focusReturn_;
    QPushButton* button_;
    int pressed_ = 0;
};

// Dialog 238: a check box whose text follows its state.
class CDlgCheckText final : public QWidget, public CellEditorBase {
public:
    explicit CDlgCheckText(QWidget* parent = nullptr);

    QCheckBox* CheckBox() const { return check_; }
    QTimer* Timer() { return &timer_; }
    void SetFocusReturnWindow(QWidget* window) { focusReturn_ = window; }
    // The check box is enabled again when timer 1 runs out.
    void OnTimer(int id);

    // ICellEditor
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetCaptions(const std::string& checked, const std::string& unchecked) override;
    // Shows the state and disables the box for 10 ms, so that a click that
    // opened the edit does not toggle it.
    void SetCheckValue(int value) override;
    int GetCheckState() const override { return state_; }
    void ClearFocusReturn() override { focusReturn_ = nullptr; }
    void Place(const CellRect& rect) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillClientArea();
    void ShowCaption();
    void OnClicked();

    bool ready_ = false;
    QPointer<QWidget> focusReturn_;
    QCheckBox* check_;
    int state_ = 0;
    QString checked_;
    QString unchecked_;
    QTimer timer_;
};

// A row of auto radio buttons, one group from the first, whose choice is the
// radio index: 0 the first button, 1 the second, 2 the third, -1 none.
class CRadioCellDialog : public QWidget {
public:
    int RadioIndex() const { return radio_; }
    void SetRadioIndex(int index) { radio_ = index; }
    // true: the index takes the buttons' state; false: the buttons show it.
    void UpdateData(bool save);
    QRadioButton* Radio(int index) const;
    int RadioCount() const { return int(radios_.size()); }

protected:
    struct RadioSpec {
        int id;
        const char* text;
        QRect units;  // dialog units
    };
    // The dialog of the id and size (dialog units) with its buttons; the
    // index starts at 0, then takes the buttons' state (none is checked).
    CRadioCellDialog(QWidget* parent, int dialogId, QSize units, std::initializer_list<RadioSpec> radios,
                     bool returnToList);
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<QRadioButton*> radios_;
    int radio_ = 0;
    bool returnToList_;
};

// Dialog 235: "NOK", "OK", "NA".
class CDlgColor final : public CRadioCellDialog {
public:
    explicit CDlgColor(QWidget* parent = nullptr);
};

// Dialog 236: "No", "Yes"; a Return without Ctrl goes on to the list as well.
class CDlgParameter final : public CRadioCellDialog {
public:
    explicit CDlgParameter(QWidget* parent = nullptr);
};

}  // namespace zem::qt
