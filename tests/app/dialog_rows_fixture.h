// The dialog models' tests over a real SQLite project database: a project
// with one session, DEVICES and PARAMETERS rows as a test adds them, the
// session context of the shown project, the dialogs run by a script as
// their views would, and the message boxes answered Yes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/model/session_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/control/recording_device_view.h"
#include "tests/support/control/recording_link_host.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/control_dialog.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"

namespace zem::test {

// Runs each dialog as its view would: opened, edited by the script, then OK
// (Cancel when OK is refused or not to be pressed).
class ScriptedDialogHost final : public IDialogHost {
public:
    std::function<void(CControlDialog&)> edit;
    bool pressOk = true;
    std::vector<int> templates;
    int DoModal(CDialogModel& model) override {
        templates.push_back(model.TemplateId());
        auto& dialog = static_cast<CControlDialog&>(model);
        dialog.OnInitDialog();
        if (edit) edit(dialog);
        if (pressOk && dialog.OnOK()) return vexo::IDOK;
        dialog.OnCancel();
        return vexo::IDCANCEL;
    }
};

class DialogRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedUnits_ = GetDisplayUnitSettings();
        GetDisplayUnitSettings() = DisplayUnitSettings{};
        view_.linkHost = &links_;
        SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        context_.reset();
        SetDialogHost(nullptr);
        GetDisplayUnitSettings() = savedUnits_;
    }
    CDataObject* Project() const { return db_.Project(); }
    DBChildren* Devices() const { return db_.RootRow()->GetChildListByName("DEVICES"); }
    CDataObject* Parameters() {
        if (!parameters_) parameters_ = db_.RootRow()->GetChildListByName("PARAMETERS")->AddNew();
        return parameters_;
    }
    // Columns of the row as the file holds them (an expression of several joins them).
    std::string Stored(const char* table, const char* columns, CDataObject* row) const {
        return file::One(db_.Path(), std::string("SELECT ") + columns + " FROM " + table +
                                         " WHERE ID = " + std::to_string(row->GetID()));
    }
    double StoredDouble(const char* table, const char* column, CDataObject* row) const {
        return std::stod(Stored(table, column, row));
    }
    // The project shown with new DEVICES rows of the kinds (0: none).
    CSessionContext& Open(int32_t kind1, int32_t kind2) {
        CDataObject* d1 = kind1 ? db_.AddDevice(kind1) : nullptr;
        CDataObject* d2 = kind2 ? db_.AddDevice(kind2) : nullptr;
        SessionFixture::Set(Project(), "HardwareDevice1", d1 ? d1->GetID() : 0);
        SessionFixture::Set(Project(), "HardwareDevice2", d2 ? d2->GetID() : 0);
        context_ = std::make_unique<CSessionContext>();
        context_->OpenProject(Project(), Devices(), &view_);
        return *context_;
    }

    vexo::test::ScopedRegistry registry_;
    SessionFixture db_;
    CDataObject* parameters_ = nullptr;
    RecordingLinkHost links_;
    RecordingDeviceView view_;
    std::unique_ptr<CSessionContext> context_;
    ScriptedDialogHost dialogs_;
    vexo::test::ScriptedPrompt prompt_{{}, vexo::IDYES};
    vexo::test::ScopedPrompt scopedPrompt_{prompt_};
    DisplayUnitSettings savedUnits_;
};

}  // namespace zem::test
