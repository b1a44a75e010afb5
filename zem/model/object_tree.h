// The data object tree control: lists and rows of the data object tree shown
// as items of a tree view, built lazily as the user opens them, with images
// and labels from the nodes and optional check boxes mirrored into each
// node's "$$Checked". The view itself is reached through ITreeItems, so the
// rules run without a screen; the Qt view adapts a tree widget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zem {

class CDataObject;

// An item of a tree view; 0 is none.
using TreeItem = uintptr_t;

// What the tree control needs of a tree view.
class ITreeItems {
public:
    virtual ~ITreeItems() = default;
    // The invisible parent of the top-level items.
    virtual TreeItem Root() const = 0;
    // A new last child of the parent (Root() for a top-level item).
    virtual TreeItem InsertLast(TreeItem parent, const std::string& text, int image, CDataObject* node) = 0;
    // Deletes the item with its children; false for 0 or an unknown item.
    virtual bool Delete(TreeItem item) = 0;
    virtual void DeleteAll() = 0;
    virtual TreeItem FirstChild(TreeItem item) const = 0;
    virtual TreeItem NextSibling(TreeItem item) const = 0;
    // Root() for a top-level item, 0 for Root() itself.
    virtual TreeItem Parent(TreeItem item) const = 0;
    virtual std::string Text(TreeItem item) const = 0;
    virtual CDataObject* Node(TreeItem item) const = 0;
    virtual bool IsChecked(TreeItem item) const = 0;
    virtual void SetChecked(TreeItem item, bool checked) = 0;
    // Opens the item. Before it opens, the expanding handler is told, as a
    // tree view notifies its owner; Root() is never opened.
    virtual void Expand(TreeItem item) = 0;
    // Caret, selected and focused.
    virtual void Select(TreeItem item) = 0;
    virtual TreeItem Caret() const = 0;
    virtual void ShowCheckBoxes(bool show) = 0;
    // The 21 x 21 image list when large, else the 16 x 16 one.
    virtual void UseImageList(bool large) = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    virtual void SetExpandingHandler(std::function<void(TreeItem)> handler) = 0;
};

class CDataObjectTree {
public:
    // The text of the placeholder item that stands for children not built yet.
    static constexpr const char* kPlaceholderText = "$TempNode$";

    // Binds to the view and receives its item-expanding notifications.
    explicit CDataObjectTree(ITreeItems& items);
    virtual ~CDataObjectTree();
    CDataObjectTree(const CDataObjectTree&) = delete;
    CDataObjectTree& operator=(const CDataObjectTree&) = delete;

    void Init(CDataObject* node, bool checkBoxes, bool largeImages, bool alwaysExpand);
    // Deletes every item, clears the checks of the bound subtree and inserts the bound node.
    void Fill();
    // The new item; the parent when the node is not shown; 0 for none or on an error.
    TreeItem InsertObjectItem(TreeItem parent, CDataObject* node, bool expand, bool children);
    void AddPlaceholder(TreeItem item, bool expand);
    bool HasPlaceholder(TreeItem item);
    // Builds the children of an item that holds the placeholder; false otherwise.
    bool ExpandItem(TreeItem item);
    // A click on the item's check box. A view that changed the box before it
    // reports the click hands over the box's new state; without one the state
    // flips the box's current one.
    void ToggleCheck(TreeItem item, bool setOwnBox, std::optional<bool> newState = std::nullopt);
    void SetCheckRecursive(TreeItem item, TreeItem origin, bool state, bool setOwnBox);
    // Clears the boxes of the item (the top item for Root()) and below; the nodes keep "$$Checked".
    void ClearCheckMarks(TreeItem item);
    virtual TreeItem GetSelectedItem();
    CDataObject* GetSelectedObject();
    // Searches the items that exist (placeholders are not opened) from the
    // start item (0: the top item) and selects the node's item.
    bool SelectObject(CDataObject* node, TreeItem start);
    TreeItem FindObjectItem(CDataObject* node, TreeItem start);
    // The node of the item, of the top item for 0.
    CDataObject* GetItemObject(TreeItem item);
    bool DeleteItem(TreeItem item);

    TreeItem GetTopItem() const { return top_; }
    CDataObject* GetBoundObject() const { return bound_; }
    bool HasCheckBoxes() const { return checkBoxes_; }

private:
    void SetNodeChecked(CDataObject* node, bool state);
    TreeItem Search(CDataObject* node, TreeItem start);

    ITreeItems& items_;
    CDataObject* bound_ = nullptr;
    TreeItem top_ = 0;
    TreeItem selectedItem_ = 0;
    CDataObject* selectedObject_ = nullptr;
    bool checkBoxes_ = false;
    bool alwaysExpand_ = false;
};

}  // namespace zem
