// Recording stand-ins for the list's screen and editor windows, and a window
// tree for the edit-end hook.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zem/ui/list_ctrl_ex.h"

namespace zem::test {

// A window tree: child -> parent.
class FakeHookPlatform : public IMsgHookPlatform {
public:
    // The platform is a single setting shared by all hooks. A second object would replace the
    // first, and destroying either clears it for both, so keep one alive at a time and let it
    // outlive the lists under test.
    FakeHookPlatform() { CMsgHook::SetPlatform(this); }
    ~FakeHookPlatform() override { CMsgHook::SetPlatform(nullptr); }

    void Install() override { ++installs; }
    void Remove() override { ++removes; }
    // A window that is not in the map has no parent, so null ends a walk up the tree.
    HookWindow Parent(HookWindow window) const override {
        auto it = parents.find(window);
        return it == parents.end() ? nullptr : it->second;
    }
    // Only the presence of a key counts. An entry with the value false still reads as dropped
    // down; erase it to close the combo.
    bool IsDroppedDown(HookWindow window) const override { return dropped.count(window) != 0; }

    std::map<HookWindow, HookWindow> parents;
    std::map<HookWindow, bool> dropped;
    int installs = 0;
    int removes = 0;
};

// Keeps what it is given in public fields. Tests set `text` or `pressed` directly to act as the
// user between BeginEdit and EndEdit.
class FakeEditor : public ICellEditor {
public:
    // The object's own address serves as the window handle, which makes it unique among living
    // editors.
    HookWindow Window() const override { return this; }
    void Place(const CellRect& r) override { rect = r; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void SetFocus() override { ++focused; }
    std::string GetText() const override { return text; }
    void SetText(const std::string& t) override { text = t; }
    void ResetContent() override { items.clear(); }
    int AddString(const std::string& s) override {
        items.push_back(s);
        // Returns the index of the new entry, counted from 0.
        return static_cast<int>(items.size()) - 1;
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    std::string GetLBText(int i) const override {
        return i >= 0 && i < GetCount() ? items[static_cast<size_t>(i)] : std::string();
    }
    void SetCurSel(int i) override { selection = i; }
    int GetCurSel() const override { return selection; }
    void SetCaptions(const std::string& on, const std::string& off) override {
        checkedCaption = on;
        uncheckedCaption = off;
    }
    void SetCheckValue(int v) override { check = v; }
    int GetCheckState() const override { return check; }
    void SetButtonCaption(const std::string& c) override { caption = c; }
    void SetPressed(int p) override { pressed = p; }
    int GetPressed() const override { return pressed; }
    void ClearFocusReturn() override { ++focusReturnCleared; }
    void SetAlignment(int a) override { alignment = a; }
    int GetAlignment() const override { return alignment; }

    CellRect rect;
    bool shown = false;
    int focused = 0;
    std::string text;
    std::vector<std::string> items;
    int selection = -1;
    std::string checkedCaption, uncheckedCaption, caption;
    int check = 0;
    int pressed = 0;
    int focusReturnCleared = 0;
    int alignment = LVCFMT_LEFT;
};

// Editors of the factory kinds, each FakeEditor; `created` records the kinds.
inline CListCtrlEx::EditorFactory FakeEditorFactory(std::vector<CellEditorKind>* created = nullptr) {
    // The function keeps a copy of the `created` pointer, so the vector must live as long as
    // editors may be made with it.
    return [created](CellEditorKind kind) -> std::unique_ptr<ICellEditor> {
        if (created) created->push_back(kind);
        return std::make_unique<FakeEditor>();
    };
}

// The cast is not checked: pass only editors that are FakeEditor objects. Null stays null.
inline FakeEditor* Fake(ICellEditor* editor) { return static_cast<FakeEditor*>(editor); }

// Cells of `cellWidth` x 20 pixels in a client area of `clientWidth`.
class FakeListView : public IListView {
public:
    void ItemsReset() override { ++resets; }
    void RowChanged(int row) override { changedRows.push_back(row); }
    void HeaderChanged() override { ++headerChanges; }
    void SelectionChanged() override { ++selectionChanges; }
    int MeasureColumn(int column, bool withHeader) override {
        // A column without an entry measures 0. Both conditions must pick the same map, since an
        // iterator may be compared only with the end of its own container.
        auto it = (withHeader ? headerWidths : contentWidths).find(column);
        return it == (withHeader ? headerWidths : contentWidths).end() ? 0 : it->second;
    }
    bool EnsureRowVisible(int row) override {
        visibleRows.push_back(row);
        return true;
    }
    CellRect SubItemRect(int row, int column) override {
        // Scrolling moves cells to the left: column 9 starts at 450 and, after a scroll of 100,
        // covers 350 to 400. Row 2 covers 40 to 60 from top to bottom.
        const int left = column * cellWidth - scroll;
        return {left, row * 20, left + cellWidth, row * 20 + 20};
    }
    int ClientWidth() override { return clientWidth; }
    // Adds up the distances, so `scroll` is the total offset that SubItemRect subtracts.
    void ScrollHorizontal(int dx) override { scroll += dx; }
    void FocusWindow(HookWindow window) override { focusedWindows.push_back(window); }

    int resets = 0;
    int headerChanges = 0;
    int selectionChanges = 0;
    std::vector<int> changedRows;
    std::map<int, int> contentWidths, headerWidths;
    std::vector<int> visibleRows;
    std::vector<HookWindow> focusedWindows;
    int cellWidth = 50;
    int clientWidth = 400;
    int scroll = 0;
};

}  // namespace zem::test
