// The calibration dialog's model over the recording page controls, a host
// that records the window operations, and a ZEM7200 as device 1 of a
// project in a temp SQLite file. Requests go to a fake link that records
// them and answers each at once unless it is told to keep silent; timers run
// on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "tests/control/cal_fixture.h"
#include "tests/service/builtin_language.h"
#include "tests/service/recording_calibration_view.h"
#include "tests/support/temp_dir.h"
#include "zem/service/calibration_dialog.h"

namespace zem::test {

// Requests as "S<command>/<index>=<value>", "T<command>/<index>=<bytes>" or
// "G<command>/<index>", with the mode when it is not the kind's own.
class FakeCalLink final : public ICalRequestLink {
public:
    explicit FakeCalLink(vexo::IClock& clock) : clock_(clock) {}
    bool Send(const CDeviceRequest& r) override {
        std::string line;
        if (r.HasData)
            line =
                "T" + Pair(r) + "=" + std::string(reinterpret_cast<const char*>(r.Data.get()), r.DataLength);
        else if (r.Flag)
            line = "S" + Pair(r) + "=" + std::to_string(r.Value);
        else
            line = "G" + Pair(r);
        const int32_t mode = r.HasData || r.Flag ? kCalModeSet : kCalModeGet;
        if (r.Mode != mode) line += " mode " + std::to_string(r.Mode);
        sent.push_back(line);
        times.push_back(clock_.NowMs());
        if (!silent) answered.insert({r.Command, r.Index});
        return true;
    }
    bool TakeReceived(int command, int index) override { return answered.erase({command, index}) != 0; }

    std::vector<std::string> sent;
    std::vector<uint64_t> times;
    std::set<std::pair<int, int>> answered;
    bool silent = false;

private:
    static std::string Pair(const CDeviceRequest& r) {
        return std::to_string(r.Command) + "/" + std::to_string(r.Index);
    }
    vexo::IClock& clock_;
};

class RecordingCalibrationHost final : public ICalibrationDialogHost {
public:
    explicit RecordingCalibrationHost(RecordingCalibrationView& view) : pages_(view) {}
    void EnableDialog(bool enable) override { enabled = enable; }
    void SetWaitCursor(bool on) override { waitCursor = on; }
    void ShowWaitWindow(const std::string& text) override {
        waitWindow = true;
        log.push_back("wait " + text);
    }
    void CloseWaitWindow() override {
        waitWindow = false;
        log.push_back("close wait");
    }
    void ShowMessage(const std::string& text) override { log.push_back("message " + text); }
    void SelectPage(int page) override {
        pages_.SetPage(page);
        log.push_back("select " + std::to_string(page));
    }
    IPlotWindow* DiagramWindow(int*, int*) override { return nullptr; }
    void Activate() override {}
    void EndDialog(int code) override { ended.push_back(code); }

    bool enabled = true;
    bool waitCursor = false;
    bool waitWindow = false;
    std::vector<std::string> log;
    std::vector<int> ended;

private:
    RecordingCalibrationView& pages_;
};

class CalibrationDialogTest : public CalExchangeTest {
public:
    void SetUp() override {
        CalExchangeTest::SetUp();
        ASSERT_TRUE(language_.loaded);
        language_.store.AddPlaceholder("$DEVICE1$", "ZEM7200");
        language_.store.ApplyPlaceholders();
    }
    void TearDown() override {
        model_.reset();
        CalExchangeTest::TearDown();
    }
    // The model over device 1 of the station, the device online; with the
    // fake link unless withLink is false.
    CALCalibrationModel& Model(bool withLink = true) {
        if (!model_) {
            if (!context_) Station();
            D1().Identified = true;
            model_ = std::make_unique<CALCalibrationModel>(pages_, host_, timers_, &language_.store);
            if (withLink) model_->SetLink(&link_);
            model_->SetSource(context_.get(), &D1());
        }
        return *model_;
    }
    // Runs the dialog's timers for ms milliseconds of the virtual clock.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock_.AdvanceMs(10);
            timers_.Fire();
        }
    }
    // Writes an edit of the current page.
    void Type(int local, const std::string& text) { pages_.At(pages_.CurrentPage(), local).text = text; }
    void Combo(int page, int local, int items, int sel) {
        auto& c = pages_.At(page, local);
        c.items.assign(static_cast<size_t>(items), "item");
        c.sel = sel;
    }
    // A click on the control of the current page (released).
    void Click(int local, int kind = 0) {
        Model().OnControl(-1, CalControlId(pages_.CurrentPage(), local), kind);
    }

    vexo::test::ScopedRegistry registry_;  // the guard numbers' settings
    BuiltInLanguage language_;
    vexo::VirtualClock clock_;
    vexo::VirtualTimerHost timers_{clock_};
    RecordingCalibrationView pages_;
    RecordingCalibrationHost host_{pages_};
    FakeCalLink link_{clock_};
    std::unique_ptr<CALCalibrationModel> model_;
};

}  // namespace zem::test
