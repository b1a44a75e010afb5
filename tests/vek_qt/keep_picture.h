// Saves a widget's picture (the test fails when it cannot), and keeps a copy
// in the folder VEK_KEEP_PNG names, for a look.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>

namespace vek {

inline void Keep(QWidget& w, const char* name) {
    QTemporaryDir dir;
    ASSERT_TRUE(w.grab().save(dir.filePath(name)));
    if (const char* keep = std::getenv("VEK_KEEP_PNG")) w.grab().save(QString(keep) + "/" + name);
}

}  // namespace vek
