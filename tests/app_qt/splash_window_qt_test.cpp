// The splash window offscreen: showing, immediate repaints and the
// conversion progress window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>

#include "platform/debug_sink.h"
#include "zem/app/qt/splash_window.h"

namespace zem::qt {
namespace {

// Takes the splash window through loading, showing, hiding and closing, and compares PaintCount
// before and after a call to tell lines drawn at once from lines merely stored. In the line
// setters the flag asks for an immediate repaint and the last number picks the line. The model
// keeps a line whether or not a window is shown, but painting needs a visible one. The last test
// reaches the same window through the conversion progress factory.
TEST(SplashWindowQt, ShowsThePictureWithoutActivating) {
    CSplashWindow splash;
    ASSERT_TRUE(splash.LoadPicture(kStartupBitmap));
    const vexo::Rect client = splash.Model().Client();
    EXPECT_GT(client.Width(), 0);
    splash.SetRightLine("V2.1.23", false, 0);
    splash.SetLeftLine("Initialization...", false, 0);
    splash.Show(true);
    // Lets the pending first paint happen now, so that it does not fall into the counts compared
    // below.
    QApplication::processEvents();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::Tool);
    EXPECT_TRUE(splash.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(splash.size(), QSize(client.Width(), client.Height()));
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt gives null when the cursor is on no screen; the primary screen is then the one
    // expected.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect g = screen->geometry();
    // Centred with a single division: on a screen from 0 with width 800, a window 300 wide starts
    // at (800 - 300) / 2 = 250.
    EXPECT_EQ(splash.pos(), QPoint((2 * g.left() + g.width() - client.Width()) / 2,
                                   (2 * g.top() + g.height() - client.Height()) / 2));

    const int before = splash.PaintCount();
    splash.SetLeftLine("L\xC3\xA4uft\xE2\x80\xA6", true, 0);  // drawn before the call returns
    EXPECT_EQ(splash.PaintCount(), before + 1);
    splash.SetLeftLine("Scanning com ports...", false, 0);
    // No events are processed in between, so a line set without the flag must leave the count
    // alone.
    EXPECT_EQ(splash.PaintCount(), before + 1);

    const QImage shot = splash.grab().toImage();
    const char* out = std::getenv("TEST_TMPDIR");
    shot.save(QString(out ? out : "/tmp") + "/splash_228.png");
    const int painted = splash.PaintCount();  // grabbing paints too
    EXPECT_EQ(shot.pixelColor(client.Width() / 2, client.Height() - 12), QColor(0, 0, 0))
        << "black strip of line 0";
    bool white = false;  // some text pixels in the strip
    // Searches the strip's rows, 5 pixels in from each side, and stops at the first pure white
    // pixel; the blended edges of letters do not count.
    for (int x = 5; x < client.Width() - 5 && !white; ++x)
        for (int y = client.Height() - 21; y < client.Height() - 2 && !white; ++y)
            white = shot.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_TRUE(white);
    EXPECT_NE(shot.pixelColor(client.Width() / 2, 5), QColor(0, 0, 0)) << "the picture above the strip";

    splash.Show(false);
    EXPECT_FALSE(splash.isVisible());
    splash.SetLeftLine("after", true, 0);  // lost: no window
    EXPECT_EQ(splash.PaintCount(), painted);
    splash.Close();
    EXPECT_FALSE(splash.Model().HasPicture());
}

TEST(SplashWindowQt, RepaintBeforeShowDrawsNothing) {
    CSplashWindow splash;
    ASSERT_TRUE(splash.LoadPicture(kStartupBitmap));
    splash.SetLeftLine("early", true, 0);
    EXPECT_EQ(splash.PaintCount(), 0);
    splash.Show(true);
    // Read after Show, which may paint by itself, so that only the repaint asked for below is
    // counted.
    const int shown = splash.PaintCount();
    splash.SetLeftLine("early", true, 0);
    EXPECT_EQ(splash.PaintCount(), shown + 1);
    EXPECT_TRUE(splash.Model().Line(0).set);
}

TEST(SplashWindowQt, WithoutPictureNoWindow) {
    CSplashWindow splash;
    EXPECT_FALSE(splash.LoadPicture(4711));
    // Must exist before Show, which reports the missing picture to the debug output.
    vexo::DebugCapture capture;
    splash.Show(true);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(capture.Contains("Error starting SplashThread\n"));
    splash.SetLeftLine("x", true, 0);
    EXPECT_TRUE(splash.Model().Line(0).set);
    EXPECT_EQ(splash.PaintCount(), 0);
}

TEST(SplashWindowQt, ConversionProgressWindowIsTheSplash) {
    InstallConversionProgressSplash();
    std::unique_ptr<IConversionProgressWindow> window = CreateConversionProgressWindow();
    // The factory is global and is taken out at once; the window already made is not affected.
    SetConversionProgressFactory(nullptr);
    ASSERT_TRUE(window);
    auto* splash = dynamic_cast<CSplashWindow*>(window.get());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->Model().HasPicture());
    const int before = splash->PaintCount();
    window->SetLeftLine("SCAN SCRUCTURE...", true, 1);
    EXPECT_EQ(splash->Model().Line(CSplashModel::LeftSlot(1)).text, "SCAN SCRUCTURE...");
    EXPECT_EQ(splash->PaintCount(), before + 1);
    window->SetRightLine("projects.db", false, 2);
    EXPECT_EQ(splash->Model().Line(5).text, "projects.db");
    const QImage shot = splash->grab().toImage();
    const char* out = std::getenv("TEST_TMPDIR");
    shot.save(QString(out ? out : "/tmp") + "/splash_240.png");
    // The window is owned through its interface, so splash dangles from here on.
    window.reset();  // closes the window
}

}  // namespace
}  // namespace zem::qt
