/*
 * Turns the report into a JPEG file, a PDF or a print job. Each command first lets the user choose
 * a layout, which the host remembers, and then draws every page off screen with RenderReportPage.
 * A saved page is encoded as JPEG, also inside the PDF, while a printed one is stretched onto the
 * printer's canvas. Files are written under a temporary name and renamed at the end. Helpers
 * report failure by returning false, and the commands catch exceptions, so that neither leaves a
 * command.
 */
#include "zem/charts/report_output.h"

#include <hpdf.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "platform/debug_sink.h"
#include "platform/document_opener.h"
#include "platform/encoding.h"
#include "platform/program_folder.h"
#include "platform/user_prompt.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/jpeg_encoder.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/print_style.h"
#include "zem/charts/report_host.h"
#include "zem/charts/report_texts.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

constexpr int kPdfJpegQuality = 100;
constexpr int kTextNotesTitle = 1207;
// Landscape A4 in points, the unit of PDF pages, before the print scale is applied.
constexpr double kPdfPageWidth = 842;
constexpr double kPdfPageHeight = 595;
// A share of the page on each side: at scale 1 the image starts 16.84 points from the left and is
// 842 - 33.68 = 808.32 wide.
constexpr double kPdfMargin = 0.02;

std::unique_ptr<CPlotCanvas> NewCanvas(vexo::ISurfaceFactory* factory) {
    return factory ? std::make_unique<CPlotCanvas>(factory) : std::make_unique<CPlotCanvas>();
}

// The state the error handler sees while a document is written.
struct PdfWriter {
    HPDF_Doc doc = nullptr;
    // Tells the handler whether an error belongs to the save. Only such an error fails the
    // document through failedSave; one raised while pages are built is logged and reset.
    bool saving = false;
    bool failedSave = false;
};

// Replaces the file by a fully written temporary beside it.
bool ReplaceFile(const std::string& temp, const std::string& file) {
    if (std::rename(temp.c_str(), file.c_str()) == 0) return true;
    // When the rename fails, the temporary is removed so that no partial name stays behind.
    std::remove(temp.c_str());
    return false;
}

// The host's wait cursor for the length of a command, also when the command ends by an exception.
class HostWaitCursor {
public:
    explicit HostWaitCursor(IReportHost& host) : host_(host) { host_.BeginWaitCursor(); }
    ~HostWaitCursor() { host_.EndWaitCursor(); }
    // Not copyable, because a copy's destructor would end the wait cursor a second time for one
    // begin.
    HostWaitCursor(const HostWaitCursor&) = delete;
    HostWaitCursor& operator=(const HostWaitCursor&) = delete;

private:
    IReportHost& host_;
};

}  // namespace

// Draws one page on a canvas of the given size without a window or printer behind it. The page
// number counts from 1. A plotter of its own is set up for each call, so pages share no drawing
// state through it.
bool RenderReportPage(CPlotCanvas& canvas, CSessionContext* context, const CPicture* logo, int layout,
                      int page, int pages, int width, int height) {
    canvas.InitForTarget(nullptr, width, height, false, false);
    const vexo::Brush white = vexo::Brush::SolidBrush(vexo::Rgb(255, 255, 255));
    canvas.Clear(&white);
    // Without a composed layer there is nothing to draw on, and the caller gets false before the
    // plotter is set up.
    if (!canvas.HasComposed()) return false;
    CPlotter plotter;
    plotter.sessionContext = context;
    // The order matters: the plotter needs its context and its layout for this size before it
    // creates resources and draws. The logo comes last and so lies over the page.
    plotter.Layout(unsigned(width), height, layout != 0);
    plotter.CreateResources();
    plotter.DrawReportPage(canvas, layout, page, pages, true);
    plotter.DrawPrintLogo(canvas, logo);
    return true;
}

bool EncodeJpeg(const CPlotCanvas& canvas, bool best, std::vector<uint8_t>* jpeg) {
    if (!jpeg) return false;
    jpeg->clear();
    std::vector<uint8_t> rows;
    int stride = 0;
    if (!canvas.ComposedBgrRows(rows, stride)) return false;
    // The canvas gives no row count, so it follows from the buffer: 12000 bytes at a stride of
    // 1200 are 10 rows.
    const int height = stride > 0 ? int(rows.size() / size_t(stride)) : 0;
    const int width = canvas.width;
    // The encoder is not told the stride, so the rows must be spaced just as it computes them from
    // the width; otherwise it would read them shifted.
    if (size_t(stride) != CJpegEncoder::RowStride(width)) return false;
    CJpegEncoder encoder(best ? kPdfJpegQuality : kReportJpegQuality);
    return encoder.Encode(rows.data(), width, height, jpeg) && !jpeg->empty();
}

bool WriteJpegFile(const CPlotCanvas& canvas, const std::string& file, bool best) {
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(canvas, best, &jpeg)) return false;
    const std::string temp = file + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // The file is closed before either result is tested.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(temp.c_str());
        return false;
    }
    return ReplaceFile(temp, file);
}

// A single layout goes into the PDF alone, even when the session has notes. Print-all ignores the
// chosen layout and takes 0 to 3, then the notes if there are any.
std::vector<int> ReportPdfPlan(int layout, bool printAll, bool hasNotes) {
    if (!printAll) return {layout};
    std::vector<int> plan = {0, 1, 2, 3};
    if (hasNotes) plan.push_back(kReportNotesLayout);
    return plan;
}

// Differs from the PDF plan for a single layout: with notes, layout 2 prints as two pages, the
// layout and the notes, where the PDF would have one.
std::vector<int> ReportPrintPlan(int layout, bool printAll, bool hasNotes) {
    if (printAll) return ReportPdfPlan(layout, true, hasNotes);
    std::vector<int> plan = {layout};
    if (hasNotes) plan.push_back(kReportNotesLayout);
    return plan;
}

std::string ReportLayoutTitle(int layout) {
    if (layout >= 0 && layout < kPrintLayoutCount) return CaptionOrText(kPrintLayoutTextIds[size_t(layout)]);
    if (layout == kReportNotesLayout) return CaptionOrText(kTextNotesTitle);
    return {};
}

std::string ReportFilePath(CDataObject* session, int suffixTextId) {
    const std::string suffix = suffixTextId == kTextPdfSuffix
                                   ? CaptionOrText(suffixTextId)
                                   : std::string(g_languageStore.GetText(suffixTextId));
    return vexo::ProgramFolder() + "/" + CDataObject::GetSafeDescriptionText(session) + suffix;
}

void PdfErrorHandler(unsigned long errorNo, unsigned long detailNo, void* userData) {
    vexo::DebugPrintf("PDF ERROR: error_no=%04X, detail_no=%u\n", unsigned(errorNo), unsigned(detailNo));
    if (auto* writer = static_cast<PdfWriter*>(userData)) {
        if (writer->saving) writer->failedSave = true;
        // The library keeps an error in the document and refuses further work until it is reset.
        // Resetting lets the remaining pages be written, but it also wipes the trace of a failed
        // save, which is why failedSave is noted first.
        if (writer->doc) HPDF_ResetError(writer->doc);
    }
}

bool WritePdf(const std::vector<PdfPageItem>& items, const PdfDocumentInfo& info, const std::string& file) {
    PdfWriter writer;
    // The handler gets the address of this local, so the document must be freed before the
    // function returns. Until HPDF_New has returned, writer.doc is null and the handler only logs.
    writer.doc = HPDF_New(&PdfErrorHandler, &writer);
    if (!writer.doc) {
        vexo::DebugOutput("error: cannot create PdfDoc object\n");
        return false;
    }
    HPDF_Doc doc = writer.doc;
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(doc, HPDF_INFO_AUTHOR, vexo::Utf8ToCp1252(info.author).c_str());
    char creator[64];
    std::snprintf(creator, sizeof creator, "%s (V%d.%d.%d%s)", "ZEM", 2, 1, 23, "");
    HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, creator);
    HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, vexo::Utf8ToCp1252(info.title).c_str());
    HPDF_SetInfoAttr(doc, HPDF_INFO_SUBJECT, "Report");
    HPDF_SetInfoAttr(doc, HPDF_INFO_KEYWORDS, "");
    HPDF_SetPageLayout(doc, HPDF_PAGE_LAYOUT_SINGLE);
    HPDF_Outline root = HPDF_CreateOutline(doc, nullptr, "Report", nullptr);
    HPDF_Outline_SetOpened(root, HPDF_TRUE);

    const double s = GetDisplayUnitSettings().printScale;
    for (const PdfPageItem& item : items) {
        HPDF_Page page = HPDF_AddPage(doc);
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        // Width and height replace the portrait size set just before, which makes the page
        // landscape and applies the scale.
        HPDF_Page_SetWidth(page, HPDF_REAL(kPdfPageWidth * s));
        HPDF_Page_SetHeight(page, HPDF_REAL(kPdfPageHeight * s));
        HPDF_Outline outline = HPDF_CreateOutline(doc, root, vexo::Utf8ToCp1252(item.title).c_str(), nullptr);
        HPDF_Destination dst = HPDF_Page_CreateDestination(page);
        // PDF coordinates start at the bottom left, so the page height is the top edge; the
        // bookmark opens there at zoom 1.
        HPDF_Destination_SetXYZ(dst, 0, HPDF_Page_GetHeight(page), 1);
        HPDF_Outline_SetDestination(outline, dst);
        // An empty or unreadable JPEG gives no image; the page and its bookmark stay, and the
        // document goes on.
        HPDF_Image image =
            item.jpeg.empty() ? nullptr
                              : HPDF_LoadJpegImageFromMem(doc, item.jpeg.data(), HPDF_UINT(item.jpeg.size()));
        if (image) {
            const HPDF_REAL w = HPDF_Page_GetWidth(page);
            const HPDF_REAL h = HPDF_Page_GetHeight(page);
            HPDF_Page_DrawImage(page, image, HPDF_REAL(kPdfMargin * w), HPDF_REAL(kPdfMargin * h),
                                HPDF_REAL(w - 2 * kPdfMargin * w), HPDF_REAL(h - 2 * kPdfMargin * h));
        }
    }

    // Saved beside the file and moved over it only when whole.
    const std::string temp = file + ".part";
    writer.saving = true;
    const HPDF_STATUS status = HPDF_SaveToFile(doc, temp.c_str());
    writer.saving = false;
    HPDF_Free(doc);
    writer.doc = nullptr;
    // Both are needed: the status is what the call returned, while failedSave remembers an error
    // that the handler has reset in the meantime.
    if (status != HPDF_OK || writer.failedSave) {
        std::remove(temp.c_str());
        return false;
    }
    return ReplaceFile(temp, file);
}

// ---- the commands ----

bool CReportOutput::ChooseLayout(bool printAllAllowed) {
    // A reference into the host, so the choice outlasts the command and the callers read it back
    // from there. False means that the dialog was cancelled or that applying the style gave
    // nothing.
    ReportLayoutChoice& choice = host_.LayoutChoice();
    CPrintStyle style;
    style.SetOptions(choice.layout, printAllAllowed);
    if (!host_.RunPrintStyle(style)) return false;
    return !ApplyPrintStyle(style, &choice).empty();
}

void CReportOutput::ReportNotWritten(const std::string& file) {
    const std::string text = g_languageStore.GetTextReplaced(kTextFileNotWritten, "$$$", file.c_str());
    host_.Prompt().MessageBox(text, "ZEM", vexo::MB_OK | vexo::MB_ICONERROR);
}

void CReportOutput::OpenIfWritten(bool written, const std::string& file) {
    if (!written) {
        ReportNotWritten(file);
        return;
    }
    vexo::IUserPrompt& prompt = host_.Prompt();
    // May run after this function has returned, so the path is captured by value. The prompt is
    // the host's own object, and OnUiThread runs the call only while the host lives.
    auto notOpened = [&prompt, file] {
        prompt.MessageBox(g_languageStore.GetTextReplaced(kTextFileNotOpened, "$$$", file.c_str()), "ZEM",
                          vexo::MB_OK | vexo::MB_ICONWARNING);
    };
    // Failure can show in two ways: at once, as false, or later through the callback, which may
    // start on another thread and is brought to the UI thread.
    if (!host_.Opener().Open(file, host_.OnUiThread(notOpened))) notOpened();
}

void CReportOutput::OnSaveAsJpeg() {
    // Declared outside the try so that the handler knows how far the command came: an empty path
    // means it failed before a file was named, and then it is only logged.
    std::string file;
    try {
        if (!ChooseLayout(false)) return;
        CSessionContext* context = host_.SessionContext();
        CDataObject* session = context ? context->GetSelectedSession() : nullptr;
        if (!session) return;
        file = ReportFilePath(session, kTextJpegSuffix);
        bool ok = false;
        {
            // The inner block ends the wait cursor before OpenIfWritten can show a message.
            HostWaitCursor wait(host_);
            std::unique_ptr<CPlotCanvas> canvas = NewCanvas(factory_);
            ok = RenderReportPage(*canvas, context, host_.PrintLogo(), host_.LayoutChoice().layout, 1, 1,
                                  kReportPageWidth, kReportPageHeight) &&
                 WriteJpegFile(*canvas, file, false);
        }
        OpenIfWritten(ok, file);
    } catch (const std::exception& e) {
        vexo::DebugPrintf("save as JPEG: %s\n", e.what());
        if (!file.empty()) ReportNotWritten(file);
    }
}

void CReportOutput::OnSaveAsPdf() {
    std::string file;
    try {
        if (!ChooseLayout(true)) return;
        CSessionContext* context = host_.SessionContext();
        CDataObject* session = context ? context->GetSelectedSession() : nullptr;
        if (!session) return;
        const ReportLayoutChoice choice = host_.LayoutChoice();
        file = ReportFilePath(session, kTextPdfSuffix);
        bool ok = true;
        {
            HostWaitCursor wait(host_);
            const std::vector<int> plan =
                ReportPdfPlan(choice.layout, choice.printAll == 1, session->HasNotes());
            std::vector<PdfPageItem> items(plan.size());
            // Stops at the first page that fails, so no PDF with a page missing is written. Each
            // canvas is released after its turn and only the JPEG bytes are kept for WritePdf.
            for (size_t i = 0; i < plan.size() && ok; ++i) {
                items[i].title = ReportLayoutTitle(plan[i]);
                std::unique_ptr<CPlotCanvas> canvas = NewCanvas(factory_);
                // Pages are numbered by their place in the plan, not by layout: print-all with
                // notes gives 1 of 5 to 5 of 5.
                ok = RenderReportPage(*canvas, context, host_.PrintLogo(), plan[i], int(i) + 1,
                                      int(plan.size()), kReportPageWidth, kReportPageHeight) &&
                     EncodeJpeg(*canvas, true, &items[i].jpeg);
            }
            if (ok) {
                PdfDocumentInfo info;
                info.author = session->GetRecord() ? session->GetRecord()->GetString(session_fields::kAuthor)
                                                   : std::string();
                info.title = CDataObject::GetDescriptionText(session);
                ok = WritePdf(items, info, file);
            }
        }
        OpenIfWritten(ok, file);
    } catch (const std::exception& e) {
        vexo::DebugPrintf("save as PDF: %s\n", e.what());
        if (!file.empty()) ReportNotWritten(file);
    }
}

void CReportOutput::OnFilePrint() {
    try {
        if (!ChooseLayout(true)) return;
        IReportPrinter* printer = host_.Printer();
        if (!printer) {
            host_.RunPrintSetup();
            // Asked again because the setup dialog may have been cancelled, in which case there is
            // still no printer and the command ends quietly.
            printer = host_.Printer();
            if (!printer) return;
        }
        CSessionContext* context = host_.SessionContext();
        CDataObject* session = context ? context->GetSelectedSession() : nullptr;
        const ReportLayoutChoice choice = host_.LayoutChoice();
        HostWaitCursor wait(host_);
        const std::vector<int> plan =
            ReportPrintPlan(choice.layout, choice.printAll == 1, session && session->HasNotes());
        const int pages = int(plan.size());
        // The page canvases live until the job has ended.
        std::vector<std::unique_ptr<CPlotCanvas>> canvases;
        bool ok = printer->StartDoc(kPrintDocumentName);
        try {
            for (int j = 1; j <= pages && ok; ++j) {
                ok = printer->StartPage();
                if (!ok) break;
                canvases.push_back(NewCanvas(factory_));
                CPlotCanvas& canvas = *canvases.back();
                // Drawn at a fixed size, whatever the printer's resolution, and scaled below to
                // the printable area in device pixels.
                RenderReportPage(canvas, context, host_.PrintLogo(), plan[size_t(j - 1)], j, pages,
                                 kReportPageWidth, kPrintPageHeight);
                if (vexo::ICanvas* dc = printer->PageCanvas()) {
                    const vexo::Size area = printer->PageSize();
                    canvas.StretchTo(*dc, area.cx, area.cy);
                }
                ok = printer->EndPage();
            }
        } catch (...) {
            // An exception aborts the open job instead of leaving it to hold the printer.
            if (ok) printer->AbortDoc();
            // Passed on to the outer handler, which logs it; the canvases are released on the way,
            // after the job has been aborted.
            throw;
        }
        // A failed StartDoc also takes the abort branch: it skips the loop with ok still false.
        if (ok)
            printer->EndDoc();
        else
            printer->AbortDoc();
    } catch (const std::exception& e) {
        vexo::DebugPrintf("print: %s\n", e.what());
    }
}

}  // namespace zem
