// Slider, colour button and tab control on real widgets, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "platform/qt/control_id.h"
#include "platform/qt/qpainter_canvas.h"
#include "ui_qt_test_support.h"
#include "zem/ui/qt/clr_button.h"
#include "zem/ui/qt/custom_draw_slider.h"
#include "zem/ui/qt/my_tab_ctrl.h"

namespace zem::qt {
namespace {

using vexo::Colour;
using vexo::Rgb;
using vexo::qt::FromQRgb;

// Keyboard focus goes to a widget just in the active window, so the window must be shown and
// activated, and the events handled, before a test can rely on hasFocus.
void Activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    test::Pump();
}

Colour PixelOf(const QImage& image, int x, int y) { return FromQRgb(image.pixel(x, y)); }

// ---- slider ----

struct SliderWindow {
    // The widgets are children of the window, which deletes them with itself. The line edit is
    // there to take the focus away from the slider.
    SliderWindow() {
        slider = new CCustomDrawSliderCtrl(&window);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setRange(0, 100);
        slider->setValue(40);
        slider->setGeometry(5, 5, 160, 32);
        other = new QLineEdit(&window);
        other->setGeometry(5, 50, 100, 20);
        window.resize(180, 80);
        Activate(window);
    }
    QImage Grab() { return slider->grab().toImage(); }
    QWidget window;
    CCustomDrawSliderCtrl* slider;
    QLineEdit* other;
};

// The middle of the thumb lies well clear of its outline, so a pixel there shows the fill.
vexo::Point Centre(const vexo::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(SliderQt, ThumbSolidWithoutFocusCheckeredWithFocus) {
    SliderWindow w;
    w.other->setFocus();
    test::Pump();
    ASSERT_FALSE(w.slider->hasFocus());
    const SliderGeometry g = w.slider->Geometry();
    EXPECT_FALSE(g.focused);
    // Style 0 stands for a horizontal slider with its ticks below, which puts the markers at the
    // top edge.
    EXPECT_EQ(g.style, 0u);
    const vexo::Point c = Centre(g.thumb);
    QImage image = w.Grab();
    EXPECT_EQ(PixelOf(image, c.x, c.y), Rgb(0, 255, 0));
    EXPECT_EQ(PixelOf(image, c.x + 1, c.y), Rgb(0, 255, 0));
    // The markers at the two ends, away from the ticks below.
    EXPECT_EQ(PixelOf(image, 4, 4), Rgb(255, 255, 255));
    // The dark marker spans width - 8 to width - 1, so width - 5 is its middle. For a width of 160
    // that is x 155 within 152 to 159.
    EXPECT_EQ(PixelOf(image, g.width - 5, 4), w.slider->Colours().marker);

    w.slider->setFocus();
    test::Pump();
    ASSERT_TRUE(w.slider->hasFocus());
    image = w.Grab();
    const Colour base = w.slider->GetColor(), light = w.slider->GetLightColor();
    const Colour a = PixelOf(image, c.x, c.y);
    // The pattern's phase follows the thumb's position, so the centre may have either colour. The
    // pixels next to it are then judged against the one found.
    ASSERT_TRUE(a == base || a == light);
    for (int d = 1; d <= 2; ++d) {
        // One step away the colour must be the other one, two steps away the same again, both
        // across and down.
        const Colour expected = (d % 2) ? (a == base ? light : base) : a;
        EXPECT_EQ(PixelOf(image, c.x + d, c.y), expected) << d;
        EXPECT_EQ(PixelOf(image, c.x, c.y + d), expected) << d;
    }
    // Kept for looking at by eye. The result is not checked, so a failed save does not fail the
    // test.
    image.save(QDir::temp().filePath("zem_slider_focused.png"));
}

TEST(SliderQt, NewColourLeavesNoOldShade) {
    SliderWindow w;
    // The focus brings up the checkerboard, so that the base and light shades are both on screen
    // to be replaced.
    w.slider->setFocus();
    test::Pump();
    const SliderColours green = w.slider->Colours();
    std::set<Colour> before;
    QImage image = w.Grab();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) before.insert(PixelOf(image, x, y));
    // All five shades must be found first. Otherwise their absence after the change of colour
    // would prove nothing.
    for (Colour shade : {green.base, green.light, green.outline, green.channelShadow, green.marker})
        EXPECT_TRUE(before.count(shade)) << std::hex << shade;

    w.slider->SetColor(Rgb(255, 0, 0));
    image = w.Grab();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (Colour shade : {green.base, green.light, green.outline, green.channelShadow, green.marker})
                ASSERT_NE(PixelOf(image, x, y), shade) << x << "," << y;
    // The white marker does not depend on the slider's colour and must survive the change.
    EXPECT_EQ(PixelOf(image, 4, 4), Rgb(255, 255, 255));
}

TEST(SliderQt, StyleFromOrientationAndTicks) {
    CCustomDrawSliderCtrl slider;
    slider.setTickPosition(QSlider::TicksAbove);
    EXPECT_EQ(slider.TrackStyle(), TBS_TOP);
    slider.setOrientation(Qt::Vertical);
    // Qt gives left the same value as above and right the same value as below, so the orientation
    // has to decide which style flag is meant.
    slider.setTickPosition(QSlider::TicksLeft);
    EXPECT_EQ(slider.TrackStyle(), TBS_VERT | TBS_LEFT);
    slider.setTickPosition(QSlider::TicksRight);
    EXPECT_EQ(slider.TrackStyle(), TBS_VERT);
}

// ---- colour button ----

struct ButtonWindow {
    ButtonWindow() {
        button = new CClrButton("Dev1", &window);
        button->setGeometry(10, 10, 60, 24);
        // Black is the text colour and yellow the background. No colour is passed for the disabled
        // state.
        button->SetColors(Rgb(0, 0, 0), Rgb(255, 255, 0));
        other = new QLineEdit(&window);
        other->setGeometry(10, 40, 60, 20);
        window.resize(100, 70);
        Activate(window);
        // The focus is moved away so that a test starts with a button in its plain state, without
        // a focus or default frame.
        other->setFocus();
        test::Pump();
    }
    QImage Grab() { return button->grab().toImage(); }
    QWidget window;
    CClrButton* button;
    QLineEdit* other;
};

TEST(ClrButtonQt, DisabledIsFaceColouredAndEngraved) {
    ButtonWindow w;
    w.button->setEnabled(false);
    EXPECT_EQ(w.button->ItemState(), ODS_DISABLED);
    const QImage image = w.Grab();
    const ClrButtonColours& c = w.button->Colors();
    // With no third colour given to SetColors, the disabled background is the system's button
    // face.
    EXPECT_EQ(c.disabledBackground, vexo::GetSysColour(vexo::COLOR_BTNFACE));
    EXPECT_EQ(PixelOf(image, 3, 3), c.disabledBackground);
    EXPECT_EQ(PixelOf(image, 56, 20), c.disabledBackground);
    bool white = false, grey = false, yellow = false;
    // The scan leaves out the two frame pixels on each side of the 60 by 24 button. Frame colours
    // there could otherwise pass for the white and grey of the engraved text.
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 58; ++x) {
            const Colour p = PixelOf(image, x, y);
            white |= p == Rgb(255, 255, 255);
            grey |= p == Rgb(128, 128, 128);
            yellow |= p == Rgb(255, 255, 0);
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(grey);
    EXPECT_FALSE(yellow) << "the set background is not used while disabled";
}

// Goes through the states in turn on one button, undoing each before the next, because ItemState
// would otherwise report several flags at once. The image is grabbed anew for each state, since an
// earlier one would still show the old frame.
TEST(ClrButtonQt, Frames) {
    ButtonWindow w;
    const ClrButtonColours& c = w.button->Colors();
    const Colour yellow = Rgb(255, 255, 0), black = Rgb(0, 0, 0);
    {
        const QImage image = w.Grab();
        EXPECT_EQ(w.button->ItemState(), 0u);
        // Columns 0 and 1 are the left frame and 58 and 59 the right one. A raised button is light
        // on the left and dark on the right, with the stronger shade outside.
        EXPECT_EQ(PixelOf(image, 0, 12), c.highlight);
        EXPECT_EQ(PixelOf(image, 1, 12), c.light);
        EXPECT_EQ(PixelOf(image, 59, 12), c.darkShadow);
        EXPECT_EQ(PixelOf(image, 58, 12), c.shadow);
        EXPECT_EQ(PixelOf(image, 2, 12), yellow);
    }
    w.button->setDown(true);
    {
        const QImage image = w.Grab();
        EXPECT_EQ(w.button->ItemState(), ODS_SELECTED);
        // The middle of each side in turn. Pressed, the outer ring is the same dark shade all
        // round and the inner ring the same lighter one, so the raised look is gone.
        for (auto [x, y] : {std::pair{0, 12}, {59, 12}, {30, 0}, {30, 23}})
            EXPECT_EQ(PixelOf(image, x, y), c.darkShadow);
        for (auto [x, y] : {std::pair{1, 12}, {58, 12}, {30, 1}, {30, 22}})
            EXPECT_EQ(PixelOf(image, x, y), c.shadow);
        EXPECT_EQ(PixelOf(image, 2, 12), yellow);
    }
    w.button->setDown(false);
    w.button->setDefault(true);
    {
        const QImage image = w.Grab();
        EXPECT_EQ(w.button->ItemState(), ODS_DEFAULT);
        for (auto [x, y] : {std::pair{0, 12}, {59, 12}, {30, 0}, {30, 23}})
            EXPECT_EQ(PixelOf(image, x, y), black);
        // The black ring takes the outermost pixel, so the raised frame moves in by one: its outer
        // left shade is now at column 1 and its outer right shade at column 58.
        EXPECT_EQ(PixelOf(image, 1, 12), c.highlight);
        EXPECT_EQ(PixelOf(image, 58, 12), c.darkShadow);
        EXPECT_EQ(PixelOf(image, 4, 12), yellow) << "no focus rectangle";
    }
    w.button->setDefault(false);
    w.button->setFocus();
    test::Pump();
    {
        const QImage image = w.Grab();
        EXPECT_EQ(w.button->ItemState(), ODS_FOCUS);
        // Focus alone also brings the black ring, though the default flag is not set.
        EXPECT_EQ(PixelOf(image, 0, 12), black);
        EXPECT_EQ(PixelOf(image, 59, 12), black);
        // Dotted, 4 pixels in: every other pixel of the frame inverted.
        const Colour inverted = Rgb(0, 0, 255);
        // The dots follow the sum of x and y. 4 + 12, 12 + 4 and 55 + 11 are even and inverted,
        // while 4 + 13 is odd and keeps the background. Column 55 is 4 pixels in from the last
        // column, 59.
        EXPECT_EQ(PixelOf(image, 4, 12), inverted);
        EXPECT_EQ(PixelOf(image, 4, 13), yellow);
        EXPECT_EQ(PixelOf(image, 12, 4), inverted);
        EXPECT_EQ(PixelOf(image, 55, 11), inverted);
        EXPECT_EQ(PixelOf(image, 3, 12), yellow);
        EXPECT_EQ(PixelOf(image, 5, 12), yellow);
        image.save(QDir::temp().filePath("zem_clr_button_focused.png"));
    }
}

TEST(ClrButtonQt, ResetColorsTakesTheSystemTable) {
    CClrButton button("x");
    // The third colour is the disabled background. All three are set to values that the reset has
    // to replace.
    button.SetColors(Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9));
    EXPECT_EQ(button.Colors().disabledBackground, Rgb(7, 8, 9));
    button.ResetColors();
    EXPECT_EQ(button.Colors().background, vexo::GetSysColour(vexo::COLOR_BTNFACE));
    EXPECT_EQ(button.Colors().text, vexo::GetSysColour(vexo::COLOR_BTNTEXT));
    EXPECT_EQ(button.Colors().darkShadow, vexo::GetSysColour(vexo::COLOR_3DDKSHADOW));
}

// ---- tab control ----

struct TabWindow {
    TabWindow() {
        tab = new CMyTabCtrl(&window);
        // The base and the stride come before the first control, because each Add call turns the
        // page and local id into the full id with them.
        tab->SetBaseId(40000);
        tab->SetIdStride(1000);
        tab->InitPages();
        for (const char* name : {"Device", "Calibration", "Service"}) tab->addTab(name);
        tab->setGeometry(0, 0, 400, 260);
        // The placing flags refer to the control added just before, so the order of these calls is
        // part of the layout. Moving one moves those after it. A control without flags starts
        // again at the page's starting point.
        check = tab->AddCheckBox(1, "Relay", 3, 0, 0, 0, 0);
        edit = tab->AddEdit("12", 4, 0, kPlaceBelow | kAlignLeft, 0, 6, 80);
        label = tab->AddStatic("Force", 5, 0, kPlaceRight | kAlignTop, 10, 0);
        // The control before this one is the static, so the button lines up with the label and not
        // with the edit field.
        button = tab->AddButton("Start", 6, 0, kPlaceBelow | kAlignLeft, 0, 6, 80, 0);
        page1Button = tab->AddButton("Read", 7, 1, 0, 0, 0, 80, 0);
        page1Slider = tab->AddSlider(0, 100, 30, 8, 1, kPlaceBelow, 0, 4, 200, 30);
        // The two combo boxes differ in what they report: local id 62 on page 2 becomes 42062,
        // which is a reported id, while 8 becomes 42008, which is not.
        combo = tab->AddComboBox("kN\nlbf\nN", 0, 62, 2, 0, 0, 0, 100, 200);
        plainCombo = tab->AddComboBox("a\nb", 0, 8, 2, kPlaceBelow, 0, 4, 100, 200);
        // Events are kept as pairs of full id and kind in order of arrival, so a test can compare
        // the whole sequence at once.
        QObject::connect(tab, &CMyTabCtrl::pageControlEvent, [this](int id, int kind) {
            events.push_back({id, kind});
        });
        window.resize(400, 260);
        Activate(window);
    }
    QWidget window;
    CMyTabCtrl* tab;
    QCheckBox* check;
    QLineEdit* edit;
    QLabel* label;
    QPushButton* button;
    QPushButton* page1Button;
    CCustomDrawSliderCtrl* page1Slider;
    QComboBox* combo;
    QComboBox* plainCombo;
    std::vector<std::pair<int, int>> events;
};

TEST(TabCtrlQt, ControlsCarryTheirIdsAndPlaces) {
    TabWindow w;
    EXPECT_EQ(vexo::qt::ControlId(w.check), 40003);
    EXPECT_EQ(vexo::qt::ControlId(w.page1Button), 41007);
    EXPECT_EQ(vexo::qt::ControlId(w.combo), 42062);
    EXPECT_EQ(w.tab->GetControl(7, 1), w.page1Button);
    // The same local id on another page is another control, and here there is none. A full id, as
    // in the next lookup, needs no page.
    EXPECT_EQ(w.tab->GetControl(7, 0), nullptr);
    EXPECT_EQ(w.tab->GetControl(41007), w.page1Button);
    EXPECT_TRUE(w.check->isChecked());
    EXPECT_EQ(w.tab->IsChecked(3, 0), 1);
    // Default sizes from the tab control's font; positions from the layout flags.
    const QFontMetrics metrics(w.tab->font());
    EXPECT_EQ(w.check->geometry(),
              QRect(10, 30, metrics.horizontalAdvance("Relay") + 16, metrics.height() + 4));
    // QRect's bottom is the last row inside the rectangle, so 1 is added to reach the edge and
    // then the offset of 6.
    EXPECT_EQ(w.edit->geometry(), QRect(10, w.check->geometry().bottom() + 1 + 6, 80, 20));
    // The edit's left edge, its width and the offset give 100.
    EXPECT_EQ(w.label->pos(), QPoint(10 + 80 + 10, w.edit->y()));
    EXPECT_EQ(w.button->x(), w.label->x());
    EXPECT_EQ(w.button->height(), metrics.height() + 8);
    // Top and bottom are reported relative to the page's starting height of 30, not to the tab
    // control itself.
    EXPECT_EQ(w.tab->GetControlTop(6, 0), w.button->y() - 30);
    EXPECT_EQ(w.tab->GetControlBottom(6, 0), w.button->y() + w.button->height() - 30);
    EXPECT_EQ(w.tab->GetControlText(4, 0), "12");
    EXPECT_EQ(w.tab->GetControlInt(4, 0), 12);
    w.edit->setText("Kraft \u00e4");
    // The length counts characters: six before the umlaut and the umlaut itself. In UTF-8 it would
    // be 8 bytes.
    EXPECT_EQ(w.tab->GetControlTextLength(4, 0), 7);
    // Text that does not start with a number reads as 0.
    EXPECT_EQ(w.tab->GetControlInt(4, 0), 0);
    // The low byte of 0x100 is 0, so the box is cleared although the value is not zero. The
    // returned 1 says that the control was found, and an unknown id gives 0.
    EXPECT_EQ(w.tab->SetCheck(3, 0x100, 0), 1);  // the low byte counts
    EXPECT_FALSE(w.check->isChecked());
    EXPECT_EQ(w.tab->SetCheck(99, 1, 0), 0);
    // The slider is on a page that is not showing. Its value can be set all the same.
    EXPECT_EQ(w.tab->SetSliderPos(8, 70, 1), 1);
    EXPECT_EQ(w.page1Slider->value(), 70);
    // An unknown combo box reads as 0, which is also the answer for a first item selected.
    EXPECT_EQ(w.tab->GetComboSel(99, 2), 0);
}

TEST(TabCtrlQt, SelectPageHidesThePreviousPageAndShowsTheNew) {
    TabWindow w;
    const std::vector<QWidget*> page0 = {w.check, w.edit, w.label, w.button};
    const std::vector<QWidget*> page1 = {w.page1Button, w.page1Slider};
    const std::vector<QWidget*> page2 = {w.combo, w.plainCombo};
    // True when each widget in the list has the wanted state. Qt counts a widget as visible just
    // when its parents are shown too, which the fixture has seen to.
    auto visible = [](const std::vector<QWidget*>& ws, bool v) {
        for (QWidget* x : ws)
            if (x->isVisible() != v) return false;
        return true;
    };
    EXPECT_TRUE(visible(page0, true));
    EXPECT_TRUE(visible(page1, false));
    EXPECT_TRUE(visible(page2, false));
    w.tab->SelectPage(1);
    EXPECT_EQ(w.tab->currentIndex(), 1);
    EXPECT_TRUE(visible(page0, false));
    EXPECT_TRUE(visible(page1, true));
    EXPECT_TRUE(visible(page2, false));
    // The current page again changes nothing, not even a control its owner hid.
    w.page1Slider->hide();
    w.tab->SelectPage(1);
    EXPECT_FALSE(w.page1Slider->isVisible());
    EXPECT_TRUE(w.page1Button->isVisible());
    // The user's tab change.
    w.tab->setCurrentIndex(2);
    EXPECT_EQ(w.tab->Pages().CurrentPage(), 2);
    EXPECT_TRUE(visible(page1, false));
    EXPECT_TRUE(visible(page2, true));
    EXPECT_TRUE(visible(page0, false));
    w.window.grab().save(QDir::temp().filePath("zem_tab_ctrl_page2.png"));
}

TEST(TabCtrlQt, SpaceReleaseReachesTheOwnerAfterTheEvents) {
    TabWindow w;
    w.button->setFocus();
    // A release without a press does not click the button, so the event seen below comes from the
    // key release itself.
    QTest::keyRelease(w.button, Qt::Key_Space);
    EXPECT_TRUE(w.events.empty()) << "posted, not sent";
    // Posted events wait in the queue until it is pumped, so an owner is not called in the middle
    // of the widget's own key handling.
    test::Pump();
    EXPECT_EQ(w.events, (std::vector<std::pair<int, int>>{{40006, 1}}));
    w.events.clear();
    QTest::mousePress(w.check, Qt::LeftButton);
    QTest::mouseRelease(w.check, Qt::LeftButton);
    test::Pump();
    // Pressing and releasing the mouse give two events, kind 2 and then kind 0, and the queue
    // keeps them in that order.
    EXPECT_EQ(w.events, (std::vector<std::pair<int, int>>{{40003, 2}, {40003, 0}}));
    EXPECT_FALSE(w.check->isChecked()) << "the click still reaches the check box";
}

TEST(TabCtrlQt, AControlGoneBeforeItsEventReportsNothing) {
    TabWindow w;
    QTest::keyRelease(w.button, Qt::Key_Space);
    // The event is already queued when its button goes. It must be dropped on delivery without
    // touching the deleted widget.
    delete w.button;
    test::Pump();
    EXPECT_TRUE(w.events.empty());
    // The tab control has let go of the button as well: the lookup gives null and the position
    // reads 0.
    EXPECT_EQ(w.tab->GetControl(6, 0), nullptr);
    EXPECT_EQ(w.tab->GetControlTop(6, 0), 0);
    // Nor does anything arrive from a tab control gone before its events.
    QTest::keyRelease(w.check, Qt::Key_Space);
    // The window no longer has this child, so it will not delete it again. From here on w.tab must
    // not be used.
    delete w.tab;
    test::Pump();
    EXPECT_TRUE(w.events.empty());
}

TEST(TabCtrlQt, UserComboChoiceIsReportedProgramChoiceIsNot) {
    TabWindow w;
    w.tab->SelectPage(2);
    // A choice made by the program changes the selection but posts no event, so an owner that sets
    // a value does not hear its own change back.
    w.tab->SetComboSel(62, 1, 2);
    EXPECT_EQ(w.tab->GetComboSel(62, 2), 1);
    test::Pump();
    EXPECT_TRUE(w.events.empty());
    w.combo->setFocus();
    // End jumps to the last of the three items, index 2, as a user would from the keyboard.
    QTest::keyClick(w.combo, Qt::Key_End);
    EXPECT_EQ(w.combo->currentIndex(), 2);
    test::Pump();
    EXPECT_EQ(w.events, (std::vector<std::pair<int, int>>{{42062, 1}}));
    // A combo box outside the reported ids says nothing of its choices.
    w.events.clear();
    QTest::keyClick(w.plainCombo, Qt::Key_End);
    EXPECT_EQ(w.plainCombo->currentIndex(), 1);
    test::Pump();
    EXPECT_TRUE(w.events.empty());
}

TEST(TabCtrlQt, UpAndDownMoveTheFocusOnThePage) {
    TabWindow w;
    // Setting the focus directly does not touch the focus index. That is why the first Down goes
    // to the check box and not to the control after the edit field.
    w.edit->setFocus();
    test::Pump();
    QTest::keyClick(w.edit, Qt::Key_Down);  // from no focus index: the first focusable control
    test::Pump();
    EXPECT_TRUE(w.check->hasFocus());
    QTest::keyClick(w.check, Qt::Key_Down);
    test::Pump();
    EXPECT_TRUE(w.edit->hasFocus());
    QTest::keyClick(w.edit, Qt::Key_Down);  // past the static
    test::Pump();
    EXPECT_TRUE(w.button->hasFocus());
    QTest::keyClick(w.button, Qt::Key_Down);  // the last one of page 0 keeps it
    test::Pump();
    EXPECT_TRUE(w.button->hasFocus());
    // The index counts the static too: check box 0, edit 1, label 2, button 3.
    EXPECT_EQ(w.tab->Pages().FocusIndex(), 3);
    QTest::keyClick(w.button, Qt::Key_Up);
    test::Pump();
    EXPECT_TRUE(w.edit->hasFocus());
    // Up and Down never reach a page control.
    w.tab->SelectPage(2);
    w.combo->setFocus();
    // A combo box would normally step to its next item on Down. The key is taken before it gets
    // there, so the selection stays at 0 and nothing is reported.
    QTest::keyClick(w.combo, Qt::Key_Down);
    test::Pump();
    EXPECT_EQ(w.combo->currentIndex(), 0);
    EXPECT_TRUE(w.events.empty());
}

}  // namespace
}  // namespace zem::qt
