// The main frame's actions bound to the main view offscreen: the menu rules
// of the service and never-offered items, the enable and check states from
// the flags, and a disabled command that never runs (shortcut included).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/qt/control_id.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/app/view_test_doubles.h"
#include "zem/app/command_states.h"
#include "zem/app/qt/command_actions.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/zem_view.h"

namespace zem::qt {
namespace {

using test::NullPlotWindow;

// A view whose state is the test's and whose commands are recorded.
class StateView final : public CZEMView {
public:
    // The pointers are stored views of fixture members, and the factory lambda ignores the
    // callback it is given and returns null.
    StateView(vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, IPlotWindow* window)
        : CZEMView(nullptr, timers, dispatcher, window, [](std::function<void()>) { return nullptr; }) {}
    // Hands out a copy of the public state, so a test changes the menu conditions by writing to
    // state and then asking for a refresh.
    CommandStateInput GatherCommandState() override { return state; }
    // Records the number without calling the base handler. A command therefore leaves state as it
    // was, and the vector shows both which commands arrived and in what order.
    void OnCommand(int command) override { commands.push_back(command); }
    CommandStateInput state;
    std::vector<int> commands;
};

// The restriction setting is global, so a test that lifts it would change the menus of later
// tests. This guard reads the value on construction and writes it back on destruction, also when
// an ASSERT leaves the test early.
class RestrictedScope {
public:
    RestrictedScope() : saved_(IsRestricted()) {}
    ~RestrictedScope() { SetRestricted(saved_); }

private:
    bool saved_;
};

// Each test builds its own CCommandActions as a local, after preparing the state. The local is
// destroyed before frame_ and view_, which it was given by reference.
class CommandActionsQt : public ::testing::Test {
protected:
    // The members are already constructed when this body runs, so restricted_ has saved the old
    // setting before it is overwritten here.
    CommandActionsQt() {
        view_.state.database = true;
        SetRestricted(true);
    }
    // A shown project with a measured curve above 1 and a compare curve above 1.
    void ShowProject() {
        // Fills in the input only. Actions built afterwards see it at construction; with existing
        // actions a call of UpdateCommandStates must follow.
        CommandStateInput& in = view_.state;
        in.context = in.project = true;
        in.measuringSession = true;
        in.measuredIndex = 3;
        in.compare = true;
        in.compareIndex = 2;
        in.device1.present = in.device1.enabled = true;
    }
    QAction* Action(int id) { return frame_.Action(id); }

    // Declared first so that it is destroyed last and restores the setting after the view and
    // frame are gone.
    RestrictedScope restricted_;
    vexo::VirtualClock clock_;
    vexo::VirtualTimerHost timers_{clock_};
    vexo::PumpedDispatcher dispatcher_;
    NullPlotWindow window_;
    // Takes the addresses of the three members above, which must therefore stay declared before
    // it.
    StateView view_{&timers_, &dispatcher_, &window_};
    CMainFrame frame_;
};

TEST_F(CommandActionsQt, ServiceDeletesAppearOnlyAfterTheServiceCodeAndNeverOfferedItemsStayAway) {
    ShowProject();
    // No refresh follows before the checks, so construction alone must already apply the
    // visibility rules.
    CCommandActions actions(frame_, view_);
    for (int id : {32101, 32114}) EXPECT_FALSE(Action(id)->isVisible()) << id;
    for (int id : {32824, 32176, 32147, 134}) EXPECT_FALSE(Action(id)->isVisible()) << id;

    SetRestricted(false);
    // The setting is changed behind the actions' back; this refresh makes them read it again.
    view_.UpdateCommandStates();
    EXPECT_TRUE(Action(32101)->isVisible());
    EXPECT_TRUE(Action(32101)->isEnabled());  // flag 43: measured curve above 1
    EXPECT_TRUE(Action(32114)->isVisible());
    EXPECT_TRUE(Action(32114)->isEnabled());  // flag 46
    // Going from 3 to 1 drops the measured index below the "above 1" condition of 32101, while
    // suspended is raised in the same step. Both items must be grey after one refresh.
    view_.state.measuredIndex = 1;
    view_.state.suspended = true;
    view_.UpdateCommandStates();
    EXPECT_FALSE(Action(32101)->isEnabled());
    EXPECT_FALSE(Action(32114)->isEnabled());
    for (int id : {32824, 32176, 32147, 134}) EXPECT_FALSE(Action(id)->isVisible()) << id;
}

TEST_F(CommandActionsQt, StatesFollowTheFlagsAndLanguageIsAlwaysEnabled) {
    // Cleared before the actions exist, because the first checks rely on the states set at
    // construction.
    view_.state.database = false;
    CCommandActions actions(frame_, view_);
    EXPECT_TRUE(Action(33011)->isEnabled());
    EXPECT_FALSE(Action(57601)->isEnabled());
    EXPECT_FALSE(Action(32149)->isEnabled());
    EXPECT_TRUE(Action(kExitCommand)->isEnabled());

    view_.state.database = true;
    ShowProject();
    view_.UpdateCommandStates();
    EXPECT_TRUE(Action(33011)->isEnabled());
    EXPECT_FALSE(Action(57601)->isEnabled());
    EXPECT_TRUE(Action(57602)->isEnabled());
    EXPECT_TRUE(Action(32106)->isEnabled());
    EXPECT_TRUE(Action(32106)->isCheckable());
    // The check mark mirrors device1.enabled, which ShowProject set to true. Clearing that one
    // field below must remove the mark.
    EXPECT_TRUE(Action(32106)->isChecked());
    view_.state.device1.enabled = false;
    view_.UpdateCommandStates();
    EXPECT_FALSE(Action(32106)->isChecked());
}

TEST_F(CommandActionsQt, TriggeredCommandsReachTheViewOnlyWhileEnabled) {
    ShowProject();
    CCommandActions actions(frame_, view_);
    Action(57602)->trigger();
    // The whole vector is compared, so a command delivered twice would fail as well as one that is
    // missing.
    EXPECT_EQ(view_.commands, (std::vector<int>{57602}));
    Action(57601)->trigger();  // disabled: open project while a project is shown
    EXPECT_EQ(view_.commands, (std::vector<int>{57602}));

    // A state that changed after the last refresh is read again at the trigger.
    view_.state.context = view_.state.project = false;
    // Guards the point of this step: the action must still look enabled, since QAction drops a
    // trigger on a disabled action by itself and the second reading of the state would go
    // untested.
    ASSERT_TRUE(Action(57602)->isEnabled());
    Action(57602)->trigger();
    EXPECT_EQ(view_.commands, (std::vector<int>{57602}));
    // The refused trigger also brought the action up to date, without a call of
    // UpdateCommandStates from the test.
    EXPECT_FALSE(Action(57602)->isEnabled());

    // Application commands are not the view's.
    view_.state = {};
    // The reset above also cleared the database flag that the fixture had set, so it is set again
    // here.
    view_.state.database = true;
    view_.UpdateCommandStates();
    Action(57601)->trigger();
    EXPECT_EQ(view_.commands, (std::vector<int>{57602}));
}

TEST_F(CommandActionsQt, AShortcutOfADisabledCommandDoesNothing) {
    ShowProject();
    CCommandActions actions(frame_, view_);
    QAction* save = Action(57603);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // With the application context the shortcut does not depend on which widget of the frame holds
    // the focus.
    save->setShortcutContext(Qt::ApplicationShortcut);
    frame_.show();
    // Qt matches shortcuts against the active window, so the frame is shown and activated before
    // keys are sent.
    QApplication::setActiveWindow(&frame_);
    QApplication::processEvents();
    ASSERT_FALSE(save->isEnabled());  // nothing unsaved
    QTest::keyClick(&frame_, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(view_.commands.empty());

    view_.state.unsavedSession = true;
    view_.UpdateCommandStates();
    ASSERT_TRUE(save->isEnabled());
    // The same key now delivers one command, which proves that the shortcut works and that the
    // earlier silence came from the disabled state.
    QTest::keyClick(&frame_, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(view_.commands, (std::vector<int>{57603}));
}

TEST_F(CommandActionsQt, ItemsAddedLaterAreBoundAtTheNextRefresh) {
    ShowProject();
    CCommandActions actions(frame_, view_);
    QMenu* service = frame_.menuBar()->addMenu("Service");
    QAction* timeout = service->addAction("Com.Time-Out");
    // The id is what links the new item to its command, so it must be set before the refresh that
    // binds it.
    vexo::qt::SetControlId(timeout, 32120);
    view_.UpdateCommandStates();
    EXPECT_TRUE(timeout->isEnabled());  // flag 48
    timeout->trigger();
    // A single entry shows that the late item was connected once and not only enabled.
    EXPECT_EQ(view_.commands, (std::vector<int>{32120}));
}

TEST_F(CommandActionsQt, StateBarButtonsTakeTheFlagOfTheirCommandAndMotorButtonsFlag34) {
    ShowProject();
    view_.state.external = view_.state.suspended = true;
    // The buttons are created before the actions, so that construction finds them. The bars own
    // them as Qt parents, so the test deletes none.
    auto* state1 = new QPushButton(frame_.StateBar());
    vexo::qt::SetControlId(state1, 1853);
    auto* name1 = new QPushButton(frame_.StateBar());
    vexo::qt::SetControlId(name1, 1854);
    auto* jog = new QPushButton(frame_.MotorBar());
    vexo::qt::SetControlId(jog, 1830);
    CCommandActions actions(frame_, view_);
    EXPECT_FALSE(state1->isEnabled());  // flag 35: timers suspended while the external database is shown
    EXPECT_TRUE(name1->isEnabled());    // flag 19
    EXPECT_FALSE(jog->isEnabled());
    state1->click();
    name1->click();
    // A click on a disabled button emits nothing, which leaves 1854 as the one recorded command.
    EXPECT_EQ(view_.commands, (std::vector<int>{1854}));

    view_.state.external = view_.state.suspended = false;
    view_.state.device1.identified = true;
    // Sets bit 14 of the feature mask, the value 16384. Together with identified and the end of
    // the suspension it enables the motor button.
    view_.state.device1.features = 1u << 14;
    view_.UpdateCommandStates();
    EXPECT_TRUE(state1->isEnabled());
    EXPECT_TRUE(jog->isEnabled());
    state1->click();
    jog->click();
    // The enabled jog button was clicked too but adds no entry: its click does not arrive as a
    // view command.
    EXPECT_EQ(view_.commands, (std::vector<int>{1854, 1853}));
}

}  // namespace
}  // namespace zem::qt
