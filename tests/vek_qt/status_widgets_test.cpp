// The status panel, the RCS page, the info box and the wait, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/qt/ui_dispatcher.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "vekstation/Info.h"
#include "vekstation/Led.h"
#include "vekstation/RcsControl.h"
#include "vekstation/VekPanel.h"
#include "vekstation/uScreen.h"
#include "vekstation/vek/Screen.h"

namespace vek {
namespace {

// The colour in the middle of an LED's square, as the panel shows it.
QColor LedColour(const QImage& image, QWidget* top, TfraLed* led) {
    // The picture is of the top widget, so the LED's own point must be mapped into it. Pixels and
    // widget coordinates agree at a device pixel ratio of 1.
    const QPoint centre = led->mapTo(top, QPoint(8, 8));
    return image.pixelColor(centre);
}

// The picture goes to a directory that vanishes on return; a lasting copy is made when
// VEK_KEEP_PNG names a directory. A failed ASSERT leaves this function, not the calling test.
void Keep(QWidget& w, const char* name) {
    QTemporaryDir dir;
    ASSERT_TRUE(w.grab().save(dir.filePath(name)));
    if (const char* keep = std::getenv("VEK_KEEP_PNG")) w.grab().save(QString(keep) + "/" + name);
}

TEST(VekPanelWidget, BadAndStopLightGreenLikePassErrorAndWarningRed) {
    TfraVekPanel panel;
    panel.show();
    // The LEDs are switched through the model, so the test also covers the way from the model to
    // the painted widget.
    TVekPanel& m = panel.Model();
    m.PassOn();
    m.BadOn();
    m.StopOn();
    m.ErrorOn();
    m.WarningOn();
    m.Trig1On();
    QImage image = panel.grab().toImage();
    const QColor green(0, 255, 0), red(255, 0, 0), silver(192, 192, 192);
    // In a loop the line number does not tell which LED failed, so the object name is added to the
    // message.
    for (TfraLed* led : {panel.ledVekPass, panel.ledVekBad, panel.ledVekStop, panel.ledVekTrig1})
        EXPECT_EQ(LedColour(image, &panel, led), green) << led->objectName().toStdString();
    for (TfraLed* led : {panel.ledVekError, panel.LedVekWarning})
        EXPECT_EQ(LedColour(image, &panel, led), red) << led->objectName().toStdString();
    // These two were not switched on and must keep the colour of an LED that is off.
    for (TfraLed* led : {panel.ledVekReady, panel.ledVekTrig2})
        EXPECT_EQ(LedColour(image, &panel, led), silver) << led->objectName().toStdString();
    Keep(panel, "vek_panel.png");

    panel.AllOff();  // what the controller does before every command
    // The first picture is a snapshot and would still show the old colours.
    image = panel.grab().toImage();
    for (TfraLed* led : {panel.ledVekReady, panel.ledVekError, panel.LedVekWarning, panel.ledVekTrig1,
                         panel.ledVekTrig2, panel.ledVekPass, panel.ledVekBad, panel.ledVekStop})
        EXPECT_EQ(LedColour(image, &panel, led), silver) << led->objectName().toStdString();
}

TEST(RcsControlWidget, TheCheckBoxFollowsTheModelAndDrivesIt) {
    vexo::PumpedDispatcher ui;
    vexo::VirtualClock clock;
    // The clock is not advanced in this test, so no time passes that could switch off the pulse
    // LED before the picture is taken. Clock, timers and dispatcher are declared before the page,
    // which uses them, and so outlive it.
    vexo::VirtualTimerHost timers(clock);
    TfraRcsControl page(ui, nullptr, &timers);
    page.show();
    EXPECT_FALSE(page.ckSraOn->isEnabled());
    page.EnableControl(true);
    EXPECT_TRUE(page.ckSraOn->isEnabled());
    // From the view to the model: one click changes the check box, the model's flags and the state
    // of its LED.
    page.ckSraOn->click();  // the operator holds SRA on
    EXPECT_TRUE(page.Model().Checked());
    EXPECT_TRUE(page.Model().SraOn());
    EXPECT_EQ(page.Model().ledSRA.State(), 1);
    page.Model().RcsConfirmed();
    // Colour and state are set by hand after RcsConfirmed, so the pixel check below has a known
    // yellow to look for.
    page.Model().LedRcsConfirmedPulse.SetOnColor(clYellow);
    page.Model().LedRcsConfirmedPulse.SetState(1);
    const QImage image = page.grab().toImage();
    EXPECT_EQ(LedColour(image, &page, page.ledSRA), QColor(0, 255, 0));
    EXPECT_EQ(LedColour(image, &page, page.LedRcsConfirmedPulse), QColor(255, 255, 0));
    Keep(page, "rcs_control.png");
    // The other direction: a change by program must take the tick away and set the tool tip for
    // the off state.
    page.SetSraOn(false);
    EXPECT_FALSE(page.ckSraOn->isChecked());
    EXPECT_EQ(page.ckSraOn->toolTip(), "Set SW RCS");
}

TEST(InfoForm, LabelsWithAndWithoutTheVersionBlock) {
    // Without a version block the labels show their own object names.
    TfrmInfo without(nullptr, std::nullopt);
    EXPECT_EQ(without.windowTitle(), "Info");
    EXPECT_EQ(without.lblProductName->text(), "lblProductName");
    EXPECT_EQ(without.lblVersion->text(), "lblVersion");
    EXPECT_EQ(without.lblCompanyName->text(), "lblCompanyName");

    TfrmInfo info;
    EXPECT_EQ(info.lblProductName->text(), "vekStation Morvel");
    EXPECT_EQ(info.lblVersion->text(), "Version 1.2.2.3");
    EXPECT_EQ(info.lblCompanyName->text(), "Varix");
    // show instead of exec: the test goes on without a nested event loop and can click the button
    // itself.
    info.show();
    Keep(info, "info.png");
    info.btnOK->click();
    EXPECT_EQ(info.result(), QDialog::Accepted);
}

TEST(ScreenHelpers, DelayZeroRunsTheQueuedCallsOnceAndTheScaleFactor) {
    vexo::qt::QtUiDispatcher ui;
    int ran = 0;
    // Post just queues the call; nothing has run until Delay lets the events through.
    ui.Post([&] { ++ran; });
    ui.Post([&] { ++ran; });
    // Even with no time to wait, Delay must handle the queue once before it returns. A loop that
    // first asked whether the time was up would leave ran at 0.
    Delay(0);
    EXPECT_EQ(ran, 2);
    EXPECT_DOUBLE_EQ(ScaleToScreenFactor(96), 1.0);
    // The factor is 96 divided by the given value: 96 / 120 = 0.8.
    EXPECT_DOUBLE_EQ(ScaleToScreenFactor(120), 0.8);
    QWidget w;
    w.resize(200, 100);
    ScaleToScreen(&w);  // design size kept
    EXPECT_EQ(w.size(), QSize(200, 100));
}

}  // namespace
}  // namespace vek
