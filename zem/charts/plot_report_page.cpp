// One report page for a print layout: the header with the project and its
// devices, the panels of the layout or the session's notes, the footer with
// counts, temperatures, dates, page number and signature field; and the
// print logo in the top right corner.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "zem/base/date_time.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_rows.h"
#include "zem/charts/plot_text.h"
#include "zem/charts/plotter.h"
#include "zem/charts/print_style.h"
#include "zem/charts/report_texts.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"
#include "zem/ui/language_store.h"
#include "zem/ui/picture.h"

namespace zem {

namespace {

// The page of the session's notes, beside the print layouts.
constexpr int kLayoutNotes = 5;

constexpr int kTextNotes = 1207;
constexpr int kTextAuthor = 1130;
constexpr int kTextDate = 1759;
constexpr int kTextDevices = 1774;
constexpr int kTextServiceCycles = 1277;
constexpr int kTextAfterStart = 10029;
constexpr int kTextVersion = 1259;
constexpr int kTextPressId = 10063;
constexpr int kTextPrintDate = 10064;
constexpr int kTextTemperature = 10065;
constexpr int kTextSignature = 10066;
constexpr int kTextReport = 10072;
constexpr int kTextCurveCount = 10079;
constexpr int kTextLatestTest = 10080;
constexpr int kTextDoneBy = 10081;
constexpr int kTextSession = 10085;
constexpr int kTextPage = 10200;

constexpr const char* kProgramVersion = "2.1.23";
constexpr size_t kMaxNotesBytes = 2000;

std::string Text(int id) { return g_languageStore.GetText(id); }

// A binary field read as text, up to its first NUL.
std::string BlobText(CDataObject* row, const char* field) {
    // A missing row, record, blob or byte pointer gives an empty text, so callers need no test of
    // their own.
    const DBBlob* blob = row && row->GetRecord() ? row->GetRecord()->GetBlob(field) : nullptr;
    if (!blob || !blob->bytes) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(blob->bytes), blob->count);
    // Without a NUL, find returns npos and substr takes the whole blob, so the bytes need no
    // terminator.
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// The range is tested before the cast because converting an out-of-range double to int is
// undefined. NaN fails both comparisons and gives 0, and a fraction is cut off: 2.9 gives 2.
int IntField(CDataObject* row, const char* field) {
    const double v = FieldNumber(row, field);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : 0;
}

// The curve at a 1-based index; none for 0 or past the list.
CDataObject* CurveAt(CDataObject* session, int index) {
    if (!session || index < 1) return nullptr;
    DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
    return curves && index <= curves->GetCount() ? curves->GetItem(index) : nullptr;
}

// Child lists are numbered from 1, as in CurveAt, so the count is itself the index of the last
// curve.
CDataObject* LastCurve(CDataObject* session) {
    DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
    return curves && curves->GetCount() > 0 ? curves->GetItem(curves->GetCount()) : nullptr;
}

// Accepts a null curve or field set, so the series choice in DrawReportPage can pass on whatever
// it found.
bool CountsFor(CDataObject* curve, const CCurveFieldSet* fs) {
    return curve && fs && FieldFlag(curve, fs->CurveFlag);
}

// The format must take exactly two ints; a result longer than 63 characters is cut.
std::string Printed(const char* format, int a, int b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

// The page is built in a fixed order: choose session and curves, decide which series are shown,
// draw the panels, then header, notes and footer. The texts go straight onto the composed layer,
// so they have to follow RestoreBackground, which copies over that layer.
void CPlotter::DrawReportPage(CPlotCanvas& canvas, int layout, int page, int pages, bool atTop) {
    canvas.Clear();
    CreateResources();
    const CPlotResources& res = *Resources();
    vexo::ICanvas& dc = canvas.Composed();
    // Saved outside the try block and restored after the catch, so an exception from a row does
    // not leave the page's font or pen selected on the canvas.
    dc.SaveState();
    try {
        CSessionContext* ctx = sessionContext;
        CHardware* device1 = ctx ? ctx->GetHardware(kValueForce1) : nullptr;
        CHardware* device2 = ctx ? ctx->GetHardware(kValueForce2) : nullptr;
        CDataObject* project = ctx ? ctx->Project() : nullptr;

        // ---- which session and curves ----
        const bool measuring = (device1 && device1->Measuring) || (device2 && device2->Measuring);
        CDataObject* newest = nullptr;
        if (ctx && measuring) {
            DBChildren* sessions = project ? project->GetChildListByName(session_fields::kTable) : nullptr;
            newest = sessions && sessions->GetCount() > 0 ? sessions->GetItem(sessions->GetCount()) : nullptr;
        } else if (ctx) {
            newest = ctx->FinishedSession();
        }
        CDataObject* compareSession = ctx ? ctx->CompareSession() : nullptr;
        // Lists, header and footer describe this session: the newest if there is one, else the
        // comparison session. It can still be null, and the code below tests for that where it
        // matters.
        CDataObject* shown = newest ? newest : compareSession;
        CDataObject* measured = nullptr;
        CDataObject* reference = nullptr;
        if (newest) {
            // The selection is 1-based. Index 4 gives curve 4 as measured and curve 1 as its
            // reference; index 1 makes both the same curve; index 0 gives neither, so the page
            // falls back to the comparison curves even though a newest session exists.
            const int index = ctx->Selection().MeasuredCurve;
            measured = CurveAt(newest, index);
            reference = index >= 2 ? CurveAt(newest, 1) : measured;
        }
        const int compareIndex = ctx ? ctx->Selection().CompareCurve : 0;
        CDataObject* compare = CurveAt(compareSession, compareIndex);
        CDataObject* compareReference = compareIndex >= 2 ? CurveAt(compareSession, 1) : compare;
        const bool noMeasured = measured == nullptr;

        // ---- which series are shown ----
        const CCurveFieldSet* fs1 = GetFieldSet(kValueForce1);
        const CCurveFieldSet* fs2 = GetFieldSet(kValueForce2);
        bool show1 = false;
        bool show2 = false;
        // A series is shown if either the selected curve or its reference carries the flag of that
        // field set, so one of the two is enough. Comparison curves are consulted when there is no
        // measured curve, not in addition to one.
        if (measured) {
            show1 = CountsFor(measured, fs1) || CountsFor(reference, fs1);
            show2 = CountsFor(measured, fs2) || CountsFor(reference, fs2);
        } else {
            show1 = CountsFor(compare, fs1) || CountsFor(compareReference, fs1);
            show2 = CountsFor(compare, fs2) || CountsFor(compareReference, fs2);
            // The second force gets one more chance: if neither the selected comparison curve nor
            // the first one has it, the last curve of that session can still bring its panel onto
            // the page.
            if (!show2) {
                CDataObject* last = LastCurve(compareSession);
                if (CountsFor(last, fs2)) {
                    show2 = true;
                    compareReference = last;
                }
            }
        }
        // Indexed by panel: the first two belong to the first device and appear or vanish
        // together, the third belongs to the second device.
        const bool shownPanel[kPanels] = {show1, show1, show2};

        // ---- panels ----
        if (layout != kLayoutNotes) {
            // The statistics lists are drawn for every panel, without regard to shownPanel; the
            // value panels further down do follow it.
            if (layout == kLayoutStatistics) {
                for (int p = 0; p < kPanels; ++p) DrawCurveList(canvas, shown, p);
            } else if (layout == kLayoutPeakHistory || layout == kLayoutActualCurves ||
                       layout == kLayoutGaussianDistributions) {
                for (int p = 0; p < kPanels; ++p)
                    if (shownPanel[p]) DrawPanelScale(canvas, p, true, layout);
                // A separate loop, so that the scales of all shown panels are finished before the
                // first curve is drawn.
                for (int p = 0; p < kPanels; ++p) {
                    if (!shownPanel[p]) continue;
                    DrawPanelCurve(canvas, shown, p, true, layout);
                    if (layout == kLayoutActualCurves)
                        DrawExtremeCurves(canvas, measured, newest, compare, p, noMeasured);
                }
            }
            canvas.RestoreBackground();
            // The curve chart and the distribution draw on the composed layer:
            // after the copy, or the copy would wipe them.
            for (int p = 0; p < kPanels; ++p) {
                if (!shownPanel[p]) continue;
                if (layout == kLayoutActualCurves) DrawReportCurveChart(canvas, shown, p);
                if (layout == kLayoutGaussianDistributions) DrawReportGaussian(canvas, shown, p);
            }
            // The value panels come last of the panel drawings and so lie on top of charts and
            // distributions. They are drawn for each layout except the notes page.
            for (int p = 0; p < kPanels; ++p)
                if (shownPanel[p])
                    DrawValuePanel(canvas, p, measured, newest, compare, noMeasured, true, true, layout,
                                   false);
        }

        // ---- header ----
        const int W = canvas.width;
        SelectTextStyle(dc, res.TextArial30);
        dc.DrawText(CDataObject::GetNameText(project), vexo::Rect{0, 0, W, 30},
                    vexo::DT_CENTER | vexo::DT_VCENTER);
        dc.DrawText(GetRowDescription(project), vexo::Rect{0, 35, W, 70}, vexo::DT_CENTER | vexo::DT_VCENTER);
        dc.DrawText(Text(kTextReport), vexo::Rect{5, 10, W, 40}, 0);
        SelectTextStyle(dc, res.TextArial20);
        std::string devices = Text(kTextDevices);
        if (device1) {
            CDataObject* row = device1->GetDeviceRow();
            // The serial number stored with the session takes precedence over the one in the
            // device row, so a report keeps the number recorded with its data. The device row
            // fills in when the session has none.
            std::string serial = rowfield::Text(shown, session_fields::kSerialNumber).value_or(std::string());
            if (serial.empty()) serial = rowfield::Text(row, "SerialNumber").value_or(std::string());
            devices += " " + rowfield::Text(row, "Name").value_or(std::string()) + SerialNumberPart(serial) +
                       " - " + rowfield::Text(row, "Description").value_or(std::string());
            if (shown && fs1) devices += FirmwareVersionText(IntField(shown, fs1->Version));
        }
        if (device2) {
            CDataObject* row = device2->GetDeviceRow();
            // The separator depends on whether a first device was listed: a comma joins two
            // devices, while a second device alone follows the heading after a space.
            devices += device1 ? ", " : " ";
            if (row) devices += row->GetDisplayName(false, false);
            if (shown && fs2) devices += FirmwareVersionText(IntField(shown, fs2->Version));
        }
        dc.DrawText(devices, vexo::Rect{5, 70, W, 95}, 0);
        dc.DrawText(Text(kTextPressId) + ": " + rowfield::Text(project, "PressID").value_or(std::string()),
                    vexo::Rect{5, 50, W, 70}, 0);

        // ---- notes page ----
        if (layout == kLayoutNotes) {
            SelectTextStyle(dc, res.TextArial30);
            dc.DrawText(Text(kTextNotes), vexo::Rect{5, 100, W, 150}, 0);
            DBChildren* notes =
                shown ? shown->GetChildListByName(session_fields::kNotesList, 0, true) : nullptr;
            // The list is 1-based and the page prints its first note; further notes do not appear.
            CDataObject* note = notes && notes->GetCount() > 0 ? notes->GetItem(1) : nullptr;
            if (note) {
                SelectTextStyle(dc, res.TextArial20);
                dc.DrawText(Text(kTextAuthor), vexo::Rect{5, 170, W, 200}, 0);
                dc.DrawText(rowfield::Text(note, "Author").value_or(std::string()),
                            vexo::Rect{120, 170, W, 200}, 0);
                dc.DrawText(Text(kTextDate) + ":", vexo::Rect{5, 200, W, 230}, 0);
                dc.DrawText(rowfield::Text(note, "CreateDate").value_or(std::string()),
                            vexo::Rect{120, 200, W, 230}, 0);
                // The note body is a binary field, so it is read through BlobText. The limit
                // counts bytes, not characters, and is applied before the text reaches the canvas.
                dc.DrawText(CutToBytes(BlobText(note, "Notes"), kMaxNotesBytes), vexo::Rect{5, 250, W, 650},
                            0);
            }
        }

        // ---- footer ----
        const int curveCount = shown ? shown->GetChildRowCountByName(curve_fields::kTable) : 0;
        // The footer needs a session with at least one curve. A null session counts as 0, so
        // everything inside the block can use shown without another test.
        if (curveCount >= 1) {
            const int H = pageHeight;
            // Without atTop the whole footer moves up by 100 px. With a page height of 1600, yf is
            // 1400 + 90 = 1490 at the top setting and 1390 otherwise; ys is 1320 or 1220.
            const int shift = atTop ? 0 : 100;
            const int yf = static_cast<int>(H * 3.5 / 4) + 90 - shift;
            const int ys = static_cast<int>(H * 3.2 / 4) + 40 - shift;
            const int W4 = static_cast<int>(pageWidth / 4);
            // Three quarters of the page width: the left column of texts ends here and the page
            // number begins here, so the two cannot run into each other.
            const int R = W4 * 3;
            CDataObject* first = CurveAt(shown, 1);
            CDataObject* last = LastCurve(shown);
            SelectTextStyle(dc, res.TextArial20);
            // The service line is printed when the first device is the sole one. A negative
            // remaining count selects the fixed text instead of a number, and an unreadable count
            // is shown as 0 because IntField returns that.
            if (device1 && !device2) {
                const int remaining = IntField(shown, session_fields::kRemainingCurves);
                dc.DrawText(Text(kTextServiceCycles) + " " +
                                (remaining < 0 ? Text(kTextAfterStart) : std::to_string(remaining)),
                            vexo::Rect{5, yf - 80, W, yf - 60}, 0);
            }
            std::string version = Text(kTextVersion);
            // The four-character placeholder is replaced by the program version. A translation
            // without it is printed unchanged.
            if (const size_t at = version.find("$$$$"); at != std::string::npos)
                version.replace(at, 4, kProgramVersion);
            dc.DrawText(version, vexo::Rect{5, yf - 60, R, yf - 40}, 0);
            dc.DrawText(Text(kTextCurveCount) + " " + std::to_string(curveCount),
                        vexo::Rect{5, yf - 40, R, yf - 20}, 0);
            const double unit = FieldNumber(shown, session_fields::kUnitTemp);
            // The curve count comes from a row count but the curves from the child list, so each
            // curve is tested again; dashes stand for one that could not be fetched.
            const std::string t1 =
                first ? TemperatureValueText(FieldNumber(first, curve_fields::kTemperature), unit) : "-----";
            const std::string t2 =
                last ? TemperatureValueText(FieldNumber(last, curve_fields::kTemperature), unit) : "-----";
            dc.DrawText(Text(kTextTemperature) + ": " + t1 + " 'C - " + t2 + " 'C",
                        vexo::Rect{5, yf - 20, R, yf}, 0);
            dc.DrawText(Text(kTextLatestTest) + " " +
                            rowfield::Text(last, curve_fields::kCreateDate).value_or(std::string()),
                        vexo::Rect{5, yf, R, yf + 20}, 0);
            dc.DrawText(Text(kTextSession) + ": " + CDataObject::GetDescriptionText(shown),
                        vexo::Rect{5, yf + 20, R, yf + 40}, 0);
            const SystemTime now = GetLocalTimeNow();
            char date[64];
            std::snprintf(date, sizeof date, "%02d-%02d-%04d %02d:%02d:%02d", now.wDay, now.wMonth, now.wYear,
                          now.wHour, now.wMinute, now.wSecond);
            dc.DrawText(Text(kTextPrintDate) + " " + date, vexo::Rect{5, yf + 40, R, yf + 60}, 0);
            dc.DrawText(Text(kTextPage) + Printed(" %d / %d", page, pages),
                        vexo::Rect{R, yf + 30, static_cast<int>(W4 * 3.85), yf + 50}, vexo::DT_RIGHT);
            SelectTextStyle(dc, res.TextArial30);
            // The caption is right-aligned to end at W / 2 + 50 and the signature box starts at W
            // / 2 + 75, so a gap of 25 px stays between them at any width.
            dc.DrawText(Text(kTextDoneBy),
                        vexo::Rect{static_cast<int>(W / 5.5 + 125), ys + 80, W / 2 + 50, ys + 120},
                        vexo::DT_RIGHT);
            // The signature box with the brush the page has: drawings give back what they select.
            const vexo::Rect box{W / 2 + 75, ys + 70, static_cast<int>(W4 * 3.5 + 75), ys + 120};
            const vexo::Pen pen = dc.CurrentPen();
            dc.SelectPen(res.Pen1Black);
            dc.Rectangle(box);
            dc.SelectPen(pen);
            SelectTextStyle(dc, res.TextArial20);
            // The name of the session's author stands below the box; a session without one gets
            // the general signature caption there.
            std::string author = rowfield::Text(shown, session_fields::kAuthor).value_or(std::string());
            if (author.empty()) author = Text(kTextSignature);
            dc.DrawText(author, vexo::Rect{box.left, ys + 125, box.right, ys + 145}, vexo::DT_CENTER);
        }
    } catch (const std::exception&) {
        // A row that cannot be read ends the page; what was drawn stays.
    }
    dc.RestoreState();
}

// Draws the given picture if it is loaded, otherwise the built-in bitmap, scaled with its
// proportions kept. Only the ratio of the size is used, so its unit does not matter.
void CPlotter::DrawPrintLogo(CPlotCanvas& canvas, const CPicture* logo) {
    const bool picture = logo && logo->IsLoaded();
    const vexo::Size size = picture ? logo->GetHimetricSize() : vexo::Size{kPrintLogoWidth, kPrintLogoHeight};
    // Both dimensions are divisors below, so an empty size must end here.
    if (size.cx <= 0 || size.cy <= 0) return;
    // Fitted to the width and to the height of the 300 x 150 box.
    const int64_t hw = int64_t(size.cy) * 300 / size.cx;
    // hw is the height at the full width of 300, wh the width at the full height of 150. The
    // products are formed in 64 bits because a large size times 300 could overflow an int.
    const int64_t wh = int64_t(size.cx) * 150 / size.cy;
    int64_t width = 300;
    int64_t height = 150;
    // At least one fit overshoots the box, so the other is taken. A 400 x 100 picture has hw 75
    // and wh 600 and becomes 300 x 75; a 100 x 100 one has hw 300 and wh 150 and becomes 150 x
    // 150.
    if (300 < wh || 150 < hw) {
        if (300 >= wh) {
            width = wh;
        } else if (150 >= hw) {
            height = hw;
        }
    } else if (150 * wh < 300 * hw) {
        height = hw;
    } else {
        width = wh;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // The logo is anchored at its right side, 50 px from the canvas edge, so a narrow picture
    // moves right instead of leaving a wider gap.
    const int x = canvas.width - w - 50;
    if (picture) {
        logo->Draw(canvas.Composed(), x, 0, w, h);
        return;
    }
    CPicture bitmap;
    // If the resource cannot be loaded, the corner simply stays empty and the page is otherwise
    // unaffected.
    if (bitmap.LoadFromResource(kPrintLogoBitmap, "BITMAP")) bitmap.Draw(canvas.Composed(), x, 0, w, h);
}

}  // namespace zem
