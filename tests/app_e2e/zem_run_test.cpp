// The zem program run in process as a user runs it: real Qt views offscreen,
// a temp program and settings folder, "COM7" a pseudo-terminal with a ZEM
// press analyser behind it. The projects dialog makes a project on the
// analyser, the analyser identifies, teaches in and plays five crimps; the
// statistics, a statistic window, the PDF report of every layout and a JPEG
// report of each follow, and closing the project saves the session. The file
// is then read with raw sqlite3. What the main window shows is read back from
// the screen as the run goes: the curve page once the project opens, each
// crimp's bar within a heartbeat, the previous curve after Curves > Previous,
// the logo page after the close, and the project and session in the window's
// title.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/document_opener.h"
#include "platform/program_folder.h"
#include "tests/app_e2e/report_pages.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/qt/modal_answerer.h"
#include "tests/support/qt/screen_check.h"
#include "tests/support/recording_document_opener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zem_simulator.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/qt/dialog_bars_qt.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/qt/run_zem.h"
#include "zem/app/session_dialogs.h"
#include "zem/app/zem_view.h"
#include "zem/charts/plot_resources.h"
#include "zem/charts/plotter.h"
#include "zem/charts/print_style.h"
#include "zem/charts/qt/statistic_window.h"
#include "zem/charts/visible_curves.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {
namespace {

using test::AnswerContext;
using test::ModalAnswerer;
using vexo::test::Bytes;
using vexo::test::ZemFrame;
using zem::test::file::One;
using zem::test::file::Query;

constexpr int kPoints = 20;
// Peak force digits of the five counted crimps (0.01 kN each).
constexpr int kPeaks[] = {200, 201, 199, 202, 198};

// Force of point i of crimp k (k = 0 the teach curve): a ramp to the peak.
int Force(int k, int i) {
    const int peak = k == 0 ? 200 : kPeaks[k - 1];
    return peak * i / (kPoints - 1) - (i == kPoints / 2 ? k : 0);
}

std::string CurvePayload(int k) {
    std::string p;
    char point[16];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(point, sizeof point, "%03d\r%03d\r", Force(k, i), (5 * i + k) % 1000);
        p += point;
    }
    return p;
}

// "ForceValues" as hex() shows it: 32-bit little-endian words.
std::string StoredForceHex(int k) {
    std::string hex;
    char b[3];
    for (int i = 0; i < kPoints; ++i)
        for (int s = 0; s < 32; s += 8) {
            std::snprintf(b, sizeof b, "%02X", (static_cast<uint32_t>(Force(k, i)) >> s) & 0xFF);
            hex += b;
        }
    return hex;
}

std::string ResultPayload(int peak) {
    char p[64];
    // Peak force, peak way, four unused, temperature, cycle counter, absolute way.
    std::snprintf(p, sizeof p, "%03d\r045\r000\r000\r000\r000\r021\r%05d\r004\r", peak, 5000);
    return p;
}

// "J": sample rate / 10, force unit 10000 (0.01 kN a digit), gain, way unit,
// temperature unit, way offset, two spare, accumulator, relay time / 10,
// temperature, mode and error.
const char kFullStatus[] = "0100\r10000\r1\r0100\r010\r000\r000\r000\r0000\r0000\r021\r000\r";

std::string ModeReply(const char* mode) { return std::string("420\r0000\r0025\r231\r") + mode + "\r"; }

// A text column as stored, without the terminating NUL byte.
std::string Stored(const std::string& column) {
    const std::string bytes = "CAST(" + column + " AS BLOB)";
    return "CAST(substr(" + bytes + ", 1, length(" + bytes + ") - (substr(" + bytes +
           ", -1) = x'00')) AS TEXT)";
}

qt::CMainFrame* MainFrame() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = dynamic_cast<qt::CMainFrame*>(w)) return frame;
    return nullptr;
}

// Counts the ticks of the device heartbeat (the display's timer 1001) as the
// event loop delivers them.
class HeartbeatCounter final : public QObject {
public:
    HeartbeatCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeartbeatCounter() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }
    int ticks = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Timer && object->objectName() == QLatin1String("timer 1001")) ++ticks;
        return false;
    }
};

// The steps of the run, each taken once its condition holds; polled from the
// program's own event loop, within one deadline for the whole run.
class RunDriver {
public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit RunDriver(std::chrono::seconds limit) : deadline_(std::chrono::steady_clock::now() + limit) {}
    void Add(std::string name, std::function<bool()> ready, std::function<void()> act = {}) {
        steps_.push_back({std::move(name), std::move(ready), std::move(act)});
    }
    void Start() {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Poll(); });
        timer_->start(5);
    }
    void Stop() { timer_.reset(); }
    bool Done() const { return next_ == steps_.size(); }
    std::string Waiting() const { return Done() ? "" : steps_[next_].name; }

private:
    void Poll() {
        if (inside_ || failed_) return;
        inside_ = true;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "message shown during \"" << Waiting() << "\": " << box->text().toStdString();
            box->reject();
        }
        while (!Done() && steps_[next_].ready()) {
            Step& step = steps_[next_++];
            // A step may run a modal dialog: the next ones wait until it returns.
            if (step.act) step.act();
        }
        if (!Done() && std::chrono::steady_clock::now() > deadline_) Fail();
        inside_ = false;
    }
    void Fail() {
        failed_ = true;
        ADD_FAILURE() << "the run stopped waiting for: " << Waiting();
        for (int i = 0; i < 8; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
                dialog->hide();
            } else {
                break;
            }
        }
        if (qt::CMainFrame* frame = MainFrame()) frame->close();
        QApplication::exit(1);
    }

    std::chrono::steady_clock::time_point deadline_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool inside_ = false;
    bool failed_ = false;
    std::unique_ptr<QTimer> timer_;
};

double Number(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    v.ChangeTypeOrThrow(vexo::VT_R8);
    return v.dblVal;
}

TEST(ZemRun, ProjectCrimpsStatisticsReportAndSavedSession) {
    vexo::test::TempDir folder;
    vexo::test::ScopedRegistry registry;
    vexo::OverrideProgramFolder(folder.path());
    vexo::test::RecordingDocumentOpener opener;
    vexo::SetDocumentOpener(&opener);
    const std::string dbFile = folder.File("projects.db");

    // The analyser: identification, system calibration, teach-in mode.
    vexo::test::ZemSimulator sim(7);
    ASSERT_EQ(sim.PortName(), "COM7");
    sim.Answer('V', ZemFrame('a', 'V', "110\r"));
    sim.Answer('O', ZemFrame('a', 'O', std::string(10, '0') + "\r"));
    sim.Answer('K', ZemFrame('a', 'K', std::string(25, '0') + "\r"));
    sim.Answer('A', ZemFrame('a', 'A', ModeReply("000")));

    std::unique_ptr<ModalAnswerer> answerer;
    RunDriver driver(std::chrono::seconds(60));
    CZEMApp* app = nullptr;
    auto view = [&]() -> CZEMView* { return app ? dynamic_cast<CZEMView*>(app->m_view) : nullptr; };
    auto d1 = [&]() -> CHardware* {
        CZEMView* v = view();
        CSessionContext* c = v ? v->SessionContext() : nullptr;
        return c ? c->GetFirstDevice() : nullptr;
    };
    auto session = [&]() -> CDataObject* {
        CZEMView* v = view();
        return v && v->SessionContext() ? v->SessionContext()->GetNewestSession() : nullptr;
    };
    auto curves = [&]() -> DBChildren* {
        CDataObject* s = session();
        return s ? s->GetChildListByName("CURVES") : nullptr;
    };
    // Past the analyser's echo window of the last counted curve.
    auto pastEcho = [&] {
        CHardware* d = d1();
        return d && d->Clock.GetElapsedMs() - ZemTaskOf(*d)->Exchange.LastCountedCurveMs > 350;
    };
    auto send = [&](char command, const std::string& payload) {
        EXPECT_TRUE(sim.Send(ZemFrame('a', command, payload))) << command;
    };
    auto trigger = [&](int command) {
        qt::CMainFrame* frame = MainFrame();
        QAction* action = frame ? frame->Action(command) : nullptr;
        ASSERT_NE(action, nullptr) << command;
        EXPECT_TRUE(action->isEnabled()) << command;
        action->trigger();
    };

    // ---- what the main view shows on the screen ----
    auto viewWidget = [&]() -> QWidget* {
        qt::CMainFrame* frame = MainFrame();
        return frame ? frame->ViewArea()->View() : nullptr;
    };
    auto display = [&]() -> CDisplay* { return view() ? view()->Display() : nullptr; };
    // The screen over the part of the view against the display's composed layer there.
    auto showsComposed = [&](const QRect& part) {
        QWidget* widget = viewWidget();
        CDisplay* d = display();
        if (!widget || !d) return false;
        const QImage shown = vexo::test::ScreenPixels(widget, part);
        const QImage composed = vexo::test::CanvasPixels(d->ShownCanvas().Composed())
                                    .copy(part.isEmpty() ? widget->rect() : part);
        return !shown.isNull() && vexo::test::DifferingPixels(shown, composed) == 0;
    };
    auto chartArea = [&] {
        const vexo::Rect& r = display()->Plotter().chartAreas[0][0];
        return QRect(r.left, r.top, r.Width(), r.Height());
    };
    // Whether the screen shows a bar in the slot of curve `slot` counted from
    // the right end of the force panel's run chart (1 the newest), in one of
    // the bar pens (colour of the narrow pen; blue marks the selected curve).
    auto barOnScreen = [&](int slot, bool selected) {
        CDisplay* d = display();
        if (!d || !d->Plotter().Resources()) return false;
        const CPlotResources& res = *d->Plotter().Resources();
        const vexo::Rect& r = d->Plotter().chartAreas[0][0];
        const RunChartBars bars = RunChartBarsIn(r.left, r.right, GetVisibleCurves());
        const int x = static_cast<int>(bars.x1 - slot * bars.step);
        const int yT = r.top + 30, yB = r.bottom - 30, z = yT + (yB - yT) / 2;
        const QImage column = vexo::test::ScreenPixels(viewWidget(), QRect(x, z - 30, 1, 61));
        if (column.isNull()) return false;
        auto colour = [](const vexo::Pen& pen) {
            return QColor(vexo::RedOf(pen.colour), vexo::GreenOf(pen.colour), vexo::BlueOf(pen.colour));
        };
        int found = 0;
        // Off the target line at z, which crosses every slot.
        for (const QRect band : {QRect(0, 0, 1, 26), QRect(0, 35, 1, 26)}) {
            if (selected) {
                found += vexo::test::PixelsOfColour(column, colour(res.Pen4Blue), band);
            } else {
                for (const vexo::Pen* pen : {&res.Pen4LightGreen, &res.Pen4Lime, &res.Pen4Red})
                    found += vexo::test::PixelsOfColour(column, colour(*pen), band);
            }
        }
        return found > 0;
    };
    HeartbeatCounter* heartbeat = nullptr;
    struct BarSeen {
        int result = -1;  // heartbeat ticks when the crimp's result was in
        int shown = -1;   // when its bar was first on the screen
    };
    std::map<int, BarSeen> barSeen;
    std::string titleShown;
    std::string titleWanted;

    std::string stateText;
    int statisticCount = -1;
    vexo::test::TempDir reports;
    std::array<std::string, kPrintLayoutCount> jpegs;
    std::array<std::array<test::ChartAlone, 2>, kPrintLayoutCount> charts;
    std::string statisticsInMemory;

    driver.Add("the project shown with its device", [&] { return d1() != nullptr; });
    driver.Add("the curve page on the screen, not the logo", [&] {
        CDisplay* d = display();
        if (!d || !d->ProjectOpen() || !showsComposed(QRect())) return false;
        const QImage logo = vexo::test::CanvasPixels(d->LogoCanvas().Composed());
        const QImage shown = vexo::test::ScreenPixels(viewWidget());
        vexo::test::SaveForLooking(shown, "zem_run_opened");
        return vexo::test::DifferingPixels(shown, logo) > shown.width() * shown.height() / 2;
    });
    driver.Add(
        "device 1 identified and operating",
        [&] { return d1()->Identified && d1()->TaskState == 4 && session(); },
        [&] { send('J', kFullStatus); });
    driver.Add(
        "the force unit from \"J\"", [&] { return Number(session(), "UnitForce") == 10000.0 && pastEcho(); },
        [&] { send('C', CurvePayload(0)); });
    driver.Add(
        "the teach curve", [&] { return ZemTaskOf(*d1())->TeachArmed; },
        [&] { send('D', ResultPayload(200)); });
    driver.Add(
        "the teach result",
        [&] {
            DBChildren* c = curves();
            return c && c->GetCount() == 1 && c->GetItem(1) && Number(c->GetItem(1), "MaxForce") == 200.0;
        },
        [&] { sim.Answer('A', ZemFrame('a', 'A', ModeReply("100"))); });
    driver.Add(
        "the device measuring", [&] { return d1()->DeviceMode == 1 && pastEcho(); },
        [&] { send('C', CurvePayload(1)); });
    driver.Add(
        "crimp 1 completes the teach-in", [&] { return ZemTaskOf(*d1())->TeachComplete; },
        [&] { send('D', ResultPayload(kPeaks[0])); });
    driver.Add("the station measuring", [&] {
        return d1()->TeachInDone && d1()->Measuring && view()->SessionContext()->Selection().Measuring;
    });
    driver.Add("the window titled with the project and the session", [&] {
        titleWanted = "E2E [ID: P-1] -> " + CDataObject::GetDescriptionText(session());
        QWindow* window = MainFrame() ? MainFrame()->windowHandle() : nullptr;
        titleShown = window ? window->title().toStdString() : "";
        return titleShown == titleWanted;
    });
    // Crimp 1 peaks at the target: its bar has no height, its page is checked.
    driver.Add("the page of crimp 1 on the screen", [&] { return showsComposed(chartArea()); });
    for (int k = 2; k <= 5; ++k) {
        driver.Add(
            "curve of crimp " + std::to_string(k), [&] { return true; },
            [&, k] { send('C', CurvePayload(k)); });
        driver.Add(
            "row of crimp " + std::to_string(k), [&, k] { return curves()->GetCount() == k; },
            [&, k] { send('D', ResultPayload(kPeaks[k - 1])); });
        driver.Add(
            "result of crimp " + std::to_string(k),
            [&, k] {
                CCalculations* calc = d1()->GetCalculations();
                return calc && calc->GetEvaluatedCurveCount() == k;
            },
            [&, k] { barSeen[k].result = heartbeat->ticks; });
        driver.Add(
            "the bar of crimp " + std::to_string(k) + " on the screen",
            [&] { return barOnScreen(1, true) && showsComposed(chartArea()); },
            [&, k] {
                barSeen[k].shown = heartbeat->ticks;
                vexo::test::SaveForLooking(vexo::test::ScreenPixels(viewWidget()),
                                           "zem_run_crimp" + std::to_string(k));
            });
    }
    driver.Add(
        "Curves > Previous", [&] { return true; }, [&] { trigger(32103); });
    driver.Add("the previous curve on the screen", [&] {
        // Curve 4 selected (blue), curve 5 a plain bar again.
        return view()->SessionContext()->Selection().MeasuredCurve == 4 && barOnScreen(2, true) &&
               barOnScreen(1, false) && showsComposed(chartArea());
    });
    driver.Add("the state bar", [&] {
        auto* bars = dynamic_cast<qt::CQtDialogBars*>(app->m_dialogBars);
        if (!bars || !bars->StateBar()) return false;
        stateText = bars->StateBar()->StateText(1);
        return stateText == "Running";
    });
    driver.Add(
        "a statistic window", [&] { return true; }, [&] { trigger(32810); });
    driver.Add("the statistic window over the session", [&] {
        qt::CMainFrame* frame = MainFrame();
        QList<qt::CStatisticWindow*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<qt::CStatisticWindow*>(w)) windows.push_back(s);
        if (frame)
            for (QWidget* w : frame->findChildren<QWidget*>())
                if (auto* s = dynamic_cast<qt::CStatisticWindow*>(w)) windows.push_back(s);
        if (windows.isEmpty()) return false;
        statisticCount = windows.front()->Model().Count();
        return statisticCount == 5;
    });
    driver.Add(
        "the PDF report of every layout", [&] { return true; },
        [&] {
            answerer->Expect(CPrintStyle::kDialogId, [](AnswerContext& dlg) {
                dlg.Select(CPrintStyle::kLayoutListId, kLayoutStatistics);
                dlg.Check(CPrintStyle::kPrintAllId, true);
                dlg.Press(1);
            });
            trigger(32822);
        });
    driver.Add(
        "the report opened", [&] { return !opener.opened.empty(); },
        [&] {
            CDataObject* s = session();
            char text[256];
            std::snprintf(text, sizeof text, "%.9g|%.9g|%.9g|%.9g|%.9g", Number(s, "ForceAverageMax"),
                          Number(s, "ForceStartValue"), Number(s, "ForceStandardTolerance"),
                          Number(s, "CMForce"), Number(s, "CMKForce"));
            statisticsInMemory = text;
            // The main window as the user sees it, to look at.
            if (const char* dir = std::getenv("ZEM_SNAPSHOT_DIR"))
                if (qt::CMainFrame* frame = MainFrame())
                    vexo::test::ScreenPixels(frame).save(QString(dir) + "/zem_run.png");
        });
    // Each layout as a JPEG file, kept before the next one overwrites it.
    for (int layout = 0; layout < kPrintLayoutCount; ++layout) {
        driver.Add(
            "the JPEG report of layout " + std::to_string(layout), [&] { return true; },
            [&, layout] {
                answerer->Expect(CPrintStyle::kDialogId, [layout](AnswerContext& dlg) {
                    dlg.Select(CPrintStyle::kLayoutListId, layout);
                    dlg.Press(1);
                });
                trigger(32821);
            });
        driver.Add(
            "the JPEG of layout " + std::to_string(layout) + " opened",
            [&, layout] { return opener.opened.size() == size_t(layout) + 2; },
            [&, layout] {
                jpegs[size_t(layout)] = reports.File("layout" + std::to_string(layout) + ".jpg");
                std::filesystem::copy_file(opener.opened.back(), jpegs[size_t(layout)]);
            });
    }
    driver.Add(
        "the charts drawn on their own", [&] { return true; },
        [&] {
            for (int layout = 0; layout < kPrintLayoutCount; ++layout)
                for (int panel = 0; panel < 2; ++panel)
                    charts[size_t(layout)][size_t(panel)] =
                        test::DrawChartAlone(*view()->SessionContext(), layout, panel);
        });
    driver.Add(
        "Project > Close", [&] { return true; },
        [&] {
            answerer->Expect(CSaveSession::kTemplateId, [](AnswerContext& dlg) {
                dlg.SetText(1254, "E2E run");
                dlg.Type(1823, "Tester");
                dlg.Press(1);
            });
            trigger(57602);
        });
    driver.Add("the logo page on the screen and no title", [&] {
        CDisplay* d = display();
        if (!d || d->ProjectOpen() || !showsComposed(QRect())) return false;
        // No project, no title.
        QWindow* window = MainFrame() ? MainFrame()->windowHandle() : nullptr;
        if (!window || !window->title().isEmpty()) return false;
        vexo::test::SaveForLooking(vexo::test::ScreenPixels(viewWidget()), "zem_run_closed");
        return vexo::test::DifferingPixels(vexo::test::ScreenPixels(viewWidget()),
                                           vexo::test::CanvasPixels(d->LogoCanvas().Composed())) == 0;
    });
    driver.Add(
        "the main window closed", [&] { return true; },
        [&] {
            if (qt::CMainFrame* frame = MainFrame()) frame->close();
        });

    SetRunZemStartHook([&] {
        app = CurrentProgramObjects() ? CurrentProgramObjects()->app.get() : nullptr;
        heartbeat = new HeartbeatCounter;
        answerer = std::make_unique<ModalAnswerer>(std::chrono::seconds(30));
        answerer->Expect(CProjects::kTemplateId, [](AnswerContext& dlg) { dlg.Press(CProjects::kIdNew); });
        answerer->Expect(CProject::kTemplateId, [&](AnswerContext& dlg) {
            dlg.SetText(CProject::kIdName, "E2E");
            dlg.SetText(CProject::kIdPressId, "P-1");
            // The analyser's row on "COM7".
            CDataObject* device = nullptr;
            for (int i = 1; app->m_devices && i <= app->m_devices->GetCount(); ++i) {
                CDataObject* row = app->m_devices->GetItem(i, false);
                vexo::Variant type = row->GetRecord()->GetValue("DeviceType");
                type.ChangeTypeOrThrow(vexo::VT_I4);
                if (type.lVal == kDeviceZem7101) device = row;
            }
            ASSERT_NE(device, nullptr);
            device->GetRecord()->SetText("Port", "COM7", false);
            ASSERT_TRUE(device->Save(false, true));
            auto* combo = dlg.Control<QComboBox>(CProject::kIdDevice1);
            ASSERT_NE(combo, nullptr);
            const int line = combo->findText(QString::fromStdString(device->GetDisplayName(true, false)));
            ASSERT_GE(line, 0);
            dlg.Select(CProject::kIdDevice1, line);
            dlg.Select(CProject::kIdDevice2, 0);
            EXPECT_EQ(dlg.Text(CProject::kIdDevice2), "[no device]");
            dlg.Press(CProject::kIdOk);
        });
        driver.Start();
    });
    char arg0[] = "zem";
    char* argv[] = {arg0, nullptr};
    const auto start = std::chrono::steady_clock::now();
    const int rc = RunZem(1, argv);
    const auto wall = std::chrono::steady_clock::now() - start;
    SetRunZemStartHook({});
    driver.Stop();
    delete heartbeat;
    answerer.reset();
    sim.Stop();

    // The line carried whole frames, and between them only the port
    // scanner's probe CRs.
    const Bytes received = sim.Received();
    const std::vector<Bytes> requests = sim.Requests();
    size_t at = 0;
    for (const Bytes& request : requests) {
        while (at < received.size() &&
               !std::equal(request.begin(), request.end(), received.begin() + at,
                           received.begin() + std::min(received.size(), at + request.size()))) {
            EXPECT_EQ(received[at], '\r') << "byte " << at;
            ++at;
        }
        at += request.size();
    }
    EXPECT_LE(at, received.size());
    for (; at < received.size(); ++at) EXPECT_EQ(received[at], '\r') << "byte " << at;
    EXPECT_GE(requests.size(), 4u);
    vexo::SetDocumentOpener(nullptr);
    vexo::OverrideProgramFolder("");

    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(driver.Done()) << "stopped at: " << driver.Waiting();
    EXPECT_LT(wall, std::chrono::seconds(60));
    EXPECT_EQ(stateText, "Running");
    EXPECT_EQ(titleShown, titleWanted);
    // Each crimp's bar was on the screen before the heartbeat after its result had passed.
    ASSERT_EQ(barSeen.size(), 4u);
    for (const auto& [k, seen] : barSeen) {
        EXPECT_GE(seen.shown, 0) << "crimp " << k;
        EXPECT_LE(seen.shown - seen.result, 1) << "crimp " << k;
    }
    EXPECT_EQ(statisticCount, 5);

    // The statistics as the evaluation left them in the session, unrounded:
    // mean 2.000, s = sqrt(2.5e-4), Cm = Cmk = 0.12 / (6 s) at 3 % tolerance.
    const double s = std::sqrt(10.0 / 4.0) / 100.0, cm = 0.12 / (6.0 * s);
    const std::vector<std::string> stats =
        Query(dbFile, "SELECT ForceAverageMax, ForceStartValue, ForceStandardTolerance, CMForce, CMKForce, " +
                          Stored("Description") + ", " + Stored("Author") + " FROM SESSIONS");
    ASSERT_EQ(stats.size(), 1u) << statisticsInMemory;
    double mean = 0, target = 0, dev = 0, cmStored = 0, cmkStored = 0;
    char description[64] = {}, author[64] = {};
    ASSERT_EQ(std::sscanf(stats[0].c_str(), "%lf|%lf|%lf|%lf|%lf|%63[^|]|%63s", &mean, &target, &dev,
                          &cmStored, &cmkStored, description, author),
              7)
        << stats[0];
    EXPECT_NEAR(mean, 2.0, 1e-12) << stats[0];
    EXPECT_NEAR(target, 2.0, 1e-12) << stats[0];
    EXPECT_NEAR(dev, s, 1e-12) << stats[0];
    EXPECT_NEAR(dev, 0.0158114, 5e-8) << stats[0];
    EXPECT_NEAR(cmStored, cm, 1e-9) << stats[0];
    EXPECT_NEAR(cmkStored, cm, 1e-9) << stats[0];
    EXPECT_NEAR(cmStored, 1.264911, 5e-7) << stats[0];
    EXPECT_STREQ(description, "E2E run");
    EXPECT_STREQ(author, "Tester");

    // Every curve of the run: the teach curve's row taken over by the first
    // counted crimp, then one row for each further crimp.
    const std::vector<std::string> rows =
        Query(dbFile, "SELECT hex(ForceValues), MaxForce FROM CURVES ORDER BY ID");
    ASSERT_EQ(rows.size(), 5u);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(rows[k - 1], StoredForceHex(k) + "|" + std::to_string(kPeaks[k - 1])) << "crimp " << k;
    EXPECT_EQ(One(dbFile, "SELECT COUNT(*) FROM OPERATORS WHERE " + Stored("Name") + " = 'Tester'"), "1");
    EXPECT_EQ(One(dbFile, "SELECT " + Stored("Name") + " || '|' || " + Stored("PressID") + " FROM PROJECTS"),
              "E2E|P-1");
    EXPECT_FALSE(std::filesystem::exists(dbFile + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(dbFile + "-wal"));

    // The report: four landscape A4 pages of the program, then the JPEG files.
    ASSERT_EQ(opener.opened.size(), 1u + kPrintLayoutCount);
    if (const char* dir = std::getenv("ZEM_SNAPSHOT_DIR"))
        std::filesystem::copy_file(opener.opened[0], std::string(dir) + "/zem_run.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
    std::string info;
    if (std::FILE* p = popen(("pdfinfo '" + opener.opened[0] + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) info.append(buf, n);
        pclose(p);
    }
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         ZEM (V2.1.23)"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Report"), std::string::npos) << info;

    // Every layout's charts of both panels of device 1 are on its PDF page
    // and in its JPEG file, as the same charts drawn on their own show them.
    const std::vector<QImage> pages = test::RenderPdfPages(opener.opened[0], reports.path());
    ASSERT_EQ(pages.size(), size_t(kPrintLayoutCount));
    const char* snapshots = std::getenv("ZEM_SNAPSHOT_DIR");
    for (int layout = 0; layout < kPrintLayoutCount; ++layout) {
        const QImage jpeg(QString::fromStdString(jpegs[size_t(layout)]));
        EXPECT_EQ(jpeg.size(), QSize(1800, 1200)) << "layout " << layout;
        if (snapshots) {
            jpeg.save(QString("%1/zem_run_layout%2.png").arg(snapshots).arg(layout));
            pages[size_t(layout)].save(QString("%1/zem_run_page%2.png").arg(snapshots).arg(layout + 1));
        }
        for (int panel = 0; panel < 2; ++panel) {
            SCOPED_TRACE("layout " + std::to_string(layout) + ", panel " + std::to_string(panel));
            const test::ChartAlone& chart = charts[size_t(layout)][size_t(panel)];
            EXPECT_GT(chart.ink, 100);
            EXPECT_GE(test::ChartShownShare(chart, pages[size_t(layout)], test::kPdfPageOffsetX,
                                            test::kPdfPageOffsetY),
                      0.9);
            EXPECT_GE(test::ChartShownShare(chart, jpeg), 0.9);
        }
    }
}

}  // namespace
}  // namespace zem
