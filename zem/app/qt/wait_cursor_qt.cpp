/*
 * Maps begin and end onto Qt's override cursor stack, so each begin needs its end.
 */
#include "zem/app/qt/wait_cursor_qt.h"

#include <QCursor>
#include <QGuiApplication>

namespace zem::qt {

void QtWaitCursor::BeginWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
void QtWaitCursor::EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace zem::qt
