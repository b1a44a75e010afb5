// What the painted chart tests share: saving a canvas as a PNG picture into
// the folder named by ZEM_TEST_PICTURES (nothing without it), and the
// samples of a crimp curve.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/canvas.h"
#include "platform/qt/qpainter_canvas.h"

namespace zem::test {

inline void SavePicture(const vexo::ICanvas& dc, const char* name) {
    const char* out = std::getenv("ZEM_TEST_PICTURES");
    if (!out) return;
    vexo::CanvasImage image;
    ASSERT_TRUE(dc.ReadPixels(image));
    vexo::qt::ToQImage(image).save(QString(out) + "/" + name);
}

// A crimp of n samples: a flat start at base, a peak of top around 70 % of the stroke.
inline std::vector<uint32_t> CrimpSamples(int n, double base, double top) {
    std::vector<uint32_t> v(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const double s = double(i) / (n - 1);
        v[size_t(i)] = uint32_t(base + top * std::exp(-(s - 0.7) * (s - 0.7) / 0.01) * (s > 0.3 ? 1.0 : 0.0));
    }
    return v;
}

}  // namespace zem::test
