/*
 * Shows a picture with text lines while the UI thread is busy. LoadPicture hands a decoded bitmap
 * to the model, and Show(true) lets the model open its surface before the widget is sized, centred
 * and brought up. The line setters change the model and, when it answers true, repaint the region
 * it names at once. paintEvent draws only while the model has a picture and is open, so a picture
 * is loaded before the window is shown.
 */
#include "zem/app/qt/splash_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>

#include "platform/qt/qpainter_canvas.h"
#include "platform/resources.h"

namespace zem::qt {

namespace {
constexpr int kExposeWaitMs = 2000;
}

CSplashWindow::CSplashWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::BusyCursor);
}

CSplashWindow::~CSplashWindow() { Close(); }

bool CSplashWindow::LoadPicture(int bitmapId) {
    vexo::CanvasImage image;
    if (!vexo::qt::DecodeCanvasImage(vexo::FindResource("BITMAP", bitmapId), image)) return false;
    model_.SetPicture(std::move(image));
    return true;
}

void CSplashWindow::Show(bool visible) {
    if (!visible) {
        hide();
        model_.CloseWindow();
        return;
    }
    // A repeated Show(true) ends here, so an open window is neither moved nor waited for again.
    if (model_.IsOpen()) return;
    vexo::qt::QImageSurfaceFactory surfaces;
    if (!model_.OpenWindow(surfaces)) return;
    const vexo::Rect client = model_.Client();
    setFixedSize(client.Width(), client.Height());
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect g = screen->geometry();
        // QRect::right() is one less than left plus width, so the edge is worked out here. On a
        // screen at left 1920 and 1920 wide, a picture 400 wide goes to (1920 + 3840 - 400) / 2 =
        // 2680.
        const int right = g.left() + g.width();
        const int bottom = g.top() + g.height();
        move((g.left() + right - client.Width()) / 2, (g.top() + bottom - client.Height()) / 2);
    }
    show();
    // The UI thread goes on with its work next: let the window come up now, so
    // that the repaints of the lines reach the screen. Bounded.
    QElapsedTimer waited;
    waited.start();
    // Clicks and keys stay queued during these rounds, but timers and posted events can still run
    // inside Show.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSplashWindow::SetLeftLine(const std::string& text, bool repaint, int line) {
    if (model_.SetLeftLine(text, repaint, line)) RepaintNow();
}

void CSplashWindow::SetRightLine(const std::string& text, bool repaint, int line) {
    if (model_.SetRightLine(text, repaint, line)) RepaintNow();
}

// The model's window is closed before the picture is freed, so no later paint looks for a picture
// that has gone.
void CSplashWindow::Close() {
    Show(false);
    model_.FreePicture();
}

void CSplashWindow::RepaintNow() {
    const vexo::Rect r = model_.RepaintRegion();
    repaint(r.left, r.top, r.Width(), r.Height());
}

void CSplashWindow::paintEvent(QPaintEvent* event) {
    if (!model_.HasPicture() || !model_.IsOpen()) return;
    ++paints_;
    // Read before Paint, so that it tells about earlier paints and not about this one.
    const bool wasPainted = model_.FirstPaintDone();
    vexo::qt::QPainterCanvas screen(this);
    model_.Paint(screen, model_.Client());
    // An exposed part outside the strip comes from the kept copy of the window.
    const QRect exposed = event->rect();
    const vexo::Rect strip = CSplashModel::StatusStrip(model_.Client());
    if (wasPainted && !QRect(strip.left, strip.top, strip.Width(), strip.Height()).contains(exposed) &&
        model_.Surface())
        screen.CopyFrom(exposed.x(), exposed.y(), exposed.width(), exposed.height(), *model_.Surface(),
                        exposed.x(), exposed.y());
}

void InstallConversionProgressSplash() {
    // Every call makes a new window without an owner, already shown, and passes its ownership to
    // the caller.
    SetConversionProgressFactory([]() -> std::unique_ptr<IConversionProgressWindow> {
        auto splash = std::make_unique<CSplashWindow>();
        splash->LoadPicture(kConversionBitmap);
        splash->Show(true);
        return splash;
    });
}

}  // namespace zem::qt
