// What the report commands need of the view: the layout dialog with the
// view's layout memory, the printer and its setup, the prompt, the wait
// cursor, the print logo and the document opener. The main view implements
// it; tests use a fake.
#pragma once

#include <functional>
#include <string>

#include "platform/canvas.h"

namespace vexo {
class IDocumentOpener;
class IUserPrompt;
}  // namespace vexo

namespace zem {

class CPicture;
class CPrintStyle;
class CSessionContext;
struct ReportLayoutChoice;

// One print job on the chosen printer.
class IReportPrinter {
public:
    virtual ~IReportPrinter() = default;
    // Starts the job under the document name; false when it cannot start.
    virtual bool StartDoc(const std::string& name) = 0;
    // A new page; its surface stays valid until EndPage.
    virtual bool StartPage() = 0;
    virtual vexo::ICanvas* PageCanvas() = 0;
    // The printable area in device pixels (HORZRES, VERTRES).
    virtual vexo::Size PageSize() const = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual void AbortDoc() = 0;
};

class IReportHost {
public:
    virtual ~IReportHost() = default;
    // Runs the print layout dialog, already set up; true on OK.
    virtual bool RunPrintStyle(CPrintStyle& style) = 0;
    // The view's chosen layout and print-all flag.
    virtual ReportLayoutChoice& LayoutChoice() = 0;
    virtual CSessionContext* SessionContext() = 0;
    // The chosen printer; null while none is chosen.
    virtual IReportPrinter* Printer() = 0;
    // The print setup dialog; on OK its printer becomes the chosen one.
    virtual void RunPrintSetup() = 0;
    virtual vexo::IUserPrompt& Prompt() = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // The loaded print logo; null when none is loaded.
    virtual const CPicture* PrintLogo() = 0;
    virtual vexo::IDocumentOpener& Opener() = 0;
    // A call for any thread that runs fn on the UI thread while the host lives.
    virtual std::function<void()> OnUiThread(std::function<void()> fn) = 0;
};

}  // namespace zem
