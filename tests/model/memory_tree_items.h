// Tree view items in memory, standing for the tree widget in the tests of the
// data object tree: expanding an item first tells the expanding handler, as a
// tree view notifies its owner.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zem/model/object_tree.h"

namespace zem::test {

// Keeps a tree of heap-allocated items below a root held in the object itself and hands out their
// addresses as ids, with 0 for no item. Calls that read or change an item first pass the id
// through At, which searches the tree for that address, so an unknown id gives 0, false or an
// empty result. Expand runs the handler before it marks the item expanded, so the owner can fill
// in the children during the call. View settings, the wait cursor balance and the box changes are
// just recorded in public fields for a test to read.
class MemoryTreeItems : public ITreeItems {
public:
    struct Item {
        Item* parent = nullptr;
        // Owned through pointers because an id is an item's address: growing the vector must not
        // move the items.
        std::vector<std::unique_ptr<Item>> children;
        std::string text;
        int image = -1;
        CDataObject* node = nullptr;
        bool checked = false;
        bool expanded = false;
    };

    TreeItem Root() const override { return Id(&root_); }
    TreeItem InsertLast(TreeItem parent, const std::string& text, int image, CDataObject* node) override {
        Item* p = At(parent);
        // An id of 0 does not stand for the root here; a top item needs Root() as its parent.
        if (!p) return 0;
        auto item = std::make_unique<Item>();
        item->parent = p;
        item->text = text;
        item->image = image;
        item->node = node;
        p->children.push_back(std::move(item));
        return Id(p->children.back().get());
    }
    bool Delete(TreeItem id) override {
        Item* item = At(id);
        // The root is a member and sits in no child list, so it cannot be erased.
        if (!item || item == &root_) return false;
        // Has to come before the erase, since the walk up from the caret reads items that the
        // erase frees. A caret on any descendant is reset as well.
        if (IsWithin(At(caret_), item)) caret_ = 0;
        auto& siblings = item->parent->children;
        siblings.erase(
            std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == item; }));
        return true;
    }
    void DeleteAll() override {
        root_.children.clear();
        caret_ = 0;
    }
    TreeItem FirstChild(TreeItem id) const override {
        const Item* item = At(id);
        return item && !item->children.empty() ? Id(item->children.front().get()) : 0;
    }
    TreeItem NextSibling(TreeItem id) const override {
        const Item* item = At(id);
        if (!item || !item->parent) return 0;
        const auto& siblings = item->parent->children;
        // Stops one short of the end so that k + 1 stays valid; the last sibling falls through to
        // 0.
        for (size_t k = 0; k + 1 < siblings.size(); ++k)
            if (siblings[k].get() == item) return Id(siblings[k + 1].get());
        return 0;
    }
    TreeItem Parent(TreeItem id) const override {
        const Item* item = At(id);
        return item && item->parent ? Id(item->parent) : 0;
    }
    std::string Text(TreeItem id) const override { return At(id) ? At(id)->text : std::string(); }
    CDataObject* Node(TreeItem id) const override { return At(id) ? At(id)->node : nullptr; }
    bool IsChecked(TreeItem id) const override { return At(id) && At(id)->checked; }
    void SetChecked(TreeItem id, bool checked) override {
        if (Item* item = At(id)) {
            item->checked = checked;
            // Counts calls, not differences: setting true twice gives 2.
            ++boxChanges[id];
        }
    }
    void Expand(TreeItem id) override {
        Item* item = At(id);
        // An expanded item does not notify again, and the root does not notify at all.
        if (!item || item == &root_ || item->expanded) return;
        if (handler_) handler_(id);
        // Looked up again because the handler may have deleted the item.
        if ((item = At(id))) item->expanded = true;
    }
    void Select(TreeItem id) override { caret_ = id; }
    TreeItem Caret() const override { return caret_; }
    void ShowCheckBoxes(bool show) override { checkBoxes = show; }
    void UseImageList(bool large) override { largeImages = large; }
    // A balance: matched true and false calls bring it back to 0.
    void SetWaitCursor(bool wait) override { waitCursor += wait ? 1 : -1; }
    void SetExpandingHandler(std::function<void(TreeItem)> handler) override {
        handler_ = std::move(handler);
    }

    const Item* At(TreeItem id) const {
        // Compares addresses and does not read through the id until it is found in the tree.
        return Contains(&root_, reinterpret_cast<const Item*>(id)) ? reinterpret_cast<const Item*>(id)
                                                                   : nullptr;
    }
    Item* At(TreeItem id) { return const_cast<Item*>(static_cast<const MemoryTreeItems*>(this)->At(id)); }

    // The child of the item with that text, 0 when there is none.
    TreeItem Child(TreeItem id, const std::string& text) const {
        // Direct children only; among equal texts the first inserted wins.
        for (TreeItem c = FirstChild(id); c; c = NextSibling(c))
            if (Text(c) == text) return c;
        return 0;
    }
    size_t ChildCount(TreeItem id) const { return At(id) ? At(id)->children.size() : 0; }
    // Every item text below the item, depth first.
    void Texts(TreeItem id, std::vector<std::string>* out) const {
        for (TreeItem c = FirstChild(id); c; c = NextSibling(c)) {
            out->push_back(Text(c));
            Texts(c, out);
        }
    }

    bool checkBoxes = false;
    bool largeImages = false;
    int waitCursor = 0;
    // Entries outlive their items, so a test clears the map before it counts.
    std::map<TreeItem, int> boxChanges;

private:
    static TreeItem Id(const Item* item) { return reinterpret_cast<TreeItem>(item); }
    static bool Contains(const Item* within, const Item* item) {
        if (within == item) return true;
        for (const auto& c : within->children)
            if (Contains(c.get(), item)) return true;
        return false;
    }
    static bool IsWithin(const Item* item, const Item* ancestor) {
        for (; item; item = item->parent)
            if (item == ancestor) return true;
        return false;
    }

    Item root_;
    TreeItem caret_ = 0;
    std::function<void(TreeItem)> handler_;
};

}  // namespace zem::test
