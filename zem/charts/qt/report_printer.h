// The report print job on a QPrinter: the document name, one page after
// the other, the printer's paint rectangle in device pixels as the page
// size.
#pragma once

#include <memory>
#include <string>

#include "zem/charts/report_host.h"

class QPainter;
class QPrinter;
class QWidget;

namespace vexo::qt {
class QPainterCanvas;
}

namespace zem::qt {

class QtReportPrinter final : public IReportPrinter {
public:
    // The printer must outlive the job.
    explicit QtReportPrinter(QPrinter& printer);
    ~QtReportPrinter() override;

    bool StartDoc(const std::string& name) override;
    bool StartPage() override;
    vexo::ICanvas* PageCanvas() override;
    vexo::Size PageSize() const override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;

private:
    void Finish();
    QPrinter& printer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<vexo::qt::QPainterCanvas> canvas_;
    int pages_ = 0;
};

// The print setup on the printer, landscape. Where the system has no
// printer, the dialog offers printing to a PDF file, the default file named
// unless the printer has one. True on OK with a printer or a file chosen.
bool RunPrintSetupDialog(QPrinter& printer, QWidget* parent, bool printersAvailable,
                         const std::string& defaultFile);

}  // namespace zem::qt
