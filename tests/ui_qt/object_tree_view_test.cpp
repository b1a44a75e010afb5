// The tree widget of the data object tree, offscreen: opening items in the
// widget, a user's check, and the shared image lists.
#include "zem/ui/qt/object_tree_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/resources.h"
#include "tests/model/project_tree_fixture.h"
#include "ui_qt_test_support.h"
#include "zem/ui/qt/tree_image_lists.h"

namespace zem::qt {
namespace {

// Takes the data rows from its base fixture and shows them in a view. The tests find items by
// their text, act on them in the widget, and compare the result with the data objects behind them.
class ObjectTreeViewTest : public zem::test::ProjectTreeTest {
protected:
    // Init takes the root row and the options before Fill makes the items; Pump then runs the
    // events that show() has posted.
    void Show(CObjectTreeView& view, bool checkBoxes = true, bool large = true) {
        view.resize(320, 300);
        view.Tree().Init(viewRow_, checkBoxes, large, false);
        view.Tree().Fill();
        view.show();
        test::Pump();
    }
    // Searches the direct children only and compares the whole text. A null parent is accepted, so
    // in nested calls a first miss ends in reported failures and a null result instead of a crash
    // here.
    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
        for (int k = 0; parent && k < parent->childCount(); ++k)
            if (parent->child(k)->text(0) == text) return parent->child(k);
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    // Opens the items down to the sessions of "P1", as clicks on their buttons do.
    QTreeWidgetItem* OpenSessions(CObjectTreeView& view) {
        QTreeWidgetItem* projects = Child(view.topLevelItem(0), "Projects (2 entries)");
        // Each level has to be opened before the next search: an unopened item holds just the
        // "$TempNode$" child, and "P1" would not be found.
        view.expandItem(projects);
        QTreeWidgetItem* p1 = Child(projects, "P1");
        view.expandItem(p1);
        QTreeWidgetItem* sessions = Child(p1, "Sessions (2 entries)");
        view.expandItem(sessions);
        return sessions;
    }
    // Goes from the item to its id and from there to the data object, the way from widget to
    // model.
    static CDataObject* NodeOf(CObjectTreeView& view, QTreeWidgetItem* item) {
        return view.Node(CObjectTreeView::IdOf(item));
    }
    // Reads the check mark stored in the data object, which the tests compare with the box shown
    // in the widget.
    int Checked(CDataObject* node) { return zem::test::IntOf(node, "$$Checked"); }
};

TEST_F(ObjectTreeViewTest, OpeningAnItemInTheWidgetBuildsItsChildren) {
    CObjectTreeView view;
    Show(view);
    ASSERT_EQ(view.topLevelItemCount(), 1);
    QTreeWidgetItem* top = view.topLevelItem(0);
    EXPECT_TRUE(top->isExpanded());
    QTreeWidgetItem* projects = Child(top, "Projects (2 entries)");
    ASSERT_NE(projects, nullptr);
    ASSERT_EQ(projects->childCount(), 1);
    // The text already counts 2 entries, but a single placeholder stands for them until the item
    // is opened.
    EXPECT_EQ(projects->child(0)->text(0), "$TempNode$");

    view.expandItem(projects);
    // Opening has replaced the placeholder: the two rows are the projects alone.
    ASSERT_EQ(projects->childCount(), 2);
    EXPECT_EQ(projects->child(0)->text(0), "P2");
    EXPECT_EQ(projects->child(1)->text(0), "P1");
    QTreeWidgetItem* sessions = OpenSessions(view);
    ASSERT_EQ(sessions->childCount(), 2);
    EXPECT_EQ(sessions->child(0)->text(0), "A (3 Curves)");
    EXPECT_EQ(sessions->child(1)->text(0), "Working Session (2 Curves)");
    EXPECT_EQ(NodeOf(view, sessions->child(0)), Session(1));

    // Icons of the 21 px list, by the nodes' images.
    EXPECT_EQ(view.iconSize(), QSize(21, 21));
    const QList<QIcon>& large = TreeImageList(true);
    const struct {
        QTreeWidgetItem* item;
        int image;
    } icons[] = {{top, 0},      {projects, 1},           {projects->child(1), 2},
                 {sessions, 3}, {sessions->child(0), 4}, {Child(top, "Available  Devices (2 entries)"), 5}};
    for (const auto& c : icons) {
        SCOPED_TRACE(c.image);
        // Copies of a QIcon share its cache key, so equal keys show that the item uses the icon of
        // the shared list and not one loaded again.
        EXPECT_EQ(c.item->icon(0).cacheKey(), large[c.image].cacheKey());
    }

    // The two spaces belong to the text, because Child compares it in full.
    view.expandItem(Child(top, "Available  Devices (2 entries)"));
    test::Pump();
    ASSERT_TRUE(view.grab().save(QString::fromStdString(dir_.File("object_tree.png"))));
    // With the variable set, a copy of the picture goes to that directory as well, for looking at
    // after the run.
    if (const char* keep = std::getenv("ZEM_KEEP_SHOTS"))
        view.grab().save(QString(keep) + "/object_tree.png");
}

TEST_F(ObjectTreeViewTest, AUserCheckMarksTheNodesOnce) {
    CObjectTreeView view;
    Show(view);
    QTreeWidgetItem* sessions = OpenSessions(view);
    int reported = 0;
    // Connected after the items are opened, so that building them is not counted. The counter then
    // has to rise by one for each user change, although the boxes of parents or children change
    // along with it.
    QObject::connect(&view, &QTreeWidget::itemChanged, [&reported](QTreeWidgetItem*, int) { ++reported; });

    QTreeWidgetItem* a = sessions->child(0);
    a->setCheckState(0, Qt::Checked);  // as a click on the box: the box changes, then the widget reports
    EXPECT_EQ(reported, 1);
    DBChildren* sessionList = p1_->GetChildListByName("SESSIONS");
    DBChildren* projectList = viewRow_->GetChildListByName("PROJECTS");
    // The check climbs from the session through both lists and the project up to the root row.
    for (CDataObject* node : {Session(1), static_cast<CDataObject*>(sessionList), p1_,
                              static_cast<CDataObject*>(projectList), viewRow_})
        EXPECT_EQ(Checked(node), 1) << node->GetTableName();
    // Siblings on the way up stay unchecked.
    for (CDataObject* node : {Session(2), p2_}) EXPECT_EQ(Checked(node), 0) << node->GetTableName();
    for (QTreeWidgetItem* item = a; item; item = item->parent()) EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(sessions->child(1)->checkState(0), Qt::Unchecked);

    a->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(Checked(Session(1)), 0);
    // Unchecking does not climb: the project and the Sessions item keep their marks although the
    // session has lost its own.
    EXPECT_EQ(Checked(p1_), 1);
    EXPECT_EQ(sessions->checkState(0), Qt::Checked);

    // Checking a project opens and checks what is below it.
    QTreeWidgetItem* p2 = Child(Child(view.topLevelItem(0), "Projects (2 entries)"), "P2");
    p2->setCheckState(0, Qt::Checked);
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(Checked(p2_), 1);
}

TEST_F(ObjectTreeViewTest, TheImageListsAreMadeOnceFromTheEmbeddedIcons) {
    // Seven ids, as many as each list has entries; 301 is not among them.
    for (int id : {300, 302, 303, 304, 305, 306, 307}) EXPECT_TRUE(vexo::HasResource("ICON", id)) << id;
    // The result is not looked at here, since an earlier test in the same process may already have
    // made the lists.
    CreateTreeImageLists();
    // The addresses and the first key are kept to show below that two more views neither move nor
    // rebuild the lists.
    const QList<QIcon>* small = &TreeImageList(false);
    const QList<QIcon>* large = &TreeImageList(true);
    ASSERT_EQ(small->size(), 7);
    ASSERT_EQ(large->size(), 7);
    const qint64 firstKey = (*small)[0].cacheKey();
    for (const QIcon& icon : *large) {
        const QImage image = icon.pixmap(21, 21).toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
        // Of the 441 pixels of a 21 x 21 icon more than 40 must be nearly opaque, so an icon that
        // came out empty or transparent fails.
        EXPECT_GT(opaque, 40);
    }

    CObjectTreeView first;
    Show(first, false, false);
    CObjectTreeView second;
    Show(second, false, false);
    // 0 means that nothing was made, as the lists exist by now.
    EXPECT_EQ(CreateTreeImageLists(), 0);
    EXPECT_EQ(&TreeImageList(false), small);
    EXPECT_EQ(&TreeImageList(true), large);
    EXPECT_EQ((*small)[0].cacheKey(), firstKey);
    EXPECT_EQ(second.iconSize(), QSize(16, 16));
    // The small icon in the second view is still the one whose key was taken before either view
    // existed.
    EXPECT_EQ(second.topLevelItem(0)->icon(0).cacheKey(), firstKey);
    EXPECT_FALSE(second.topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
}

}  // namespace
}  // namespace zem::qt
