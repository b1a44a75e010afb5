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
#include "zem/ui/language_store.h"

namespace zem::test {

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
    static void Put(CDataObject* row, const char* field, double value) { Put(row, field, vexo::Variant(value)); }
    static void Counts(CDataObject* curve, const char* flag, bool counts) {
        Put(curve, flag, vexo::Variant::Bool(counts));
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
