// The calibration dialog offscreen: its seven pages, the page controls by
// global id, the tab strip (a click runs the page change, the arrow keys
// only show the page), the spring guard's message, and Escape, which only
// starts the leave step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "platform/clock.h"
#include "tests/service/calibration_dialog_fixture.h"
#include "tests/support/qt/modal_answerer.h"
#include "zem/devices/control/hardware.h"
#include "zem/service/qt/calibration_dialog.h"
#include "zem/ui/qt/my_tab_ctrl.h"

namespace zem::test {
namespace {

// Drives the calibration dialog offscreen, with the tests playing the device task by writing
// TaskState and link_ recording the requests sent. SetUp prepares the device data and builds the
// dialog; Open shows it, waits for state 30, answers with 33 and waits for the first request chain
// to end. Each test begins with Open, then acts on the tab strip, the keys or the model and
// compares the sent requests, the accepted page or the wait window. Leaving runs through state 34
// and ends when a test writes 10.
class CalibrationDialogQtTest : public CalibrationDialogTest {
protected:
    void SetUp() override {
        CalibrationDialogTest::SetUp();
        SetLanguageTexts(&language_.store);
        // The virtual clock is a member, so the global pointer to it must be taken back in
        // TearDown before the fixture dies.
        vexo::SetSystemClock(&pauseClock_);  // the switch-off's pause
        Station();
        CHardware& d = D1();
        d.Identified = true;
        d.CalData()->MaxRawHeight = 2000;
        // With these values a page change is accepted: Word40[1] equals MaxRawHeight and the motor
        // stands at the 8000N position, 4000. The spring test lowers them to 1900 and 100 and is
        // refused.
        d.CalData()->Word40[1] = 2000;
        d.CalData()->Info.SetPosition8000N(4000);
        d.CalData()->MotorPosition = 4000;
        dialog_ = std::make_unique<qt::CALCalibration>(nullptr, &d);
        // The link has to be in place before Open shows the dialog, or the requests of the first
        // chain would not reach link_.sent.
        dialog_->Model().SetLink(&link_);
    }
    void TearDown() override {
        // The dialog goes first because it holds a plain pointer to the device and was built on
        // the clock and texts that are withdrawn next.
        dialog_.reset();
        vexo::SetSystemClock(nullptr);
        SetLanguageTexts(nullptr);
        CalibrationDialogTest::TearDown();
    }
    // Shown and in the service mode, its first chain answered.
    void Open() {
        // A failed ASSERT in this helper returns from Open alone; the calling test carries on.
        dialog_->show();
        // Seeing 30 first makes the 33 below an answer to the dialog, not a value written before
        // it asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return D1().TaskState == 30; }, 2000));
        D1().TaskState = 33;  // the task has entered the service mode
        // Both conditions count: the tests click tabs and measure link_.sent, so the strip must be
        // usable and the first chain finished.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog_->TabControl()->isEnabled() && !dialog_->Model().ChainRunning(); }, 5000));
    }
    void Save(const std::string& name) {
        const std::string path = ::testing::TempDir() + name;
        ASSERT_TRUE(dialog_->grab().toImage().save(QString::fromStdString(path)));
        RecordProperty(name, path);
    }

    vexo::VirtualClock pauseClock_;
    std::unique_ptr<qt::CALCalibration> dialog_;
};

TEST_F(CalibrationDialogQtTest, PagesCarryTheirCaptionsAndControls) {
    Open();
    QTabBar* tabs = dialog_->TabControl();
    ASSERT_EQ(tabs->count(), 7);
    const char* captions[7] = {"Grundeinstellungen",
                               "Null/Höhen-Ermittlung",
                               "Höhensensor-Kalibrierung",
                               "Positions-Kalibrierung",
                               "Kraftsensor-Kalibrierung",
                               "Kalibrier-Test",
                               "Log-Buch"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(tabs->tabText(i).toStdString(), captions[i]);
    // The cast gives null for an unknown id as well as for a control of another class, so this
    // checks both.
    EXPECT_NE(qobject_cast<QComboBox*>(dialog_->GetDlgItem(42062)), nullptr);
    auto* gain = qobject_cast<QComboBox*>(dialog_->GetDlgItem(44034));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->count(), 8);
    EXPECT_EQ(gain->itemText(7).toStdString(), "128-fach");
    // The number 129 is known on page 1 and unknown on page 0, so the global id must carry the
    // page.
    EXPECT_TRUE(dialog_->HasControl(CalControlId(1, 129)));
    EXPECT_FALSE(dialog_->HasControl(CalControlId(0, 129)));
    // Page 0 shows the device's values from the first request chain.
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"S157/0=0", "S42/0=1", "S165/1=0", "S42/0=1"}));
    Save("calibration_dialog_page0.png");
}

TEST_F(CalibrationDialogQtTest, ArrowKeysOnlyShowThePageAndAClickRunsThePageChange) {
    Open();
    QTabBar* tabs = dialog_->TabControl();
    // Open has already sent requests; the later comparisons start at this count.
    const size_t before = link_.sent.size();
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(dialog_->CurrentPage(), 1);
    // The strip and the dialog show page 1, yet the accepted page stays 0 and nothing is sent.
    EXPECT_FALSE(dialog_->Model().ChainRunning());
    EXPECT_EQ(dialog_->Model().LastAcceptedPage(), 0);
    EXPECT_EQ(link_.sent.size(), before);
    Save("calibration_dialog_page1.png");

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
    // Acceptance is awaited before the end of the chain, as a wait for "no chain" could pass
    // before the click has started one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->Model().LastAcceptedPage() == 4; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->Model().ChainRunning(); }, 5000));
    EXPECT_EQ(std::vector<std::string>(link_.sent.begin() + before, link_.sent.end()),
              (std::vector<std::string>{"S157/0=0", "S42/0=1", "S165/1=0"}));
    Save("calibration_dialog_page4.png");
}

TEST_F(CalibrationDialogQtTest, LoadedSpringRefusesTheTabWithAMessage) {
    Open();
    // Changed after Open, so the dialog starts with the accepted values and the guard meets these
    // at the click.
    D1().CalData()->Word40[1] = 1900;
    D1().CalData()->MotorPosition = 100;
    ModalAnswerer answerer;
    std::string shown;
    // Armed before the click, because a modal message runs its own event loop and the test could
    // not press its button from here.
    answerer.Expect(113, [&](AnswerContext& message) {
        shown = message.Text(1198);
        message.Press(1);
    });
    QTabBar* tabs = dialog_->TabControl();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
    // The message being answered is not enough: the strip must also be back on tab 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.Finished() && tabs->currentIndex() == 0; }, 5000));
    EXPECT_EQ(shown, "Für diese Aktion muss die Kraft-Feder entlastet werden!");
    EXPECT_EQ(dialog_->Model().LastAcceptedPage(), 0);
}

TEST_F(CalibrationDialogQtTest, EscapeStartsTheLeaveStepAndTheDialogEndsAtTaskStateTen) {
    Open();
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return D1().TaskState == 34; }, 2000));
    EXPECT_TRUE(dialog_->isVisible());
    ASSERT_NE(dialog_->WaitWindow(), nullptr);
    EXPECT_EQ(dialog_->WaitWindow()->TextControl()->text().toStdString(),
              "Waiting for automatic mode change of ZEM7200");
    EXPECT_FALSE(dialog_->WaitWindow()->OkButton()->isEnabled());
    D1().TaskState = 10;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, 2000));
    // The result is 2, which differs from QDialog::Rejected, whose value is 0.
    EXPECT_EQ(dialog_->result(), 2);
    // The pause of 0.1 s is booked on the virtual clock, so the test does not wait for it.
    EXPECT_EQ(pauseClock_.SleptUs(), 100'000u);
}

TEST_F(CalibrationDialogQtTest, EscapeAndTheCloseBoxDoNothingWhileAChainRuns) {
    Open();
    // Without answers the chain stays open, which holds the dialog in the blocked state for the
    // checks below.
    link_.silent = true;
    dialog_->Model().OnControl(32, 0, 0);  // "Reset Peaks", not answered yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->TabControl()->isEnabled(); }, 2000));
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    dialog_->close();
    // The event loop gets 200 ms in which a wrongly started leave would show itself.
    QTest::qWait(200);
    EXPECT_EQ(D1().TaskState, 33);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->WaitWindow(), nullptr);
    // The answer ends the chain; then Escape starts the leave.
    link_.answered.insert({42, 0});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog_->TabControl()->isEnabled() && !dialog_->Model().ChainRunning(); }, 5000));
    // The close box takes the same way as Escape: state 34 and the wait window first, hidden after
    // state 10.
    dialog_->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return D1().TaskState == 34; }, 2000));
    EXPECT_NE(dialog_->WaitWindow(), nullptr);
    D1().TaskState = 10;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, 2000));
}

}  // namespace
}  // namespace zem::test
