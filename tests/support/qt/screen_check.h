// What a window really shows, for tests that look at the screen: the pixels
// that the window system holds for a widget, read back with
// QScreen::grabWindow. On the offscreen platform (the tests' default) that
// is the window's backing store as last flushed, on xcb the X server's
// window contents. Unlike QWidget::grab(), nothing is painted afresh: a
// widget that failed to paint shows its old pixels here as well.
//
// Widget tests take it with zem_test_screen; the in-process program test
// too (it links no application object of its own).
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <chrono>
#include <functional>
#include <string>

class QWidget;

namespace vexo {
class ICanvas;
}  // namespace vexo

namespace vexo::test {

// True when the platform hands out window contents (offscreen, xcb).
bool ScreenReadable();

// The pixels of the widget's rectangle as its window shows them; area, when
// given, is in the widget's coordinates and clipped to it. Pending paints are
// not run first: call Settle() or WaitUntil() for that. Null when the widget's
// window is not shown.
QImage ScreenPixels(const QWidget* widget, const QRect& area = QRect());

// Runs the events that are due (posted events, paints and their flushes).
void Settle();

// The shared wait (tests/support/wait.h) with the events run before every
// look; false when the time is up first. The bound is for a loaded machine:
// several seconds.
::testing::AssertionResult WaitUntil(const std::function<bool()>& condition,
                                     std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

// A canvas's pixels (a plot canvas's layer); null when it keeps none.
QImage CanvasPixels(const vexo::ICanvas& canvas);

// How many pixels of area (all of a when empty) differ between the two
// images; every pixel of the area counts when the sizes differ.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area = QRect());
// How many pixels of area (all when empty) have exactly this colour.
int PixelsOfColour(const QImage& image, QColor colour, const QRect& area = QRect());

// Saves the image as <name>.png into $ZEM_TEST_PICTURES when that is set,
// so that a developer can look at what a test saw.
void SaveForLooking(const QImage& image, const std::string& name);

}  // namespace vexo::test
