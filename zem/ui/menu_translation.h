// Window and menu models that the language store translates by id. The Qt
// views implement them over widget trees and menus; tests use plain fakes.
//
// Text ids: a window's caption is the text of its own id, a control's that of
// its control id, a menu command's that of its command id, and the title of
// popup n (1-based among the popups of its menu) that of 34000 + base + n,
// where base is 0 for the main menu and (base + n) * 10 for the submenu of
// popup n of a menu with that base.
#pragma once

#include <memory>
#include <string>

#include "zem/base/one_based_array.h"

namespace zem {

constexpr int kPopupTextBase = 34000;

// A window with its direct child controls, in window order.
class ITranslatableWindow {
public:
    virtual ~ITranslatableWindow() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual int GetChildCount() const = 0;
    // Control id of child i (0-based); 0 or less for a control without id.
    virtual int GetChildId(int i) const = 0;
    virtual std::string GetChildText(int i) const = 0;
    virtual void SetChildText(int i, const std::string& text) = 0;
};

// One menu level (the menu bar or a popup).
class IMenuModel {
public:
    static constexpr int kSeparator = 0;
    static constexpr int kPopup = -1;

    virtual ~IMenuModel() = default;
    virtual int GetItemCount() const = 0;
    // Command id of the item; kSeparator for separators, kPopup for popups.
    virtual int GetItemId(int position) const = 0;
    // The submenu of a popup item; null for other items and out of range.
    virtual std::unique_ptr<IMenuModel> GetSubMenu(int position) = 0;
    // Sets the text by position; a popup keeps its submenu, a command its id.
    // Nothing out of range.
    virtual void SetItemText(int position, const std::string& text) = 0;
    // Appends a popup with the text at the end (its id on the popup item) and
    // returns its submenu; null when the menu takes none.
    virtual std::unique_ptr<IMenuModel> AppendPopup(int id, const std::string& text) {
        (void)id;
        (void)text;
        return nullptr;
    }
    // Appends a command item at the end; false when the menu takes none.
    virtual bool AppendItem(int commandId, const std::string& text) {
        (void)commandId;
        (void)text;
        return false;
    }
};

// A menu entry whose text uses placeholders.
struct CMenuTextEntry {
    COneBasedArray<int> path;  // popup positions from the main menu down; empty for the main menu
    int position = 0;          // 0-based position in that menu
    int commandId = 0;         // 0 for a popup title
    int textId = 0;            // the command id, or the popup number
};

}  // namespace zem
