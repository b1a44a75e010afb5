// Report pages painted on QImage surfaces: printed through a QPrinter that
// writes a PDF file, and saved as JPEG and PDF, read back by independent
// readers (Qt's JPEG reader, pdfinfo).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/program_folder.h"
#include "platform/qt/qpainter_canvas.h"
#include "tests/charts/curve_scene.h"
#include "tests/charts/report_fixture.h"
#include "tests/support/temp_dir.h"
#include "zem/charts/qt/report_printer.h"
#include "zem/charts/report_output.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/caption_table.h"
#include "zem/ui/picture.h"
#include "zem/ui/qt/picture_decoder.h"

namespace zem {
namespace {

using test::InfoField;
using test::Shell;

// The caption table, the picture decoder and the program folder are process-wide, so SetUp
// installs them for each test and TearDown takes the decoder and the folder back. A test calls
// Scene first, which gives the host its context, then sets the print choices on host and runs a
// command of output. The command reaches the Qt printer through host and printer_.
class ReportPrintQtTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        SetCaptionTable(&captions);
        qt::InstallPictureDecoder();
        // The save commands get no path from the test. Their files turn up in folder_ because the
        // program folder points there.
        vexo::OverrideProgramFolder(folder_.path());
    }
    void TearDown() override {
        vexo::OverrideProgramFolder("");
        SetPictureDecoder(nullptr);
        CurveSceneTest::TearDown();
    }
    // Makes a project with one finished session of three curves the host's context. The note is
    // optional because it adds a page of its own: 2 instead of 1, or 5 instead of 4 with printAll.
    // The fatal assertions inside need a function that returns void.
    void Scene(bool notes) {
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        Put(project, "Name", vexo::Variant("Line 4"));
        CDataObject* session = AddSession(project, 3);
        // The blank and the slash are there on purpose: the save test expects the file name
        // Run_1_A, with both replaced by underscores.
        Put(session, "Description", vexo::Variant("Run 1/A"));
        if (notes) {
            CDataObject* note = session->GetChildListByName("NOTES")->AddNew();
            ASSERT_NE(note, nullptr);
            const std::string text = "Die 4 changed after crimp 2.";
            // The blob is the 28 characters of the text without a terminating zero.
            note->GetRecord()->SetBlob("Notes", reinterpret_cast<const uint8_t*>(text.data()),
                                       uint32_t(text.size()), false);
            ASSERT_TRUE(note->Save(false, true));
        }
        CSessionContext& context = Open(project);
        context.SetFinishedSession(session);
        host.context = &context;
    }
    // Prints on a PDF printer; pdfinfo's output of the file.
    std::string Print(bool printAll, const std::string& name) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::string file = folder_.File(name);
        printer.setOutputFileName(QString::fromStdString(file));
        printer.setPageOrientation(QPageLayout::Landscape);
        qt::QtReportPrinter job(printer);
        // job is a local of this call, so printer_ is cleared again after printing. Otherwise the
        // host would go on handing out a destroyed job.
        printer_ = &job;
        host.printAll = printAll;
        host.layout = 1;
        output.OnFilePrint();
        printer_ = nullptr;
        EXPECT_EQ(host.choice.layout, 1);
        // printer and job are still alive here, so the PDF has to be complete when OnFilePrint
        // returns and not only after their destructors.
        return Shell("pdfinfo '" + file + "'");
    }

    // The fake host's printer replaced by the Qt one.
    class Host final : public test::FakeReportHost {
    public:
        // The host keeps the address of the fixture's pointer, not its value, so a test can set or
        // clear printer_ long after the host was built.
        explicit Host(IReportPrinter** printer) : printer_(printer) {}
        IReportPrinter* Printer() override { return *printer_; }
        void RunPrintSetup() override {
            if (setup) setup();
        }
        // Stands in for the setup dialog. It may stay empty, and calling an empty std::function
        // throws, hence the check in RunPrintSetup.
        std::function<void()> setup;

    private:
        IReportPrinter** printer_;
    };

    vexo::test::TempDir folder_;
    vexo::qt::QImageSurfaceFactory factory;
    IReportPrinter* printer_ = nullptr;
    Host host{&printer_};
    // Declared last because it is built from host and factory, and host from printer_. Members are
    // destroyed in reverse, so output goes before what it uses.
    CReportOutput output{host, &factory};
};

TEST_F(ReportPrintQtTest, PrintedPagesFollowThePlanUnderTheDocumentName) {
    struct Case {
        bool notes, printAll;
        // Text, as pdfinfo prints it; it also names the file of the case.
        const char* pages;
    };
    for (const Case& c : {Case{true, false, "2"}, Case{false, true, "4"}, Case{true, true, "5"}}) {
        SCOPED_TRACE(c.pages);
        Scene(c.notes);
        const std::string info = Print(c.printAll, std::string("print") + c.pages + ".pdf");
        EXPECT_EQ(InfoField(info, "Pages"), c.pages) << info;
        // The files are called print2.pdf and so on, so this title cannot come from the file name.
        EXPECT_EQ(InfoField(info, "Title"), "ZEM Report") << info;
    }
    if (const char* out = std::getenv("ZEM_TEST_PICTURES"))
        Shell("pdftoppm -png -r 40 '" + folder_.File("print5.pdf") + "' '" + out + "/report_print'");
}

// Where the system has no printer, the print command's setup shows the print
// dialog with a PDF file to print to, and the report is printed into it.
TEST_F(ReportPrintQtTest, WithoutPrintersThePrintDialogOffersAPdfFileAndTheReportGoesIntoIt) {
    // With a printer installed the dialog would not have to fall back on a file.
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this system has a printer";
    Scene(false);
    QPrinter printer;
    qt::QtReportPrinter job(printer);
    const std::string file = folder_.File("ZEM Report.pdf");
    struct Seen {
        bool shown = false, toFile = false, offered = false;
        QString fileField;
    } seen;
    // Must be queued before OnFilePrint, which blocks in the modal dialog. The dialog's own event
    // loop then fires the timer.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen.shown = true;
        seen.toFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
        for (QComboBox* combo : dialog->findChildren<QComboBox*>())
            if (combo->findText("Print to File (PDF)") >= 0) seen.offered = true;
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->text().endsWith(".pdf")) seen.fileField = edit->text();
        // Ends the dialog as its accept button would, so that RunPrintSetupDialog returns and
        // printing goes on.
        dialog->done(QDialog::Accepted);
    });
    // printer_ is still null when the command starts. It is set only after an accepted dialog, so
    // the report can find its printer only through this setup.
    host.setup = [&] {
        if (qt::RunPrintSetupDialog(printer, nullptr, false, file)) printer_ = &job;
    };
    host.layout = 1;
    output.OnFilePrint();
    printer_ = nullptr;
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.toFile);
    EXPECT_TRUE(seen.offered);
    EXPECT_EQ(seen.fileField.toStdString(), file);
    EXPECT_EQ(printer.outputFileName().toStdString(), file);
    // The quotes keep the blank in the file name from splitting it into two shell arguments.
    const std::string info = Shell("pdfinfo '" + file + "'");
    EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
    EXPECT_EQ(InfoField(info, "Title"), "ZEM Report") << info;
}

TEST_F(ReportPrintQtTest, SavedJpegAndPdfOfPaintedPagesReadBack) {
    Scene(true);
    host.layout = 0;
    output.OnSaveAsJpeg();
    const std::string jpeg = folder_.File("Run_1_A.jpg");
    ASSERT_EQ(host.opener.opened, std::vector<std::string>{jpeg});
    QImageReader reader(QString::fromStdString(jpeg));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    EXPECT_EQ(image.width(), 1800);
    EXPECT_EQ(image.height(), 1200);
    // Five rows above the bottom edge, in the middle of the width. A threshold is used because
    // JPEG does not keep exact colours.
    EXPECT_GT(QColor(image.pixel(900, 1195)).lightness(), 200);  // white page
    int dark = 0;                                                // the print logo in its box at the top right
    // Counts dark pixels in a field of 300 x 150, which is 45000 in all; more than 1000 must be
    // dark.
    for (int y = 0; y < 150; ++y)
        for (int x = 1450; x < 1750; ++x) dark += QColor(image.pixel(x, y)).lightness() < 100;
    EXPECT_GT(dark, 1000);

    host.printAll = true;
    output.OnSaveAsPdf();
    const std::string pdf = folder_.File("Run_1_A.pdf");
    // The opener still lists the JPEG, so the PDF is its second entry.
    ASSERT_EQ(host.opener.opened.size(), 2u);
    EXPECT_EQ(host.opener.opened[1], pdf);
    EXPECT_EQ(InfoField(Shell("pdfinfo '" + pdf + "'"), "Pages"), "5");
    if (const char* out = std::getenv("ZEM_TEST_PICTURES"))
        Shell("pdftoppm -png -r 50 '" + pdf + "' '" + std::string(out) + "/report_pdf'");
}

}  // namespace
}  // namespace zem
