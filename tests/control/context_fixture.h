// A project database in a temp folder with devices, projects, sessions and
// curves as a test needs them, a temp settings folder for the links' ports,
// the recording view with its link host, and the caption texts of the value
// panels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/variant.h"
#include "tests/control/defaults_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/control/recording_device_view.h"
#include "tests/support/control/recording_link_host.h"
#include "tests/support/temp_dir.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/caption_table.h"

namespace zem::test {

class PanelCaptions final : public ICaptionTable {
public:
    std::string Caption(int id) const override {
        switch (id) {
            case 10076:
                return "Reference Force";
            case 10077:
                return "Shut Height";
            case 10132:
                return "Slow Motion";
            case 10133:
                return "Parameter Mode";
            default:
                return {};
        }
    }
    std::string ForceUnitCaption(int) const override { return "kN"; }
};

class ContextTest : public DefaultsTest {
protected:
    void SetUp() override {
        DefaultsTest::SetUp();
        view_.linkHost = &host_;
        SetCaptionTable(&captions_);
    }
    void TearDown() override {
        context_.reset();
        SetCaptionTable(nullptr);
    }

    // A DEVICES row of the kind; 0 gives no row (id -1).
    int32_t Device(int32_t kind) {
        if (kind == 0) return -1;
        CDataObject* row = NewDevice(kind);
        return row ? row->GetID() : -1;
    }
    // A DEVICES row of the kind with the "DeviceID" and, when given, the port.
    CDataObject* ZemRow(int32_t kind, const char* id, const std::string& port = {}) {
        CDataObject* row = NewDevice(kind);
        CDataRecord* r = row->GetRecord();
        r->SetText("DeviceID", id, false);
        if (!port.empty()) {
            r->SetText("Port", port.c_str(), false);
            r->SetIntValue("BaudRate", 9600, false);
            r->SetIntValue("ByteSize", 8, false);
            r->SetIntValue("Parity", 0, false);
            r->SetIntValue("StopBits", 0, false);
        }
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // A project whose device references are rows of the kinds (0: -1).
    CDataObject* ProjectWith(int32_t kind1, int32_t kind2) {
        return ProjectWithIds(Device(kind1), Device(kind2));
    }
    CDataObject* ProjectWithIds(int32_t id1, int32_t id2) {
        CDataObject* project = NewProject();
        project->GetRecord()->SetIntValue("HardwareDevice1", id1, false);
        project->GetRecord()->SetIntValue("HardwareDevice2", id2, false);
        EXPECT_TRUE(project->Save(false, true));
        return project;
    }
    // A stored session of the project with n stored curve rows.
    CDataObject* AddSession(CDataObject* project, int curves) {
        CDataObject* session = project->GetChildListByName("SESSIONS")->AddNew();
        EXPECT_NE(session, nullptr);
        AddCurves(session, curves);
        return session;
    }
    void AddCurves(CDataObject* session, int n) {
        DBChildren* list = session->GetChildListByName("CURVES");
        for (int k = 0; k < n; ++k) EXPECT_NE(list->AddNew(), nullptr);
    }
    CSessionContext& Open(CDataObject* project) {
        context_ = std::make_unique<CSessionContext>();
        context_->OpenProject(project, List("DEVICES"), &view_);
        return *context_;
    }

    int StoredCurves(int32_t sessionId) {
        return std::stoi(
            file::One(path_, "SELECT COUNT(*) FROM CURVES WHERE SESSIONS=" + std::to_string(sessionId)));
    }
    int StoredSessions(CDataObject* project) {
        return std::stoi(file::One(
            path_, "SELECT COUNT(*) FROM SESSIONS WHERE PROJECTS=" + std::to_string(project->GetID())));
    }

    vexo::test::ScopedRegistry registry_;
    PanelCaptions captions_;
    RecordingLinkHost host_;
    RecordingDeviceView view_;
    std::unique_ptr<CSessionContext> context_;
};

}  // namespace zem::test
