/*
 * Shows a hierarchy of data objects in a tree control and loads it level by level. Init binds the
 * top object and Fill then rebuilds the tree from it, so Init has to come first. An item that may
 * have children gets a placeholder child, which ExpandItem swaps for real items when the control
 * reports an expansion or a check has to reach them. Each real item carries its object's pointer,
 * and checking, searching and selection use it to get from item to object. Most methods catch
 * standard exceptions and return a zero, null or false result.
 */
#include "zem/model/object_tree.h"

#include <exception>

#include "platform/variant.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

bool IsChildListField(const _datainfo* info) {
    return info && (info->role == FieldRoleChildList || info->role == FieldRoleKeyedChildList);
}

// Restores the cursor however the building ends.
class WaitCursor {
public:
    explicit WaitCursor(ITreeItems& items) : items_(items) { items_.SetWaitCursor(true); }
    ~WaitCursor() { items_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    ITreeItems& items_;
};

}  // namespace

CDataObjectTree::CDataObjectTree(ITreeItems& items) : items_(items) {
    items_.SetExpandingHandler([this](TreeItem item) { ExpandItem(item); });
}

// The handler captures this, so it must be removed before the object goes away while the control
// lives on.
CDataObjectTree::~CDataObjectTree() { items_.SetExpandingHandler(nullptr); }

void CDataObjectTree::Init(CDataObject* node, bool checkBoxes, bool largeImages, bool alwaysExpand) {
    bound_ = node;
    checkBoxes_ = checkBoxes;
    alwaysExpand_ = alwaysExpand;
    items_.ShowCheckBoxes(checkBoxes);
    items_.UseImageList(largeImages);
}

// The cached handles are reset together with the items they refer to. With no bound object the
// tree simply stays empty.
void CDataObjectTree::Fill() {
    try {
        items_.DeleteAll();
        top_ = 0;
        selectedItem_ = 0;
        selectedObject_ = nullptr;
        if (!bound_) return;
        bound_->ClearChecks();
        top_ = InsertObjectItem(items_.Root(), bound_, true, true);
    } catch (const std::exception&) {
    }
}

TreeItem CDataObjectTree::InsertObjectItem(TreeItem parent, CDataObject* node, bool expand, bool children) {
    if (!node) return 0;
    try {
        CDataRecord* record = node->GetRecord();
        // A record whose flag is zero adds no item and yields the parent handle, not 0, so 0 still
        // means that nothing could be inserted.
        if (!RecordInt(record, "$$TreeNode")) return parent;
        const int image = RecordInt(record, node->IsList() ? "$$Icon" : "$$ChildIcon");
        const TreeItem item = items_.InsertLast(parent, node->GetDisplayName(false, false), image, node);
        if (!item) return 0;
        if (node->IsList()) {
            // An empty list gets no placeholder.
            if (static_cast<DBChildren*>(node)->GetCount() > 0) AddPlaceholder(item, expand && children);
        } else {
            for (int i = 1; i <= record->GetFieldCount(); ++i) {
                if (!IsChildListField(record->GetFieldInfo(i))) continue;
                DBChildren* list = AsList(record->GetObjectAt(i));  // the created list or the prototype
                if (!list || !RecordInt(list->GetRecord(), "$$TreeNode")) continue;
                // With children set, the placeholder is added without looking at the row count;
                // otherwise the count must be above zero.
                if (children)
                    AddPlaceholder(item, expand);
                else if (node->GetChildCountFieldByIndex(i) > 0)
                    AddPlaceholder(item, false);
                // One placeholder stands for all child lists of the object, because ExpandItem
                // goes through every field itself.
                break;
            }
        }
        if (alwaysExpand_ || (expand && children)) items_.Expand(parent);
        return item;
    } catch (const std::exception&) {
        return 0;
    }
}

void CDataObjectTree::AddPlaceholder(TreeItem item, bool expand) {
    try {
        items_.InsertLast(item, kPlaceholderText, -1, nullptr);
        if (alwaysExpand_ || expand) items_.Expand(item);
    } catch (const std::exception&) {
    }
}

// The text alone is not enough: a real object could have the same display name, but its item has a
// node and the placeholder has none.
bool CDataObjectTree::HasPlaceholder(TreeItem item) {
    try {
        const TreeItem first = item ? items_.FirstChild(item) : 0;
        return first && !items_.Node(first) && items_.Text(first) == kPlaceholderText;
    } catch (const std::exception&) {
        return false;
    }
}

bool CDataObjectTree::ExpandItem(TreeItem item) {
    try {
        // Once the placeholder is gone this returns false, so expanding an item again cannot
        // insert its children twice.
        if (!item || !HasPlaceholder(item)) return false;
        WaitCursor wait(items_);
        items_.Delete(items_.FirstChild(item));
        CDataObject* node = items_.Node(item);
        if (!node) return true;
        if (node->IsList()) {
            auto* list = static_cast<DBChildren*>(node);
            // Passing false twice keeps loading to one level: each new item with rows gets its own
            // collapsed placeholder, unless alwaysExpand_ is set.
            for (int i = 1; i <= list->GetCount(); ++i)
                InsertObjectItem(item, list->GetItem(i), false, false);
            return true;
        }
        CDataRecord* record = node->GetRecord();
        for (int i = 1; i <= record->GetFieldCount(); ++i) {
            if (!IsChildListField(record->GetFieldInfo(i))) continue;
            if (node->GetChildRowCount(i) < 1) continue;
            InsertObjectItem(item, node->GetChildList(i, 0, false, false), false, false);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CDataObjectTree::ToggleCheck(TreeItem item, bool setOwnBox, std::optional<bool> newState) {
    try {
        const bool state = newState ? *newState : !items_.IsChecked(item);
        SetCheckRecursive(item, item, state, setOwnBox);
    } catch (const std::exception&) {
    }
}

void CDataObjectTree::SetNodeChecked(CDataObject* node, bool state) {
    CDataRecord* record = node->GetRecord();
    // A record without this field is left alone, though the item's box can still change.
    if (record->HasField("$$Checked"))
        record->SetValue("$$Checked", vexo::Variant(int32_t{state ? 1 : 0}), true);
}

// Applies the state to the item, then to its descendants. The origin is passed down unchanged so
// that its own box is touched only when setOwnBox is true, while its record is updated either way.
void CDataObjectTree::SetCheckRecursive(TreeItem item, TreeItem origin, bool state, bool setOwnBox) {
    try {
        if (!item || item == items_.Root()) return;
        CDataObject* node = items_.Node(item);
        if (!node) return;
        SetNodeChecked(node, state);
        if (item != origin || setOwnBox) items_.SetChecked(item, state);
        if (state) {
            // Checking an item also checks its ancestors, but unchecking leaves them as they are.
            // For A > B > C, all unchecked, checking C sets B and then A; checking another child
            // of B afterwards stops at B at once. The origin test ends the climb from descendants,
            // which would otherwise set the origin's box despite setOwnBox being false.
            for (TreeItem up = items_.Parent(item); up && up != items_.Root(); up = items_.Parent(up)) {
                if (up == origin || items_.IsChecked(up)) break;
                items_.SetChecked(up, true);
                if (CDataObject* above = items_.Node(up)) SetNodeChecked(above, true);
            }
        }
        // Children not loaded yet must be created first, or the state would never reach their
        // records.
        if (HasPlaceholder(item)) ExpandItem(item);
        for (TreeItem child = items_.FirstChild(item); child; child = items_.NextSibling(child)) {
            // A child already in the wanted state is skipped along with its whole subtree.
            if (items_.IsChecked(child) != state) SetCheckRecursive(child, origin, state, false);
        }
    } catch (const std::exception&) {
    }
}

// Clears only the boxes of loaded items; the records keep their checked values and no placeholder
// is expanded. The control's root stands for the top item.
void CDataObjectTree::ClearCheckMarks(TreeItem item) {
    try {
        if (item == items_.Root()) item = top_;
        if (!item) return;
        items_.SetChecked(item, false);
        for (TreeItem child = items_.FirstChild(item); child; child = items_.NextSibling(child))
            ClearCheckMarks(child);
    } catch (const std::exception&) {
    }
}

TreeItem CDataObjectTree::GetSelectedItem() {
    selectedItem_ = items_.Caret();
    return selectedItem_;
}

CDataObject* CDataObjectTree::GetSelectedObject() {
    try {
        const TreeItem item = GetSelectedItem();
        selectedObject_ = item ? items_.Node(item) : nullptr;
        return selectedObject_;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Depth-first search over loaded items only, so an object under an unexpanded placeholder is not
// found. A zero start means the top item. Exceptions pass through to SelectObject and
// FindObjectItem, which turn them into false or 0.
TreeItem CDataObjectTree::Search(CDataObject* node, TreeItem start) {
    if (!start) start = top_;
    if (!start || !node) return 0;
    if (items_.Node(start) == node) return start;
    for (TreeItem child = items_.FirstChild(start); child; child = items_.NextSibling(child)) {
        CDataObject* childNode = items_.Node(child);
        if (!childNode) continue;
        if (childNode == node) return child;
        if (const TreeItem found = Search(node, child)) return found;
    }
    return 0;
}

bool CDataObjectTree::SelectObject(CDataObject* node, TreeItem start) {
    try {
        const TreeItem item = Search(node, start);
        if (!item) return false;
        items_.Select(item);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TreeItem CDataObjectTree::FindObjectItem(CDataObject* node, TreeItem start) {
    try {
        return Search(node, start);
    } catch (const std::exception&) {
        return 0;
    }
}

CDataObject* CDataObjectTree::GetItemObject(TreeItem item) {
    try {
        if (!item) item = top_;
        return item ? items_.Node(item) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool CDataObjectTree::DeleteItem(TreeItem item) {
    if (!item) return false;
    try {
        // Cached handles are dropped before the deletion so that they cannot outlive their item.
        if (item == top_) top_ = 0;
        if (item == selectedItem_) selectedItem_ = 0;
        return items_.Delete(item);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zem
