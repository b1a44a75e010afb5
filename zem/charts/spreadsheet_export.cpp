/*
 * Exports the curves of the selected session to a workbook and a semicolon-separated text file,
 * then opens the text file. Samples of both devices are matched to curves by index, scaled to
 * display units and formatted into rows, which one sheet object collects in a single transaction.
 * Normally the text file is converted from the finished workbook; a session too long for a
 * workbook fills both separately. Failures reach the user as messages from the view, and the
 * calculations are run on the session again at the end.
 */
#include "zem/charts/spreadsheet_export.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/debug_sink.h"
#include "platform/document_opener.h"
#include "platform/ui_dispatcher.h"
#include "platform/xls_workbook.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/report_texts.h"
#include "zem/charts/spreadsheet.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/calculations.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// Device 1's formats of a force and of a height value, without unit.
constexpr int kForceValueFormat = 3;
constexpr int kHeightValueFormat = 9;

// The order is that of the cells built by Row and of the column types, so all three must be
// changed together.
constexpr int kHeaderTextIds[] = {10118, 1759, 10076, 10077, 10126, 10065};

// The format comes from the device at run time and must take exactly one double. A result of 64
// characters or more is cut to fit the buffer.
std::string Formatted(const std::string& format, double value) {
    char text[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), value);
#pragma GCC diagnostic pop
    return text;
}

bool Exists(const std::string& path) {
    // With an error code the check does not throw; a path that cannot be examined counts as not
    // existing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The value of a series at the ordinal when it belongs to curve i; else 0.
double ValueAt(const CStatisticSeries* series, int ordinal, int i) {
    if (!series) return 0.0;
    // The ordinal was found in the force series, so another series may hold a different curve at
    // that place.
    const StatisticSample& sample = series->GetSample(ordinal);
    return sample.curveIndex == i ? sample.value : 0.0;
}

// Calculations without force entries are treated as absent, both for the export and for the
// recalculation at its end.
CCalculations* WithForceEntries(CCalculations* calculations) {
    return calculations && CStatisticSeries::GetCount(calculations->GetForceSeries()) > 0 ? calculations
                                                                                          : nullptr;
}

std::string Text(int id) {
    const char* text = g_languageStore.GetText(id);
    return text ? text : "";
}

}  // namespace

ExportDeviceSeries ExportDeviceSeries::Of(const CCalculations* calculations) {
    if (!calculations) return {};
    return {calculations->GetForceSeries(), calculations->GetHeightSeries(),
            calculations->GetTemperatureSeries()};
}

CExportRowBuilder::CExportRowBuilder(const ExportDeviceSeries& device1, const ExportDeviceSeries& device2,
                                     ExportRowFormat format)
    : device1_(device1), device2_(device2), format_(std::move(format)) {}

// Looks up curve i in the force series, whose ordinals start at 1 and whose curve indexes must
// ascend. The cursor survives between calls, so going through the curves in order takes about one
// step each. With entries for curves 1 and 3 and the cursor at 2, asking for curve 2 steps back to
// 1, forward to 2, finds curve 3 and returns the unset values.
CExportRowBuilder::Values CExportRowBuilder::Find(const ExportDeviceSeries& series, int* cursor, int i) {
    Values values;
    const CStatisticSeries* key = series.force;
    if (!key) return values;
    const int count = key->GetCount();
    int& at = *cursor;
    while (key->GetSample(at).curveIndex > i && at > 1) --at;
    while (key->GetSample(at).curveIndex < i && at < count) ++at;
    if (key->GetSample(at).curveIndex != i) return values;
    values.force = ValueAt(series.force, at, i);
    values.height = ValueAt(series.height, at, i);
    values.temperature = ValueAt(series.temperature, at, i);
    ++at;
    return values;
}

std::vector<std::string> CExportRowBuilder::Row(int i, const std::string& date) {
    const Values one = Find(device1_, &cursor1_, i);
    const Values two = Find(device2_, &cursor2_, i);
    std::vector<std::string> cells{std::to_string(i), date};
    // Both branches add three cells, which makes six with number, date and temperature. The force
    // of device 2 uses device 1's format but its own factor, and is left empty too when device 1
    // is absent.
    if (format_.device1) {
        cells.push_back(Formatted(format_.force, one.force * format_.forceFactor1));
        cells.push_back(Formatted(format_.height, one.height * format_.wayFactor));
        cells.push_back(Formatted(format_.force, two.force * format_.forceFactor2));
    } else {
        // Empty cells keep the temperature under its own header.
        cells.insert(cells.end(), 3, std::string());
    }
    cells.push_back(Formatted("%5.1f", one.temperature));
    return cells;
}

std::vector<std::string> SpreadsheetExportHeaders() {
    std::vector<std::string> headers;
    for (int id : kHeaderTextIds) headers.push_back(CaptionOrText(id));
    return headers;
}

// One type for each header, in the same order; the date goes in as text.
std::vector<std::string> SpreadsheetExportTypes() {
    return {"NUMBER", "TEXT", "NUMBER", "NUMBER", "NUMBER", "NUMBER"};
}

std::string SpreadsheetExportBase(const std::string& folder, const std::string& name) {
    std::string base = folder + name;
    // Both endings are tested because the two files share the base name: if P.xls and P(1).csv
    // exist, the result is P(2).
    for (int n = 1; Exists(base + ".xls") || Exists(base + ".csv"); ++n)
        base = folder + name + "(" + std::to_string(n) + ")";
    return base;
}

std::string SpreadsheetRowLimitText(const std::string& workbook, const std::string& text, int rows,
                                    int fits) {
    return "The session has " + std::to_string(rows) + " curves, more than a workbook holds: '" + workbook +
           "' gets the first " + std::to_string(fits) + ", '" + text + "' all " + std::to_string(rows) + ".";
}

std::string SpreadsheetSheetName(CDataObject* session) {
    std::string name = CDataObject::GetSafeDescriptionText(session);
    if (name.size() > kExportSheetNameLength) name.resize(kExportSheetNameLength);
    return name;
}

namespace {

// The header and the rows of curves 1 .. count (dates[i - 1] for curve i)
// into the sheet, committed.
bool FillSheet(CSpreadSheet& sheet, const ExportDeviceSeries& device1, const ExportDeviceSeries& device2,
               const ExportRowFormat& format, const std::vector<std::string>& dates, int count) {
    // A new builder for each sheet, so that a second filling does not start with the cursors at
    // the end of the series.
    CExportRowBuilder rows(device1, device2, format);
    sheet.BeginTransaction();
    // A failure anywhere skips the commit, so the rows collected so far are not written. Row 0 in
    // the loop below appends after the header.
    bool ok = sheet.AddHeaderRow(SpreadsheetExportHeaders(), false) &&
              sheet.SetColumnTypes(SpreadsheetExportTypes());
    for (int i = 1; ok && i <= count; ++i)
        ok = sheet.AddRow(rows.Row(i, dates[static_cast<size_t>(i) - 1]), 0, false);
    return ok && sheet.Commit();
}

// The sheet written and converted; the text file's path, or "" after a
// failure that the view was told of. A session longer than a workbook holds
// fills the workbook as far as it goes and writes every row to the text
// file; the user is told so before the work.
std::string WriteSheet(CSessionContext& context, CDataObject* session, DBChildren& curves, CCalculations* c1,
                       CCalculations* c2, const std::string& folder, IDeviceView& view) {
    ExportRowFormat format;
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    format.forceFactor1 = units.forceFactor1;
    format.forceFactor2 = units.forceFactor2;
    format.wayFactor = units.wayFactor;
    // The presence of the device decides the layout of the row, not whether it has calculations.
    CHardware* device1 = context.GetHardware(kValueForce1);
    format.device1 = device1 != nullptr;
    if (device1) {
        format.force = device1->FieldSet.GetFormat(kForceValueFormat);
        format.height = device1->FieldSet.GetFormat(kHeightValueFormat);
    }
    const ExportDeviceSeries series1 = ExportDeviceSeries::Of(c1), series2 = ExportDeviceSeries::Of(c2);

    // The dates from their column, without reading the curves.
    std::vector<std::string> dates;
    const auto date = [](const CDataRecord& record) {
        return CDataRecord::GetString(&record, curve_fields::kCreateDate);
    };
    if (!curves.CollectColumnValues({curve_fields::kCreateDate}, date, &dates)) {
        // Drops whatever the failed column read left behind. A curve that cannot be had gets an
        // empty date, so that dates[i - 1] still belongs to curve i.
        dates.clear();
        for (int i = 1; i <= curves.GetCount(); ++i) {
            CDataObject* curve = curves.GetItem(i);
            dates.push_back(curve ? date(*curve->GetRecord()) : std::string());
        }
    }
    const int count = static_cast<int>(dates.size());
    // One row of the worksheet is taken by the header.
    const int fits = static_cast<int>(vexo::XlsWorkbook::kMaxRows) - 1;

    const std::string base = SpreadsheetExportBase(folder, CDataObject::GetSafeNameText(context.Project()));
    if (count > fits)
        view.ShowMessageText(SpreadsheetRowLimitText(base + ".xls", base + ".csv", count, fits));
    CSpreadSheet sheet(base + ".xls", SpreadsheetSheetName(session), true);
    sheet.DeleteSheet();  // a new workbook has no sheet to drop
    std::string csv;
    if (count <= fits) {
        // Convert refuses a text file that already has fields; the free base name chosen above
        // rules that out.
        if (FillSheet(sheet, series1, series2, format, dates, count) && sheet.Convert(";", csv)) return csv;
        view.ShowMessageText(sheet.LastError());
        return {};
    }
    if (!FillSheet(sheet, series1, series2, format, dates, fits)) {
        view.ShowMessageText(sheet.LastError());
        return {};
    }
    csv = base + ".csv";
    // Converting the workbook would carry over only its first rows, so the text file is filled
    // from the series again.
    CSpreadSheet text(csv, ";", false);
    if (FillSheet(text, series1, series2, format, dates, count)) return csv;
    view.ShowMessageText(text.LastError());
    return {};
}

}  // namespace

void ExportSessionToSpreadsheet(CSessionContext* context, const std::string& programFolder, IDeviceView& view,
                                vexo::IDocumentOpener& opener, const vexo::UiRelay* relay) {
    try {
        if (!context) return;
        CCalculations* c1 = WithForceEntries(context->GetCalculations(kValueForce1));
        CCalculations* c2 = WithForceEntries(context->GetCalculations(kValueForce2));
        std::string folder = programFolder;
        // The slash is needed because file names are appended directly, and it lets the folder be
        // cut off the path for the message.
        if (folder.empty() || folder.back() != '/') folder += '/';
        CDataObject* session = context->GetSelectedSession();
        DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
        if (curves && curves->GetCount() > 0) {
            const std::string csv = WriteSheet(*context, session, *curves, c1, c2, folder, view);
            if (!csv.empty()) {
                const std::string shown = csv.rfind(folder, 0) == 0 ? csv.substr(folder.size()) : csv;
                view.ShowMessageText(Text(kTextExportFile) + " '" + shown + "' " + Text(kTextExportSavedIn) +
                                     " '" + folder + "' ");
                // The text names the program; the written file is added to it.
                auto notOpened = [&view, csv] {
                    view.ShowMessageText(Text(kTextSpreadsheetNotOpened) + "\n" + csv);
                };
                // The callback may run after this function has returned, so it holds its own copy
                // of the path, while the view is held by reference and must still exist then. When
                // Open fails at once, the message is shown directly.
                if (!opener.Open(csv, relay ? relay->Wrap(notOpened) : std::function<void()>{})) notOpened();
            }
        }
        // Runs even when there were no curves or the writing failed; the session can be null here.
        for (CCalculations* c : {c1, c2})
            if (c) c->CalculateSession(session);
    } catch (const std::exception& e) {
        // An exception ends the export with a debug line at most and does not reach the caller.
        vexo::DebugPrintf("export to spreadsheet: %s\n", e.what());
    } catch (...) {
    }
}

}  // namespace zem
