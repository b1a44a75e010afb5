// The report print job on a QPrinter: the document name, one page after
// the other, the printer's paint rectangle in device pixels as the page
// size.
#pragma once

#include <memory>
#include <string>

#include "zem/charts/report_host.h"

class QPainter;
class QPrinter;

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

}  // namespace zem::qt
