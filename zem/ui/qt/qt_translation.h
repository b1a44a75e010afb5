// The language store's window and menu models over Qt widgets, actions and
// combo boxes, by the control id property.
//
// Direct child controls of a window: the widgets below it that carry a
// control id, reached through plain containers (group boxes, frames, layout
// widgets) but not through an embedded dialog or a separate window, whose
// controls belong to that dialog. Order: depth first in child order.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "zem/ui/language_store.h"
#include "zem/ui/menu_translation.h"

class QComboBox;

namespace zem::qt {

class QtWindowModel final : public ITranslatableWindow {
public:
    explicit QtWindowModel(QWidget* window);
    void SetCaption(const std::string& text) override;
    int GetChildCount() const override { return static_cast<int>(children_.size()); }
    int GetChildId(int i) const override;
    std::string GetChildText(int i) const override;
    void SetChildText(int i, const std::string& text) override;

    // Text of a button, label, group box or line edit; "" for other widgets.
    static std::string WidgetText(const QWidget* widget);
    static void SetWidgetText(QWidget* widget, const std::string& text);

private:
    QWidget* Child(int i) const;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> children_;
};

// A menu bar or a menu: its actions are the items (separators report 0,
// actions with a submenu -1, commands their control id).
class QtMenuModel final : public IMenuModel {
public:
    explicit QtMenuModel(QWidget* menuBarOrMenu);
    int GetItemCount() const override;
    int GetItemId(int position) const override;
    std::unique_ptr<IMenuModel> GetSubMenu(int position) override;
    void SetItemText(int position, const std::string& text) override;
    std::unique_ptr<IMenuModel> AppendPopup(int id, const std::string& text) override;
    bool AppendItem(int commandId, const std::string& text) override;

private:
    QPointer<QWidget> menu_;
};

class QtLanguageCombo final : public ILanguageCombo {
public:
    explicit QtLanguageCombo(QComboBox* combo) : combo_(combo) {}
    void AddString(const std::string& text) override;
    void SetCurSel(int index) override;

private:
    QComboBox* combo_;
};

// Convenience calls on the program-wide store (or the one given).
void TranslateWindow(QWidget* window, int id, CLanguageStore& store = g_languageStore);
void TranslateChildren(QWidget* window, CLanguageStore& store = g_languageStore);
bool TranslateMenu(QWidget* menuBarOrMenu, int base = 0, CLanguageStore& store = g_languageStore);
void CollectMenuEntries(QWidget* mainMenu, CMenuTextEntryList& list, CLanguageStore& store = g_languageStore);
void RetranslateMenuEntries(QWidget* mainMenu, const CMenuTextEntryList& list,
                            CLanguageStore& store = g_languageStore);

}  // namespace zem::qt
