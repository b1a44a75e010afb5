/*
 * Leaves window sizes unchanged, and waits by processing application events with one-millisecond
 * sleeps against the system clock.
 */
#include "vekstation/uScreen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

#include "vekstation/vek/Screen.h"

namespace vek {

void ScaleToScreen(QWidget*) {}

void Delay(uint32_t ms) {
    Delay(
        ms, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, vexo::SystemClock(),
        [] { QThread::msleep(1); });
}

}  // namespace vek
