// The trace window, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/clock.h"
#include "vekstation/TraceView.h"
#include "vekstation/vek/uTrace.h"

namespace vek {
namespace {

TEST(TraceView, ShowsTheSnapshotAndClearEmptiesTheTrace) {
    vexo::VirtualClock clock;
    TTrace press(&clock);
    TTrace global(&clock);
    press.Add("[Vek Tx] VEK_CMD_INIT");
    press.Add("[Vek Rx] VEK_CMD_ACK");
    global.Add("global line");

    TfrmTraceView view;
    EXPECT_EQ(view.windowTitle(), "Trace");
    view.SetTrace(&press);
    view.show();
    EXPECT_EQ(view.Memo1->toPlainText(),
              "[     1000], [Vek Tx] VEK_CMD_INIT\n[     1000], [Vek Rx] VEK_CMD_ACK");

    press.Add("later");  // a snapshot: the view does not follow by itself
    EXPECT_EQ(view.Memo1->toPlainText().count('\n'), 1);
    view.btnRefresh->click();
    EXPECT_TRUE(view.Memo1->toPlainText().endsWith("], later"));

    QTemporaryDir dir;
    ASSERT_TRUE(view.grab().save(dir.filePath("trace_view.png")));
    if (const char* keep = std::getenv("VEK_KEEP_PNG")) view.grab().save(QString(keep) + "/trace_view.png");

    view.btnClear->click();
    EXPECT_EQ(press.Count(), 0);  // the trace itself, not only the view
    EXPECT_TRUE(view.Memo1->toPlainText().isEmpty());

    // The same window shows the other trace next time.
    view.hide();
    view.SetTrace(&global);
    view.show();
    EXPECT_EQ(view.Memo1->toPlainText(), "[     1000], global line");
    view.btnClose->click();
    EXPECT_FALSE(view.isVisible());
}

}  // namespace
}  // namespace vek
