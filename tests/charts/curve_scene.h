// A project database with devices and a session context for the curve
// drawings: the built-in language table, the plot captions, metric units,
// a plotter laid out for 1800 x 1200, and helpers that store fields and
// curve blobs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/variant.h"
#include "tests/control/context_fixture.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/session_context.h"
#include "zem/ui/language_store.h"

namespace zem::test {

// Metric or imperial units: the factors, the unit captions and the value
// formats of the context's devices.
inline void UseUnits(bool metric, CPlotCaptions& captions, CSessionContext* context) {
    DisplayUnitSettings& u = GetDisplayUnitSettings();
    u.metric = metric;
    u.wayFactor = metric ? 1.0 : kImperialWayFactor;
    u.forceFactor1 = u.forceFactor2 = metric ? 1.0 : kImperialForceFactor;
    captions.Load(false, false);
    if (!context) return;
    for (CHardware* d : {context->GetFirstDevice(), context->GetSecondDevice()})
        if (d) d->FieldSet.BuildValueFormats();
}

class CurveSceneTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        saved_ = GetDisplayUnitSettings();
        GetDisplayUnitSettings() = DisplayUnitSettings{};
        ASSERT_TRUE(g_languageStore.Load(langDir_.path().c_str()));  // the built-in table
        g_languageStore.SetLanguage(1);
        captions.Load(false, false);
        plotter.captions = &captions;
        plotter.Layout(1800, 1200, false);
    }
    void TearDown() override {
        GetDisplayUnitSettings() = saved_;
        ContextTest::TearDown();
    }

    static void Put(CDataObject* row, const char* field, const vexo::Variant& value) {
        ASSERT_TRUE(row->GetRecord()->HasField(field)) << field;
        row->GetRecord()->SetValue(field, value, false);
        ASSERT_TRUE(row->Save(false, true)) << field;
    }
    static void Put(CDataObject* row, const char* field, double value) {
        Put(row, field, vexo::Variant(value));
    }
    static void Counts(CDataObject* curve, const char* flag, bool counts) {
        Put(curve, flag, vexo::Variant::Bool(counts));
    }
    // The curve fields of a session of both devices: n samples per curve, a
    // full scale of 1000 and the sample period.
    static void CurveFields(CDataObject* session, int n, double period) {
        for (const char* f : {"NumCurveValues", "NumCurveValuesTORVA"}) Put(session, f, double(n));
        for (const char* f : {"MaxDigiPeakForce", "MaxDigiPeakWay", "MaxDigiPeakForce_Device2"})
            Put(session, f, 1000.0);
        for (const char* f : {"SampleRate", "SampleRateTORVA"}) Put(session, f, period);
    }
    // The curve's stored values, 32 bits each.
    static void Samples(CDataObject* curve, const char* field, const std::vector<uint32_t>& values) {
        ASSERT_TRUE(curve->GetRecord()->HasField(field)) << field;
        curve->GetRecord()->SetBlob(field, reinterpret_cast<const uint8_t*>(values.data()),
                                    uint32_t(values.size() * 4), false);
        ASSERT_TRUE(curve->Save(false, true));
    }

    vexo::test::TempDir langDir_;
    DisplayUnitSettings saved_;
    CPlotCaptions captions;
    CPlotter plotter;
};

}  // namespace zem::test
