/*
 * Gives the lines their meaning for one device: a greeting going out, and coming in either a ready
 * mark or a crimp that is counted and saved. A line that matches neither leaves the device
 * unchanged.
 */
#include "tests/control/peak/peak_packages.h"

#include <cstdlib>

#include "platform/variant.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem::peak {

// Any command other than kHello yields an empty line, which the codec sends as a lone newline.
void PeakPackages::FillRequest() { Line = Command == kHello ? "HELLO" : ""; }

void PeakPackages::ProcessReceived() {
    if (Line == "READY") {
        device_.LastCommand = kReady;
    } else if (Line.rfind("PEAK ", 0) == 0) {
        device_.LastCommand = kPeak;
        // Skips the five characters of "PEAK ", so "PEAK 42.5" stores 42.5; text that is no number
        // stores 0.
        StoreCrimp(std::strtod(Line.c_str() + 5, nullptr));
    }
}

void PeakPackages::StoreCrimp(double force) {
    // Counted before the session lookup, so a crimp without a session still raises the count but
    // leaves no row.
    ++device_.CurveCount;
    CSessionContext* context = device_.GetContext();
    CDataObject* session = context ? context->GetNewestSession() : nullptr;
    if (!session) return;
    // A station of its own: each crimp its own row.
    DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
    CDataObject* row = curves ? curves->AddNew() : nullptr;
    if (!row) return;
    rowfield::TrySetValue(row, curve_fields::kTORVACurveFlag, vexo::Variant::Bool(true));
    rowfield::TrySetValue(row, curve_fields::kMaxTORVAForce, vexo::Variant(force));
    row->Save(false, true);
}

}  // namespace zem::peak
