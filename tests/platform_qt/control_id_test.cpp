/*
 * Checks how an integer id is attached to a Qt widget or action and found again. The id is
 * readable as a dynamic property of the object itself. A search starts at a root, counts the root
 * as a candidate, and covers the widgets below it as well as the actions in their menus.
 */
#include "platform/qt/control_id.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexo::qt {
namespace {

TEST(ControlId, SetReadAndClear) {
    QPushButton button;
    QAction action(nullptr);
    EXPECT_EQ(ControlId(&button), 0);
    SetControlId(&button, 1001);
    SetControlId(&action, 32771);
    EXPECT_EQ(ControlId(&button), 1001);
    EXPECT_EQ(ControlId(&action), 32771);
    EXPECT_EQ(button.property(kControlIdProperty).toInt(), 1001);
    SetControlId(&button, 0);
    EXPECT_EQ(ControlId(&button), 0);
    // Zero stands for no id: storing it removes the property instead of keeping a 0.
    EXPECT_FALSE(button.property(kControlIdProperty).isValid());
    button.setProperty(kControlIdProperty, QStringLiteral("x"));  // not a number
    EXPECT_EQ(ControlId(&button), 0);
    SetControlId(nullptr, 5);
    EXPECT_EQ(ControlId(nullptr), 0);
}

TEST(ControlId, FindsWidgetsAndMenuCommandsBelowTheRoot) {
    QDialog dialog;
    SetControlId(&dialog, 100);
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(&dialog);
    layout->addWidget(group);
    auto* ok = new QPushButton(group);
    SetControlId(ok, 1);  // IDOK
    auto* bar = new QMenuBar(&dialog);
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    QAction* open = file->addAction(QStringLiteral("Open"));
    SetControlId(open, 57601);
    // The menu takes no ownership of this action. It is declared after the dialog, so it is
    // destroyed first and detaches itself from the menu.
    QAction shared(nullptr);  // a command owned elsewhere, added to a menu
    SetControlId(&shared, 57603);
    file->addAction(&shared);
    QPushButton outside;  // not below the root
    SetControlId(&outside, 2);

    EXPECT_EQ(FindByControlId(&dialog, 100), &dialog);
    EXPECT_EQ(FindByControlId(&dialog, 1), ok);
    EXPECT_EQ(FindByControlId(&dialog, 57601), open);
    EXPECT_EQ(FindByControlId(&dialog, 57603), &shared);
    EXPECT_EQ(FindByControlId(group, 1), ok);
    // The menu bar is a child of the dialog, not of the group, so this search misses it.
    EXPECT_EQ(FindByControlId(group, 57601), nullptr);
    EXPECT_EQ(FindByControlId(&dialog, 2), nullptr);
    // The group box was given no id, yet a search for 0 must not return it.
    EXPECT_EQ(FindByControlId(&dialog, 0), nullptr);
    EXPECT_EQ(FindByControlId(nullptr, 1), nullptr);
}

}  // namespace
}  // namespace vexo::qt
