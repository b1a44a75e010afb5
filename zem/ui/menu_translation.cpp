/*
 * Replaces the texts of windows and menus with language texts looked up by id, leaving the present
 * text wherever the lookup comes back empty. Menus can be handled in two ways: a direct recursive
 * pass, or a collected list of entries whose texts use substitutions, which can later be replayed
 * alone. The replay finds its targets by position, so the list fits only a menu whose layout is
 * the same as when it was collected.
 */
#include "zem/ui/menu_translation.h"

#include "zem/ui/language_store.h"

namespace zem {

void CLanguageStore::TranslateWindow(ITranslatableWindow* window, int id) {
    if (!window) return;
    const std::string caption = GetText(id);
    if (!caption.empty()) window->SetCaption(caption);
    TranslateChildren(window);
}

void CLanguageStore::TranslateChildren(ITranslatableWindow* window) {
    if (!window) return;
    const int count = window->GetChildCount();
    for (int i = 0; i < count; ++i) {
        const int id = window->GetChildId(i);
        if (id <= 0) continue;
        if (window->GetChildText(i).empty()) continue;  // edit fields, lists, empty statics
        const std::string text = GetText(id);
        if (!text.empty()) window->SetChildText(i, text);
    }
}

// The result covers only commands directly in this menu; texts set deeper down are not reported
// upward. A popup holding nothing but further popups therefore keeps its own title, though their
// contents are still translated.
bool CLanguageStore::TranslateMenu(IMenuModel* menu, int base) {
    if (!menu) return false;
    int n = 1;
    bool changed = false;
    const int count = menu->GetItemCount();
    for (int p = 0; p < count; ++p) {
        const int id = menu->GetItemId(p);
        if (id > 0) {
            const std::string text = GetText(id);
            if (!text.empty()) {
                menu->SetItemText(p, text);
                changed = true;
            }
        }
        if (std::unique_ptr<IMenuModel> sub = menu->GetSubMenu(p)) {
            // A popup counts only when a command directly inside it got a text.
            if (TranslateMenu(sub.get(), (base + n) * 10)) {
                const std::string title = GetText(kPopupTextBase + base + n);
                if (!title.empty()) menu->SetItemText(p, title);
                ++n;
            }
        }
    }
    return changed;
}

// Only the outermost call has base 0 and so clears the list; nested bases are at least 10. For the
// second popup of the main menu, n is 2: its title id is 34002 and its contents use base 20, so
// the third popup in there has title id 34023.
void CLanguageStore::CollectMenuEntries(IMenuModel* menu, CMenuTextEntryList& list,
                                        const COneBasedArray<int>* path, int base) {
    if (base == 0) list.RemoveAll();
    if (!menu) return;
    const COneBasedArray<int> given = path ? *path : COneBasedArray<int>();
    // One extra slot is added to the path and overwritten for each popup, while entries of this
    // level store the unextended path.
    COneBasedArray<int> level = given;
    level.Add(0);
    const int last = level.GetCount();
    int n = 0;
    const int count = menu->GetItemCount();
    for (int p = 0; p < count; ++p) {
        const int id = menu->GetItemId(p);
        if (id > 0 && HasSubstitution(id)) list.Add(CMenuTextEntry{given, p, id, id});
        if (std::unique_ptr<IMenuModel> sub = menu->GetSubMenu(p)) {
            level.SetAt(static_cast<unsigned>(last), p);
            ++n;  // every popup counts here
            CollectMenuEntries(sub.get(), list, &level, (base + n) * 10);
            const int titleId = kPopupTextBase + base + n;
            if (HasSubstitution(titleId)) list.Add(CMenuTextEntry{given, p, 0, titleId});
        }
    }
}

void CLanguageStore::RetranslateMenuEntries(IMenuModel* mainMenu, const CMenuTextEntryList& list) {
    if (!mainMenu) return;
    for (int i = 1; i <= list.GetCount(); ++i) {
        const CMenuTextEntry& entry = list.GetAt(i);
        const std::string text = GetText(entry.textId);
        if (text.empty()) continue;
        IMenuModel* menu = mainMenu;
        std::unique_ptr<IMenuModel> held;
        for (int k = 1; k <= entry.path.GetCount() && menu; ++k) {
            // The old submenu is released only after the call on it has returned its child, so the
            // raw pointer stays valid while it is used. A position that no longer yields a submenu
            // ends the walk and skips the entry.
            held = menu->GetSubMenu(entry.path.GetAt(k));
            menu = held.get();
        }
        if (menu) menu->SetItemText(entry.position, text);
    }
}

}  // namespace zem
