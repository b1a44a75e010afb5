// Report output of the selected session: page rendering, the page as JPEG
// (bytes or file), the PDF document with one JPEG per page, the page plans
// of the PDF and the print-out, and the three report commands of the view
// (save as JPEG, save as PDF, print), which reach the view through
// IReportHost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace zem {

class CDataObject;
class CPicture;
class CPlotCanvas;
class CSessionContext;
class IReportHost;

constexpr int kReportNotesLayout = 5;
constexpr int kReportPageWidth = 1800;
constexpr int kReportPageHeight = 1200;
constexpr int kPrintPageHeight = 1450;
constexpr int kReportJpegQuality = 95;  // JPEG file; a PDF page uses 100
constexpr int kTextJpegSuffix = 10135;  // ".jpg"
constexpr int kTextPdfSuffix = 10138;   // ".pdf"
constexpr int kTextFileNotWritten = 10202;
constexpr int kTextFileNotOpened = 10203;
constexpr const char* kPrintDocumentName = "ZEM Report";

// One report page drawn on the canvas (its layers made anew at width x
// height, cleared white): the page of the layout as page `page` of `pages`,
// then the print logo. False when the canvas got no composed layer.
bool RenderReportPage(CPlotCanvas& canvas, CSessionContext* context, const CPicture* logo, int layout,
                      int page, int pages, int width, int height);

// The composed layer as JPEG bytes, quality 100 when best, else 95. False
// (jpeg emptied) when the layer keeps no pixels or the encoder fails.
bool EncodeJpeg(const CPlotCanvas& canvas, bool best, std::vector<uint8_t>* jpeg);
// The same written to the file, whole or not at all: true only when every
// byte was written and the file closed.
bool WriteJpegFile(const CPlotCanvas& canvas, const std::string& file, bool best);

// The layouts of a PDF's pages in page order: all four (and the notes
// page for a session with notes) with print-all, else only the chosen one.
std::vector<int> ReportPdfPlan(int layout, bool printAll, bool hasNotes);
// The layouts of a print-out's pages: as the PDF with print-all; else the
// chosen one and, for a session with notes, the notes page.
std::vector<int> ReportPrintPlan(int layout, bool printAll, bool hasNotes);
// The page title of a layout (the caption of its text id); "" for others.
std::string ReportLayoutTitle(int layout);

// <program folder>/<safe description><suffix text>.
std::string ReportFilePath(CDataObject* session, int suffixTextId);

struct PdfPageItem {
    std::vector<uint8_t> jpeg;
    std::string title;
};
struct PdfDocumentInfo {
    std::string author;  // UTF-8; written as Windows-1252
    std::string title;
};
// One page per item of 842 x 595 points times the print scale, its JPEG
// drawn with a margin of 2 %, an outline entry under the open root "Report".
// A page whose JPEG cannot be read stays empty. True only when the file was
// saved whole, with no library error during the save.
bool WritePdf(const std::vector<PdfPageItem>& items, const PdfDocumentInfo& info, const std::string& file);
// The PDF library's error handler: "PDF ERROR: error_no=%04X,
// detail_no=%u\n" to the debug sink; with user data (the writer's state) the
// error is reset so that writing goes on.
void PdfErrorHandler(unsigned long errorNo, unsigned long detailNo, void* userData);

// The report commands of the view.
class CReportOutput {
public:
    // Page surfaces come from the factory; null: the program's default.
    explicit CReportOutput(IReportHost& host, vexo::ISurfaceFactory* factory = nullptr)
        : host_(host), factory_(factory) {}

    // Command 32821: the chosen layout as "<folder>/<description>.jpg", opened.
    void OnSaveAsJpeg();
    // Command 32822: the chosen layout or all of them as one PDF, opened.
    void OnSaveAsPdf();
    // Command 57607: the pages printed on the chosen printer.
    void OnFilePrint();

private:
    // The layout dialog; the layouts of the choice, none on Cancel.
    bool ChooseLayout(bool printAllAllowed);
    void ReportNotWritten(const std::string& file);
    // Opens a file written whole; otherwise says it could not be written.
    // A file that no program opens is named in a message.
    void OpenIfWritten(bool written, const std::string& file);
    IReportHost& host_;
    vexo::ISurfaceFactory* factory_;
};

}  // namespace zem
