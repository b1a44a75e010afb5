/*
 * Builds the tree icons once per size and shares them among callers. Lists are made on first
 * demand, by CreateTreeImageLists or TreeImageList, and stay until the application object is
 * destroyed. The first creation also registers the routine that frees them.
 */
#include "zem/ui/qt/tree_image_lists.h"

#include <QCoreApplication>
#include <QPixmap>
#include <memory>

#include "platform/resources.h"

namespace zem::qt {

namespace {

// Icon resources in image order.
constexpr int kTreeIcons[] = {300, 304, 303, 305, 302, 306, 307};

// Returns the owning pointer by reference so that callers can fill or reset it; null means not
// built yet.
std::unique_ptr<QList<QIcon>>& List(bool large) {
    static std::unique_ptr<QList<QIcon>> small;
    static std::unique_ptr<QList<QIcon>> big;
    return large ? big : small;
}

std::unique_ptr<QList<QIcon>> BuildTreeImageList(int size) {
    auto list = std::make_unique<QList<QIcon>>();
    list->reserve(7);
    for (int id : kTreeIcons) {
        const auto bytes = vexo::FindResource("ICON", id);
        QPixmap pixmap;
        if (!bytes.empty()) pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()), "PNG");
        if (pixmap.isNull()) {
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        } else {
            pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        list->append(QIcon(pixmap));
    }
    return list;
}

// Pixmaps go before the application object does.
void ReleaseTreeImageLists() {
    List(false).reset();
    List(true).reset();
}

}  // namespace

int CreateTreeImageLists() {
    // A static initialiser runs once, so repeated calls do not register the routine again.
    static const bool releaseRegistered = [] {
        qAddPostRoutine(ReleaseTreeImageLists);
        return true;
    }();
    (void)releaseRegistered;
    int made = 0;
    for (bool large : {false, true}) {
        if (List(large)) continue;
        List(large) = BuildTreeImageList(large ? kLargeTreeImageSize : kSmallTreeImageSize);
        ++made;
    }
    return made;
}

const QList<QIcon>& TreeImageList(bool large) {
    // The returned reference is valid until ReleaseTreeImageLists resets the list.
    if (!List(large)) CreateTreeImageLists();
    return *List(large);
}

}  // namespace zem::qt
