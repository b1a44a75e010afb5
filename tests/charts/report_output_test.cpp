// The report commands over a real project database: the JPEG file, the PDF
// document read back with poppler's and qpdf's tools, the print-out on a
// recording printer, the page plans, and the failures that must not be
// taken for success.
#include "zem/charts/report_output.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/document_opener.h"
#include "platform/program_folder.h"
#include "tests/charts/curve_scene.h"
#include "tests/charts/report_fixture.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/recording_document_opener.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/print_style.h"
#include "zem/charts/report_host.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/caption_table.h"

namespace zem {
namespace {

using test::FakeReportHost;
using test::InfoField;
using test::ReadBytes;
using test::RecordingPrinter;
using test::Segment;
using test::Shell;

// Runs the three report commands of CReportOutput against a real project database and a
// FakeReportHost, then inspects what they left behind. Scene builds the project and hands its
// context to the host, so it has to run before a command; the test then sets the dialog's answer
// and the failures it wants. Files land in a temporary program folder and are read back with
// independent tools, while print-outs stay in the recording printer. The page plans and the PDF
// writer are also tested alone, without the fixture.
class ReportOutputTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        SetCaptionTable(&captions);
        // The commands write into the program folder, so it is pointed at a temporary one that
        // each test has for itself.
        vexo::OverrideProgramFolder(folder_.path());
    }
    void TearDown() override {
        vexo::OverrideProgramFolder("");
        // The scale is shared by the whole process and one test halves it; it is put back here
        // because this also runs when an assertion ends that test early.
        GetDisplayUnitSettings().printScale = 1.0;
        CurveSceneTest::TearDown();
    }
    // Builds a project with one finished session of three curves. The description matters beyond
    // the title: the report's file name is made from it.
    void Scene(const std::string& description, bool notes) {
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        Put(project, "Name", vexo::Variant("Line 4"));
        session_ = AddSession(project, 3);
        Put(session_, "Description", vexo::Variant(description));
        // The name holds a two-byte UTF-8 letter, which the PDF's author field must give back
        // unchanged.
        Put(session_, "Author", vexo::Variant("J. M\xC3\xBCller"));
        if (notes) {
            CDataObject* note = session_->GetChildListByName("NOTES")->AddNew();
            ASSERT_NE(note, nullptr);
            const std::string text = "Die 4 changed after crimp 2.";
            // The blob takes the text's length without a terminating zero.
            note->GetRecord()->SetBlob("Notes", reinterpret_cast<const uint8_t*>(text.data()),
                                       uint32_t(text.size()), false);
            ASSERT_TRUE(note->Save(false, true));
        }
        CSessionContext& context = Open(project);
        context.SetFinishedSession(session_);
        host.context = &context;
    }
    std::string File(const std::string& name) const { return folder_.path() + "/" + name; }

    vexo::test::TempDir folder_;
    vexo::test::RecordingSurfaceFactory factory;
    FakeReportHost host;
    // Declared after the host and the factory, since it is constructed from both.
    CReportOutput output{host, &factory};
    CDataObject* session_ = nullptr;
};

// Compares the two plans for the same input. They differ in one case: a single layout of a session
// with notes.
TEST(ReportPlans, PageLayoutsOfThePdfAndThePrintOut) {
    struct Case {
        int layout;
        bool printAll, notes;
        std::vector<int> pdf, print;
    };
    // Page 5 is the notes page. With print all the chosen layout has no influence, so the plan is
    // 0 to 3, plus 5 when there are notes. For layout 2 alone with notes, the PDF has {2} but the
    // print-out has {2, 5}.
    for (const Case& c : {Case{2, true, true, {0, 1, 2, 3, 5}, {0, 1, 2, 3, 5}},
                          Case{1, true, false, {0, 1, 2, 3}, {0, 1, 2, 3}}, Case{2, false, true, {2}, {2, 5}},
                          Case{3, false, false, {3}, {3}}}) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(ReportPdfPlan(c.layout, c.printAll, c.notes), c.pdf);
        EXPECT_EQ(ReportPrintPlan(c.layout, c.printAll, c.notes), c.print);
    }
}

// Checks the JPEG at three levels: its name and opening, its raw header segments, and a full
// decode by libjpeg.
TEST_F(ReportOutputTest, JpegCommandWritesTheSafeNamedFileAtQuality95AndOpensIt) {
    Scene("Run 1/A", false);
    host.layout = 1;
    output.OnSaveAsJpeg();
    // A JPEG file holds one picture, so the dialog must not offer to print all.
    EXPECT_EQ(host.allowed, std::vector<bool>{false});
    EXPECT_EQ(host.choice.layout, 1);
    EXPECT_EQ(host.waits, 0);
    // The blank and the slash of "Run 1/A" both become underscores; an unchanged slash would name
    // a subfolder.
    const std::string file = File("Run_1_A.jpg");
    ASSERT_EQ(host.opener.opened, std::vector<std::string>{file});
    EXPECT_TRUE(host.prompt.shown().empty());

    const std::vector<uint8_t> jpeg = ReadBytes(file);
    // The frame header's payload is one byte of sample precision, then height and width as
    // big-endian 16-bit numbers.
    const std::vector<uint8_t> sof = Segment(jpeg, 0xC0);
    ASSERT_GE(sof.size(), 5u);
    EXPECT_EQ(sof[1] << 8 | sof[2], 1200);
    EXPECT_EQ(sof[3] << 8 | sof[4], 1800);
    // Byte 0 names the table; the values follow in zigzag order. At quality 95 libjpeg scales its
    // standard table by 200 - 2 * 95 = 10 percent with rounding: 16 gives (160 + 50) / 100 = 2 and
    // 11 gives (110 + 50) / 100 = 1.
    const std::vector<uint8_t> dqt = Segment(jpeg, 0xDB);
    ASSERT_GE(dqt.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(dqt.begin() + 1, dqt.begin() + 8),
              (std::vector<uint8_t>{2, 1, 1, 1, 1, 1, 2}));

    // An independent decoder reads the whole picture.
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    // The error manager must be in place before the decompressor is created. The standard one ends
    // the process on a fatal error, so a broken picture stops the test program here.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&info);
    EXPECT_EQ(info.output_width, 1800u);
    EXPECT_EQ(info.output_height, 1200u);
    std::vector<uint8_t> row(info.output_width * info.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    // The one-row buffer is overwritten by each scan line, so this is the first sample of the
    // bottom line.
    EXPECT_EQ(row[0], 255);  // white page
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Follows a print-all PDF from the dialog to the finished document: metadata, outline, embedded
// images and their placement on the page.
TEST_F(ReportOutputTest, PrintAllPdfOfASessionWithNotesHasFivePagesWithOutlineAndImages) {
    Scene("Run 1/A", true);
    host.choice.layout = 2;
    host.layout = 2;
    host.printAll = true;
    output.OnSaveAsPdf();
    EXPECT_EQ(host.allowed, std::vector<bool>{true});
    const std::string file = File("Run_1_A.pdf");
    ASSERT_EQ(host.opener.opened, std::vector<std::string>{file});
    EXPECT_EQ(host.choice.layout, 2);
    EXPECT_EQ(host.choice.printAll, 1);

    const std::string info = Shell("pdfinfo '" + file + "'");
    EXPECT_EQ(InfoField(info, "Pages"), "5") << info;
    EXPECT_EQ(InfoField(info, "Page size"), "842 x 595 pts (A4)") << info;
    EXPECT_EQ(InfoField(info, "Creator"), "ZEM (V2.1.23)") << info;
    EXPECT_EQ(InfoField(info, "Subject"), "Report") << info;
    EXPECT_EQ(InfoField(info, "Author"), "J. M\xC3\xBCller") << info;
    EXPECT_EQ(InfoField(info, "Title"), "Run 1/A") << info;

    // One open root with the five page entries, in page order.
    const std::string outlines =
        Shell("qpdf --json=2 --json-key=outlines '" + file +
              "' | python3 -c \"import json,sys\n"
              "for o in json.load(sys.stdin)['outlines']:\n"
              "  print(o['title'], o['open'], [(k['title'], k['destpageposfrom1']) for k in o['kids']])\"");
    EXPECT_EQ(outlines,
              "Report True [('History of Peak-Values', 1), ('Actual Curves', 2), ('Statistics', 3), "
              "('Gaussian distributions', 4), ('Notes:', 5)]\n");

    const std::string images = Shell("pdfimages -list '" + file + "'");
    // The listing starts with two header lines, followed by one line for each image.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 5) << images;
    const std::regex jpegRow(R"(image\s+1800\s+1200\s+rgb\s+3\s+8\s+jpeg)");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(images.begin(), images.end(), jpegRow), std::sregex_iterator()), 5)
        << images;
    // With -j the embedded JPEG data is written out as it is, so the quantization tables below are
    // those of the report's own encoder.
    Shell("cd '" + folder_.path() + "' && pdfimages -j Run_1_A.pdf img");
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> dqt =
            Segment(ReadBytes(File("img-00" + std::to_string(i) + ".jpg")), 0xDB);
        ASSERT_GE(dqt.size(), 65u) << i;
        // Quality 100 scales by 200 - 2 * 100 = 0 percent and libjpeg raises each result to at
        // least 1, hence 64 ones. The PDF's pictures are thus encoded finer than those of the JPEG
        // command.
        EXPECT_EQ(std::vector<uint8_t>(dqt.begin() + 1, dqt.begin() + 65), std::vector<uint8_t>(64, 1)) << i;
    }
    // The QDF form has uncompressed page contents, so the drawing operators can be searched as
    // text.
    const std::string qdf = Shell("qpdf --qdf '" + file + "' -");
    // Every page draws its image with the 2 % margin.
    const std::regex cm(R"(([0-9.]+) 0 0 ([0-9.]+) ([0-9.]+) ([0-9.]+) cm)");
    int placed = 0;
    for (auto m = std::sregex_iterator(qdf.begin(), qdf.end(), cm); m != std::sregex_iterator();
         ++m, ++placed) {
        // On a page of 842 x 595 points the margins are 842 * 0.02 = 16.84 and 595 * 0.02 = 11.9,
        // which leaves 842 * 0.96 = 808.32 by 595 * 0.96 = 571.2 for the picture.
        EXPECT_NEAR(std::stod((*m)[1]), 808.32, 0.01);
        EXPECT_NEAR(std::stod((*m)[2]), 571.2, 0.01);
        EXPECT_NEAR(std::stod((*m)[3]), 16.84, 0.01);
        EXPECT_NEAR(std::stod((*m)[4]), 11.9, 0.01);
    }
    // Without this count a pattern that matches nothing would pass the loop unnoticed.
    EXPECT_EQ(placed, 5);
}

// Notes add a page to a PDF only together with print all.
TEST_F(ReportOutputTest, PdfWithoutPrintAllHasOnePageAlsoWithNotesAndFollowsThePrintScale) {
    Scene("Run 2", true);
    GetDisplayUnitSettings().printScale = 0.5;
    host.layout = 3;
    output.OnSaveAsPdf();
    const std::string file = File("Run_2.pdf");
    ASSERT_EQ(host.opener.opened, std::vector<std::string>{file});
    const std::string info = Shell("pdfinfo '" + file + "'");
    EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
    // The scale applies to the page itself: 842 * 0.5 = 421 and 595 * 0.5 = 297.5.
    EXPECT_EQ(InfoField(info, "Page size"), "421 x 297.5 pts (A6)") << info;
    EXPECT_NE(Shell("qpdf --json=2 --json-key=outlines '" + file + "'").find("Gaussian distributions"),
              std::string::npos);
}

// Covers all three commands, each of which must ask first and then leave the kept choice, the
// folder and the printer alone.
TEST_F(ReportOutputTest, CancelledDialogWritesNothing) {
    Scene("Run 3", true);
    host.answerOk = false;
    host.choice.layout = 2;
    output.OnSaveAsJpeg();
    output.OnSaveAsPdf();
    output.OnFilePrint();
    EXPECT_EQ(host.dialogs, 3);
    EXPECT_TRUE(host.opener.opened.empty());
    EXPECT_TRUE(host.printer.pages.empty());
    EXPECT_EQ(host.choice.layout, 2);
    EXPECT_EQ(Shell("ls '" + folder_.path() + "'"), "");
}

TEST_F(ReportOutputTest, AnUnwritableFolderIsReportedOnceNamingTheFileAndNothingIsOpened) {
    Scene("Run 1/A", false);
    // This folder is never created, so opening a file in it fails.
    vexo::OverrideProgramFolder(folder_.path() + "/missing");
    // One answer for each message expected, one from the JPEG command and one from the PDF
    // command.
    host.prompt.Answer(vexo::IDOK);
    host.prompt.Answer(vexo::IDOK);
    output.OnSaveAsJpeg();
    output.OnSaveAsPdf();
    EXPECT_TRUE(host.opener.opened.empty());
    ASSERT_EQ(host.prompt.shown().size(), 2u);
    EXPECT_EQ(host.prompt.shown()[0].text,
              "The file '" + folder_.path() + "/missing/Run_1_A.jpg' could not be written.");
    EXPECT_EQ(host.prompt.shown()[1].text,
              "The file '" + folder_.path() + "/missing/Run_1_A.pdf' could not be written.");
    EXPECT_EQ(host.waits, 0);
}

// No program opens the written file: the message names it, at once when no
// opener could be started, when the opener's program fails later on the UI
// thread.
TEST_F(ReportOutputTest, AWrittenFileThatNoProgramOpensIsNamedInAMessage) {
    Scene("Run 1/A", false);
    const std::string jpeg = folder_.path() + "/Run_1_A.jpg";
    const std::string pdf = folder_.path() + "/Run_1_A.pdf";
    host.opener.result = false;
    host.prompt.Answer(vexo::IDOK);
    output.OnSaveAsJpeg();
    ASSERT_EQ(host.prompt.shown().size(), 1u);
    EXPECT_EQ(host.prompt.shown()[0].text, "The file '" + jpeg + "' was saved but could not be opened.");
    EXPECT_TRUE(std::filesystem::exists(jpeg));

    host.opener.result = true;
    host.prompt.Answer(vexo::IDOK);
    output.OnSaveAsPdf();
    // The opener also records the request it refused, so the JPEG is listed too.
    EXPECT_EQ(host.opener.opened, (std::vector<std::string>{jpeg, pdf}));
    EXPECT_EQ(host.prompt.shown().size(), 1u);
    // The failure comes from another thread, and the join makes sure it has been delivered. The
    // message count must still be unchanged, because the notice waits for the pump.
    std::thread([&] { host.opener.FailAll(); }).join();
    EXPECT_EQ(host.prompt.shown().size(), 1u);
    // Pumping runs the waiting notice on this thread, which plays the UI thread.
    host.ui.Pump();
    ASSERT_EQ(host.prompt.shown().size(), 2u);
    EXPECT_EQ(host.prompt.shown()[1].text, "The file '" + pdf + "' was saved but could not be opened.");
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(ReportOutputTest, AFailedEncodeIsAFailureAndAnOlderFileIsNotShown) {
    Scene("Run 4", false);
    // An older report of the same name stays, and is not opened as the new one.
    { std::ofstream(File("Run_4.jpg")) << "older"; }
    host.prompt.Answer(vexo::IDOK);
    // The canvas gets no surfaces to draw on, so the encoding fails although the folder can be
    // written.
    factory.fail = true;
    output.OnSaveAsJpeg();
    EXPECT_TRUE(host.opener.opened.empty());
    ASSERT_EQ(host.prompt.shown().size(), 1u);
    EXPECT_NE(host.prompt.shown()[0].text.find("Run_4.jpg"), std::string::npos);
}

// Calls the PDF writer directly, because a page with broken image data cannot be ordered through
// the commands.
TEST(ReportPdf, ACorruptPageImageIsReportedToTheDebugSinkAndLeavesThatPageEmpty) {
    vexo::test::TempDir dir;
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas(&factory);
    canvas.InitForTarget(nullptr, 64, 48, false, false);
    std::vector<PdfPageItem> items(2);
    ASSERT_TRUE(EncodeJpeg(canvas, true, &items[0].jpeg));
    items[0].title = "Good";
    // Starts like a JPEG with its start-of-image marker, but no valid segment follows.
    items[1].jpeg = {0xFF, 0xD8, 0x00, 0x01, 0x02, 0x03};
    items[1].title = "Bad";
    // Has to exist before WritePdf runs, or the report of the bad image would be missed.
    vexo::DebugCapture capture;
    const std::string file = dir.File("corrupt.pdf");
    // The bad image does not make the call fail: the document keeps both pages, and the debug sink
    // is where the error appears.
    EXPECT_TRUE(WritePdf(items, {"A", "T"}, file));
    EXPECT_TRUE(capture.Contains("PDF ERROR: error_no=")) << capture.Text();
    EXPECT_EQ(InfoField(Shell("pdfinfo '" + file + "'"), "Pages"), "2");
    const std::string images = Shell("pdfimages -list '" + file + "'");
    // Two header lines and the one image that was embedded, which the next check places on page 1.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 1) << images;
    EXPECT_NE(images.find("   1     0 image      64    48"), std::string::npos) << images;
}

TEST_F(ReportOutputTest, PrintOutPagesFollowThePlanOnTheChosenPrinter) {
    struct Case {
        bool printAll, notes;
        size_t pages;
    };
    // Layout 1 alone with notes makes 1 + 1 = 2 pages, print all makes 4, and print all with notes
    // 4 + 1 = 5.
    for (const Case& c : {Case{false, true, 2}, Case{true, false, 4}, Case{true, true, 5}}) {
        SCOPED_TRACE(c.pages);
        Scene("Run 5", c.notes);
        // A fresh printer for each round, so that pages and the ended flag of the previous round
        // do not count.
        host.printer = RecordingPrinter{};
        host.printAll = c.printAll;
        host.layout = 1;
        output.OnFilePrint();
        EXPECT_EQ(host.printer.docName, "ZEM Report");
        ASSERT_EQ(host.printer.pages.size(), c.pages);
        EXPECT_TRUE(host.printer.ended);
        EXPECT_EQ(host.choice.layout, 1);
        // Each page: the 1800 x 1450 picture stretched over the printable area.
        const auto stretches = host.printer.pages[0]->OpsOf(vexo::test::CanvasOpKind::Stretch);
        ASSERT_EQ(stretches.size(), 1u);
        EXPECT_EQ(stretches[0].rect, (vexo::Rect{0, 0, 3508, 2480}));
        EXPECT_EQ(stretches[0].source, (vexo::Rect{0, 0, 1800, 1450}));
        EXPECT_EQ(stretches[0].stretchMode, vexo::StretchMode::Halftone);
        EXPECT_TRUE(host.opener.opened.empty());
    }
}

// An exception from inside the drawing must not escape a command or leave its wait cursor or print
// job open.
TEST_F(ReportOutputTest, ACommandEndedByAnExceptionRestoresTheCursorReportsTheFileAndAbortsTheJob) {
    Scene("Run 7", false);
    // The logo is asked for while a page is made, so the exception comes after the command has
    // begun its work.
    host.logoThrows = true;
    host.prompt.Answer(vexo::IDOK);
    host.prompt.Answer(vexo::IDOK);
    output.OnSaveAsJpeg();
    output.OnSaveAsPdf();
    output.OnFilePrint();
    EXPECT_EQ(host.waits, 0);
    EXPECT_TRUE(host.opener.opened.empty());
    // Three commands but two messages: the print-out has no file to name and shows its failure
    // through the aborted job.
    ASSERT_EQ(host.prompt.shown().size(), 2u);
    EXPECT_EQ(host.prompt.shown()[0].text,
              "The file '" + folder_.path() + "/Run_7.jpg' could not be written.");
    EXPECT_EQ(host.prompt.shown()[1].text,
              "The file '" + folder_.path() + "/Run_7.pdf' could not be written.");
    EXPECT_EQ(host.printer.docName, "ZEM Report");
    EXPECT_TRUE(host.printer.aborted);
    EXPECT_FALSE(host.printer.ended);
}

// Goes through two rounds: setup ends without a printer, then setup gives a printer that refuses
// the job.
TEST_F(ReportOutputTest, PrintingWithoutAPrinterAsksForOneAndAFailedStartAbortsTheJob) {
    Scene("Run 6", false);
    host.printerChosen = false;
    output.OnFilePrint();
    EXPECT_EQ(host.setups, 1);
    // Without a printer no job is started at all.
    EXPECT_TRUE(host.printer.docName.empty());

    host.setupChoosesPrinter = true;
    host.printer.startOk = false;
    output.OnFilePrint();
    EXPECT_EQ(host.setups, 2);
    // The name proves that the start was tried. A refused job is aborted and neither gets pages
    // nor is ended.
    EXPECT_EQ(host.printer.docName, "ZEM Report");
    EXPECT_TRUE(host.printer.pages.empty());
    EXPECT_TRUE(host.printer.aborted);
    EXPECT_FALSE(host.printer.ended);
}

}  // namespace
}  // namespace zem
