// A station of device 1 and, when asked, device 2 whose newest session
// holds counting curves, opened in a session context for the plotter, with
// a layered recording canvas of 1800 x 1200 and helpers that fill a
// series and turn a device into another kind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/support/recording_canvas.h"
#include "zem/charts/plot_canvas.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem::test {

class ScaleSceneTest : public CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    }

    CDataObject* Curve(int i) const { return session_->GetChildListByName("CURVES")->GetItem(i); }

    // Device 1 a ZEM7101 and device 2 of kind2 (0: none); the newest session
    // has n curves that count for both and is evaluated.
    void Scene(int n, int32_t kind2 = 0) {
        project_ = ProjectWith(kDeviceZem7101, kind2);
        session_ = AddSession(project_, n);
        for (int i = 1; i <= n; ++i) {
            Counts(Curve(i), "bZEMCurve", true);
            if (kind2) Counts(Curve(i), "bTORVACurve", true);
        }
        CSessionContext& context = Open(project_);
        plotter.sessionContext = &context;
        for (unsigned kind : {0u, 2u})
            if (CCalculations* c = context.GetCalculations(kind)) c->CalculateSession(session_);
    }
    // The series of a kind (0 force 1, 1 way, 2 force 2) with these samples
    // and limits, in stored units.
    CStatisticSeries& Series(int kind) {
        CStatisticSeries* s = context_->GetSeries(kind);
        EXPECT_NE(s, nullptr) << kind;
        return *s;
    }
    static void Fill(CStatisticSeries& s, std::initializer_list<StatisticSample> samples) {
        s.Reset();
        for (const StatisticSample& v : samples) s.AddValue(v.curveIndex, v.value);
    }
    static void Limits(CStatisticSeries& s, double target, double upper, double lower) {
        s.target = target;
        s.upperLimit = upper;
        s.lowerLimit = lower;
    }
    // A live device shown as another kind (devices that start programs of
    // their own when made are given their kind this way).
    static void Retype(CHardware* device, int32_t kind) {
        ASSERT_NE(device, nullptr);
        device->DeviceType = kind;
        device->TypeEntry = DeviceTypeTable().Entry(kind);
    }

    vexo::test::RecordingCanvas& Composed() {
        return dynamic_cast<vexo::test::RecordingCanvas&>(canvas.Composed());
    }
    vexo::test::RecordingCanvas& Background() {
        return dynamic_cast<vexo::test::RecordingCanvas&>(canvas.Background());
    }
    void ClearLogs() {
        Composed().ClearLog();
        Background().ClearLog();
    }

    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

}  // namespace zem::test
