/*
 * Turns what a widget's window or a canvas holds into a QImage and counts pixels in it. A check
 * first runs the events with Settle or WaitUntil, then takes pictures with ScreenPixels or
 * CanvasPixels and passes them to DifferingPixels or PixelsOfColour. Pictures and comparisons use
 * Format_RGB32, so that a scan line can be read as an array of QRgb. Where there is nothing to
 * read, the picture is a null image.
 */
#include "tests/support/qt/screen_check.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "platform/canvas.h"
#include "platform/qt/qpainter_canvas.h"
#include "tests/support/wait.h"

namespace vexo::test {

bool ScreenReadable() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("xcb");
}

QImage ScreenPixels(const QWidget* widget, const QRect& area) {
    if (!widget || !widget->isVisible()) return {};
    const QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    QScreen* screen = window ? window->screen() : nullptr;
    // A top-level widget has no window handle before its native window is made, and a window that
    // is not exposed has no contents to grab.
    if (!screen || !window->isExposed()) return {};
    // An empty area stands for the whole widget, but an area that lies wholly outside it clips to
    // nothing and gives a null image.
    QRect part = area.isEmpty() ? widget->rect() : area & widget->rect();
    if (part.isEmpty()) return {};
    // The backing store is kept in device pixels of the top-level window.
    const QPoint origin = widget->mapTo(top, part.topLeft());
    const QPixmap shot =
        screen->grabWindow(window->winId(), origin.x(), origin.y(), part.width(), part.height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

void Settle() {
    // Posted events first (update requests among them), then what they posted.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

::testing::AssertionResult WaitUntil(const std::function<bool()>& condition,
                                     std::chrono::milliseconds limit) {
    // The leading text selects the shared wait, so this is no call to itself. Events run inside
    // the condition, as the test's thread is also the one that must paint.
    return WaitUntil("the condition, Qt's events run",
                     [&] {
                         QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                         return condition();
                     },
                     {.limit = limit, .pause = std::chrono::milliseconds(2)});
}

QImage CanvasPixels(const vexo::ICanvas& canvas) {
    vexo::CanvasImage image;
    if (!canvas.ReadPixels(image) || image.IsNull()) return {};
    return vexo::qt::ToQImage(image).convertToFormat(QImage::Format_RGB32);
}

int DifferingPixels(const QImage& a, const QImage& b, const QRect& area) {
    const QRect all = area.isEmpty() ? a.rect() : area & a.rect();
    // The count covers the area clipped to a: for a of 10 by 10, b of 10 by 12 and no area it is
    // 100.
    if (a.size() != b.size()) return all.width() * all.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = all.top(); row <= all.bottom(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = all.left(); col <= all.right(); ++col)
            if (qRgb(qRed(p[col]), qGreen(p[col]), qBlue(p[col])) !=
                qRgb(qRed(q[col]), qGreen(q[col]), qBlue(q[col])))
                ++count;
    }
    return count;
}

int PixelsOfColour(const QImage& image, QColor colour, const QRect& area) {
    const QRect all = area.isEmpty() ? image.rect() : area & image.rect();
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    // RGB32 leaves the top byte without meaning, so it is set on both sides and only red, green
    // and blue decide.
    const QRgb wanted = colour.rgb() | 0xff000000u;
    int count = 0;
    for (int row = all.top(); row <= all.bottom(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        for (int col = all.left(); col <= all.right(); ++col)
            if ((p[col] | 0xff000000u) == wanted) ++count;
    }
    return count;
}

void SaveForLooking(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("ZEM_TEST_PICTURES"))
        image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace vexo::test
