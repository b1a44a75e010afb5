/*
 * Shows an object tree in a QTreeWidget and gives tree_ the basic operations it works with,
 * addressing items by TreeItem ids. Two things flow back from the widget: an expansion calls the
 * handler in expanding_, and a click on a box reaches tree_ through OnItemChanged. Changes made by
 * the program run with the widget's signals blocked, so they are not taken for clicks. Check boxes
 * and icons are settled when an item is inserted, so ShowCheckBoxes and UseImageList belong before
 * the filling.
 */
#include "zem/ui/qt/object_tree_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalBlocker>

#include "zem/ui/qt/tree_image_lists.h"

namespace zem::qt {

namespace {

constexpr int kNodeRole = Qt::UserRole;
// The box state the tree last gave the item, to tell a click from other changes.
constexpr int kModelCheckRole = Qt::UserRole + 1;

}  // namespace

CObjectTreeView::CObjectTreeView(QWidget* parent) : QTreeWidget(parent), tree_(*this) {
    setColumnCount(1);
    header()->hide();
    setIconSize(QSize(kSmallTreeImageSize, kSmallTreeImageSize));
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // The handler may be empty, either before SetExpandingHandler or after it was given an
        // empty function.
        if (expanding_) expanding_(IdOf(item));
    });
    connect(this, &QTreeWidget::itemChanged, this, &CObjectTreeView::OnItemChanged);
}

CObjectTreeView::~CObjectTreeView() {
    // The tree detaches its handler; the items must not call into it any more.
    const QSignalBlocker blocker(this);
    clear();
}

void CObjectTreeView::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (!item || column != 0 || !(item->flags() & Qt::ItemIsUserCheckable)) return;
    const bool now = item->checkState(0) == Qt::Checked;
    // Qt sends this signal for text and icon changes too, and then both states are equal. After a
    // click on an empty box the widget says true and the stored state false, so the code goes on.
    if (now == item->data(0, kModelCheckRole).toBool()) return;
    {
        // Storing the state would itself emit itemChanged and enter this method again.
        const QSignalBlocker blocker(this);
        item->setData(0, kModelCheckRole, now);
    }
    tree_.ToggleCheck(IdOf(item), false, now);  // the widget has changed the box already
}

TreeItem CObjectTreeView::Root() const { return IdOf(invisibleRootItem()); }

TreeItem CObjectTreeView::InsertLast(TreeItem parent, const std::string& text, int image, CDataObject* node) {
    QTreeWidgetItem* owner = ItemOf(parent);
    // The parent may be the id from Root(), which makes a top-level item; an id without an item
    // gives 0.
    if (!owner) return 0;
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(text));
    const QList<QIcon>& images = TreeImageList(largeImages_);
    if (image >= 0 && image < images.size()) item->setIcon(0, images[image]);
    // The pointer is kept as a plain number and is not owned: deleting the item leaves the node
    // alone.
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    if (checkBoxes_ && node) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kModelCheckRole, false);
    } else {
        // Qt sets this flag on new items by default. It must be cleared, since OnItemChanged and
        // SetChecked use it to tell which items have a box.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    const QSignalBlocker blocker(this);
    owner->addChild(item);
    return IdOf(item);
}

bool CObjectTreeView::Delete(TreeItem item) {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    // The invisible root belongs to the widget and must not be deleted; DeleteAll empties it
    // instead.
    if (!widgetItem || widgetItem == invisibleRootItem()) return false;
    const QSignalBlocker blocker(this);
    // The destructor takes the item out of its parent and deletes all its children with it, so
    // their ids become invalid too.
    delete widgetItem;
    return true;
}

void CObjectTreeView::DeleteAll() {
    const QSignalBlocker blocker(this);
    clear();
}

TreeItem CObjectTreeView::FirstChild(TreeItem item) const {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    return widgetItem && widgetItem->childCount() > 0 ? IdOf(widgetItem->child(0)) : 0;
}

TreeItem CObjectTreeView::NextSibling(TreeItem item) const {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem) return 0;
    // Qt returns null as the parent of a top-level item, so the invisible root takes its place.
    QTreeWidgetItem* parent = widgetItem->parent() ? widgetItem->parent() : invisibleRootItem();
    const int index = parent->indexOfChild(widgetItem);
    // Of three children, index 1 leads to index 2, and index 2 gives 0 because 3 is not below 3.
    // The root is no child of itself, so its index is -1 and the result is 0 as well.
    return index >= 0 && index + 1 < parent->childCount() ? IdOf(parent->child(index + 1)) : 0;
}

TreeItem CObjectTreeView::Parent(TreeItem item) const {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem || widgetItem == invisibleRootItem()) return 0;
    // Top-level items report the root as parent and the root reports 0, so a walk upwards ends
    // there.
    return widgetItem->parent() ? IdOf(widgetItem->parent()) : Root();
}

std::string CObjectTreeView::Text(TreeItem item) const {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    return widgetItem ? widgetItem->text(0).toStdString() : std::string();
}

CDataObject* CObjectTreeView::Node(TreeItem item) const {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem || widgetItem == invisibleRootItem()) return nullptr;
    return reinterpret_cast<CDataObject*>(widgetItem->data(0, kNodeRole).value<quintptr>());
}

bool CObjectTreeView::IsChecked(TreeItem item) const {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    return widgetItem && widgetItem != invisibleRootItem() && widgetItem->checkState(0) == Qt::Checked;
}

void CObjectTreeView::SetChecked(TreeItem item, bool checked) {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem || widgetItem == invisibleRootItem() || !(widgetItem->flags() & Qt::ItemIsUserCheckable))
        return;
    // The box and the stored state change together under the blocker; otherwise the first change
    // would look like a click.
    const QSignalBlocker blocker(this);
    widgetItem->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    widgetItem->setData(0, kModelCheckRole, checked);
}

void CObjectTreeView::Expand(TreeItem item) {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem || widgetItem == invisibleRootItem()) return;
    if (widgetItem->isExpanded()) {
        if (expanding_) expanding_(item);  // an item opened before its children were added
        return;
    }
    // Qt emits itemExpanded only when a closed item opens, hence the direct call above for one
    // already open.
    expandItem(widgetItem);  // itemExpanded builds the children
}

void CObjectTreeView::Select(TreeItem item) {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem || widgetItem == invisibleRootItem()) return;
    setCurrentItem(widgetItem);
    setFocus();
}

TreeItem CObjectTreeView::Caret() const { return IdOf(currentItem()); }

// Only items inserted later are affected; those already in the tree keep or lack their box.
void CObjectTreeView::ShowCheckBoxes(bool show) { checkBoxes_ = show; }

void CObjectTreeView::UseImageList(bool large) {
    largeImages_ = large;
    CreateTreeImageLists();
    const int size = large ? kLargeTreeImageSize : kSmallTreeImageSize;
    // The new size applies to the whole widget, but items already inserted keep the icon they took
    // from the former list.
    setIconSize(QSize(size, size));
}

void CObjectTreeView::SetWaitCursor(bool wait) {
    // Qt keeps override cursors on a stack, so each call with true needs one with false; after two
    // and one the wait cursor stays.
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CObjectTreeView::SetExpandingHandler(std::function<void(TreeItem)> handler) {
    expanding_ = std::move(handler);
}

}  // namespace zem::qt
