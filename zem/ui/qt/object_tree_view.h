// The tree widget of the data object tree: the items of CDataObjectTree as
// tree widget items, the check boxes and opened items of the user handed to
// the tree's rules.
#pragma once

#include <QTreeWidget>
#include <functional>

#include "zem/model/object_tree.h"

namespace zem::qt {

class CObjectTreeView : public QTreeWidget, public ITreeItems {
public:
    explicit CObjectTreeView(QWidget* parent = nullptr);
    ~CObjectTreeView() override;

    CDataObjectTree& Tree() { return tree_; }
    static QTreeWidgetItem* ItemOf(TreeItem item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
    static TreeItem IdOf(const QTreeWidgetItem* item) { return reinterpret_cast<TreeItem>(item); }
    // The image list the items take their icons from.
    bool UsesLargeImages() const { return largeImages_; }

    // ITreeItems
    TreeItem Root() const override;
    TreeItem InsertLast(TreeItem parent, const std::string& text, int image, CDataObject* node) override;
    bool Delete(TreeItem item) override;
    void DeleteAll() override;
    TreeItem FirstChild(TreeItem item) const override;
    TreeItem NextSibling(TreeItem item) const override;
    TreeItem Parent(TreeItem item) const override;
    std::string Text(TreeItem item) const override;
    CDataObject* Node(TreeItem item) const override;
    bool IsChecked(TreeItem item) const override;
    void SetChecked(TreeItem item, bool checked) override;
    void Expand(TreeItem item) override;
    void Select(TreeItem item) override;
    TreeItem Caret() const override;
    void ShowCheckBoxes(bool show) override;
    void UseImageList(bool large) override;
    void SetWaitCursor(bool wait) override;
    void SetExpandingHandler(std::function<void(TreeItem)> handler) override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);

    std::function<void(TreeItem)> expanding_;
    bool checkBoxes_ = false;
    bool largeImages_ = false;
    CDataObjectTree tree_;
};

}  // namespace zem::qt
