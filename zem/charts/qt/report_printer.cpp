/*
 * Runs one report job through a single QPainter that stays open on the printer from StartDoc until
 * EndDoc or AbortDoc. Each page gets a fresh canvas on top of that painter, and the canvas is
 * dropped before the painter because it draws through it. A non-null painter also serves as the
 * sign that a job is open. RunPrintSetupDialog stands apart from the job and configures the
 * QPrinter beforehand.
 */
#include "zem/charts/qt/report_printer.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>

#include "platform/qt/qpainter_canvas.h"

namespace zem::qt {

QtReportPrinter::QtReportPrinter(QPrinter& printer) : printer_(printer) {}

QtReportPrinter::~QtReportPrinter() { Finish(); }

bool QtReportPrinter::StartDoc(const std::string& name) {
    // A job still open is aborted, not completed, so starting a new one discards the old.
    Finish();
    printer_.setDocName(QString::fromStdString(name));
    pages_ = 0;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
        painter_.reset();
        return false;
    }
    return true;
}

bool QtReportPrinter::StartPage() {
    if (!painter_) return false;
    // The first page comes with the job.
    if (pages_ > 0 && !printer_.newPage()) return false;
    // Counted only once the page exists; a job of three pages calls newPage twice.
    ++pages_;
    const vexo::Size size = PageSize();
    canvas_ = std::make_unique<vexo::qt::QPainterCanvas>(*painter_, size.cx, size.cy);
    return true;
}

vexo::ICanvas* QtReportPrinter::PageCanvas() { return canvas_.get(); }

vexo::Size QtReportPrinter::PageSize() const {
    const QRect r = printer_.pageLayout().paintRectPixels(printer_.resolution());
    return {r.width(), r.height()};
}

bool QtReportPrinter::EndPage() {
    canvas_.reset();
    return painter_ != nullptr;
}

bool QtReportPrinter::EndDoc() {
    canvas_.reset();
    const bool ok = painter_ && painter_->end();
    painter_.reset();
    return ok;
}

void QtReportPrinter::AbortDoc() {
    canvas_.reset();
    if (painter_) {
        printer_.abort();
        // The abort comes first, so that ending the painter does not complete the job as a normal
        // one.
        if (painter_->isActive()) painter_->end();
        painter_.reset();
    }
}

void QtReportPrinter::Finish() {
    if (painter_) AbortDoc();
}

bool RunPrintSetupDialog(QPrinter& printer, QWidget* parent, bool printersAvailable,
                         const std::string& defaultFile) {
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!printersAvailable && printer.outputFileName().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(defaultFile));
    }
    QPrintDialog dialog(&printer, parent);
    // Printing to a file is hidden while there are printers.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, !printersAvailable);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The dialog lets the user change the orientation, so landscape is set again after OK.
    printer.setPageOrientation(QPageLayout::Landscape);
    // A PDF printer without a file prints nothing.
    return printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

}  // namespace zem::qt
