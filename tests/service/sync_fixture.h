// The sync dialog's model over a project database in a temp SQLite file and
// a ZEM7200 opened without a project; the device's project records are
// filled by CAL lines through the real answer processing. Timers run on a
// virtual clock, posted calls on a pumped dispatcher, texts come from the
// built-in language table with "$DEVICE1$" as "ZEM7200".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/control/cal_fixture.h"
#include "tests/service/builtin_language.h"
#include "zem/service/sync_model.h"

namespace zem::test {

class SyncTest : public CalExchangeTest {
protected:
    void SetUp() override {
        CalExchangeTest::SetUp();
        ASSERT_TRUE(language_.loaded);
        language_.store.AddPlaceholder("$DEVICE1$", "ZEM7200");
        language_.store.ApplyPlaceholders();
        vexo::SetUserPrompt(&prompt_);  // the boxes of the dialog
    }
    void TearDown() override {
        model_.reset();
        CalExchangeTest::TearDown();
    }

    // The ZEM7200 as the live device without a project, connected and in a
    // working mode, with the firmware build.
    CHardware& Device(int32_t build = 60) {
        if (!context_) {
            device_ = NewDevice(kDeviceZem7200);
            context_ = std::make_unique<CSessionContext>();
            context_->OpenDeviceByType(kDeviceZem7200, List("DEVICES"), &view_);
        }
        CHardware& d = *context_->GetFirstDevice();
        d.FirmwareBuild = build;
        d.Identified = true;
        d.Operating = true;
        return d;
    }
    // The device's project records from CAL lines: count, one 136 line per
    // record ("number;PressID;Description;force;TORVA;way;height;offset;
    // Sh_Mode;in use"), then the 121 lines.
    void Records(const std::vector<std::string>& definitions,
                 const std::vector<std::string>& measurements = {}) {
        CHardware& d = D();
        ASSERT_TRUE(Receive(d, "P112I0=" + std::to_string(definitions.size()) + "\r"));
        for (size_t i = 0; i < definitions.size(); ++i)
            ASSERT_TRUE(Receive(d, "P136I" + std::to_string(i) + "=\"" + definitions[i] + "\"\r"));
        for (const std::string& line : measurements) ASSERT_TRUE(Receive(d, line + "\r"));
        ASSERT_EQ(d.CalData()->Sessions.size(), definitions.size());
    }
    CHardware& D() { return context_ ? *context_->GetFirstDevice() : Device(); }
    // An answer line as the link takes it: processed, then its response
    // flag set unless the line is asked again.
    void Answer(const std::string& line) {
        auto request =
            ParseCalLine({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, 0, line.size());
        if (!request) return;
        const int32_t command = request->Command, index = request->Index;
        if (Process(D(), line) == 1 && D().GetLink())
            D().GetLink()->ResponseFlags().MarkReceived(command, index);
    }

    // A PC project with its press definition, stored.
    CDataObject* Project(const std::string& pressId, const std::string& description, double height = 12.3456,
                         double force = 30.6, int shMode = 1) {
        CDataObject* p = NewProject();
        CDataRecord* r = p->GetRecord();
        r->SetString("PressID", pressId, false);
        r->SetString("Description", description, false);
        r->SetValue("OptimumHeight", vexo::Variant(height), false);
        r->SetValue("SpecificationLimitForce", vexo::Variant(force), false);
        r->SetValue("SpecificationLimitForceTORVA", vexo::Variant(20.0), false);
        r->SetValue("SpecificationLimitWay", vexo::Variant(50.0), false);
        r->SetValue("SpecificationLimitWayOffset", vexo::Variant(-12.0), false);
        r->SetIntValue("Sh_Mode", shMode, false);
        EXPECT_TRUE(p->Save(false, true));
        return p;
    }

    CSyncModel& Model() {
        if (!model_) {
            model_ = std::make_unique<CSyncModel>(&timers_, &dispatcher_, &language_.store);
            model_->SetSource(List("PROJECTS"), &D());
            model_->SetFinishedHandler([this] { ++finished_; });
        }
        return *model_;
    }
    // The model's lists as texts: "number|name|state" per row.
    static std::vector<std::string> Rows(CListCtrlEx* list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i, 0) + "|" + list->GetItemText(i, 1) + "|" +
                           list->GetItemText(i, 2));
        return rows;
    }
    std::vector<int> States() {
        std::vector<int> states;
        for (int i = 1; i <= Model().EntryCount(); ++i) states.push_back(Model().Entry(i)->State);
        return states;
    }
    // Runs the model's timers for ms milliseconds of the virtual clock.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock_.AdvanceMs(10);
            timers_.Fire();
            dispatcher_.Pump();
        }
    }

    BuiltInLanguage language_;
    vexo::VirtualClock clock_;
    vexo::VirtualTimerHost timers_{clock_};
    vexo::PumpedDispatcher dispatcher_;
    CDataObject* device_ = nullptr;
    std::unique_ptr<CSyncModel> model_;
    int finished_ = 0;
};

}  // namespace zem::test
