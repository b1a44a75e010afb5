// A project database for the project dialog tests: a real SQLite file in a
// temp program folder, a temp settings folder, a scripted prompt, the local
// time fixed and the restricted flag set; the application object has it open.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/program_folder.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/program_objects.h"
#include "zem/app/service_mode.h"
#include "zem/base/date_time.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem::test {

class ProjectDatabase {
public:
    ProjectDatabase() : promptScope(prompt) {
        vexo::OverrideProgramFolder(folder.path());
        SetRestricted(true);
        SetLocalTimeOverride(today);
        app = std::make_unique<CZEMApp>();
        app->m_programFolder = folder.path() + "/";
        EXPECT_TRUE(app->OpenProjectDatabase(nullptr, false));
        db = folder.File("projects.db");
    }
    ~ProjectDatabase() {
        app.reset();
        vexo::OverrideProgramFolder("");
        SetLocalTimeOverride(std::nullopt);
        SetRestricted(true);
    }

    // A stored project row.
    CDataObject* AddProject(const std::string& name, const std::string& pressId) {
        CDataObject* row = app->m_projects->AddNew();
        row->GetRecord()->SetString("Name", name, false);
        row->GetRecord()->SetString("PressID", pressId, false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }

    // SQL of a stored text column without the terminating zero the rows keep.
    static std::string Stored(const std::string& column) {
        const std::string bytes = "CAST(" + column + " AS BLOB)";
        return "CAST(substr(" + bytes + ", 1, length(" + bytes + ") - (substr(" + bytes +
               ", -1) = x'00')) AS TEXT)";
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    const SystemTime today = MakeSystemTime(2026, 12, 19, 10, 11, 12);
    vexo::test::ScopedRegistry registry;
    vexo::test::TempDir folder;
    vexo::test::ScriptedPrompt prompt;
    vexo::test::ScopedPrompt promptScope;
    std::unique_ptr<CZEMApp> app;
    std::string db;
};

}  // namespace zem::test
