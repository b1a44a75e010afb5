// A project file whose curve pages are damaged: the open asks the repair
// question and a recursive load reports the list it could not read; seeded
// damaged copies of a project go to the repair question whenever SQLite's
// own full check calls them damaged, and keep their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/user_prompt.h"
#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

class DamagedFileTest : public ModelTest {
protected:
    // 2 projects, 3 sessions each, 4 curves each, with curve values large
    // enough to spread the CURVES table over several leaf pages; the tree
    // is closed afterwards.
    void WriteProject() {
        const std::vector<uint8_t> values(900, 0x5A);
        for (int p = 0; p < 2; ++p) {
            CDataObject* project = NewProject();
            for (int s = 0; s < 3; ++s) {
                DBChildren* curves = Curves(NewSession(project));
                for (int c = 0; c < 4; ++c) {
                    CDataRecord* record = curves->AddTempChild()->GetRecord();
                    record->SetIntValue("MaxForce", 1000 + c, false);
                    record->SetBlob("ForceValues", values.data(), static_cast<uint32_t>(values.size()),
                                    false);
                }
                ASSERT_TRUE(curves->Update(false));
            }
        }
        statements_.Detach();
        root_.reset();
        rootRow_ = nullptr;
        ASSERT_EQ(file::One(path_, "SELECT count(*) FROM CURVES"), "24");
    }

    // Overwrites one leaf page of CURVES, not its first, with zeros.
    void DamageCurvePage() {
        const std::vector<std::string> leaves = file::Query(
            path_, "SELECT pageno FROM dbstat WHERE name='CURVES' AND pagetype='leaf' ORDER BY pageno");
        ASSERT_GE(leaves.size(), 3u);
        const long page = std::stol(leaves[1]);
        const long size = std::stol(file::One(path_, "PRAGMA page_size"));
        std::fstream out(path_, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp((page - 1) * size);
        const std::vector<char> zeros(static_cast<size_t>(size), 0);
        out.write(zeros.data(), size);
        ASSERT_TRUE(out.good());
    }

    std::unique_ptr<CDBDatabase> OpenQuiet() {
        return std::unique_ptr<CDBDatabase>(
            OpenDatabase(path_, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText));
    }
};

TEST_F(DamagedFileTest, OpeningADamagedProjectFileAsksTheRepairQuestion) {
    WriteProject();
    DamageCurvePage();
    auto db = OpenQuiet();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->HasFailedIntegrityCheck());
    CRootTable root;
    prompt_.Answer(vexo::IDNO);  // Repair? No
    prompt_.Answer(vexo::IDOK);  // the error box
    prompt_.Answer(vexo::IDNO);  // New database? No
    EXPECT_FALSE(db->AttachObject(&root, false, nullptr, true));
    ASSERT_EQ(prompt_.count(), 3u);
    EXPECT_EQ(prompt_.shown()[0].text, "Database [" + path_ + "]\n\nDatabase error! Repair Database?");
    EXPECT_EQ(prompt_.shown()[1].text, "Check-Table-Error");
    EXPECT_EQ(prompt_.shown()[2].text, "Rename database and create new Database?");
    root.SetDatabase(nullptr, true);
}

TEST_F(DamagedFileTest, SoundFilePassesAndRecursiveLoadOfADamagedOneFails) {
    WriteProject();
    {
        auto db = OpenQuiet();
        ASSERT_TRUE(db);
        EXPECT_FALSE(db->HasFailedIntegrityCheck());
        CRootTable root;
        EXPECT_TRUE(db->AttachObject(&root, false, nullptr, true));
        EXPECT_EQ(prompt_.count(), 0u);
        root.SetDatabase(nullptr, true);
    }
    DamageCurvePage();
    CRootTable fresh;
    fresh.SetDatabase(OpenQuiet().release(), false);
    ASSERT_TRUE(fresh.Load(false, 0, false, false));
    ASSERT_EQ(fresh.GetCount(), 1);
    DBChildren* projects = fresh.GetItem(1)->GetChildListByName("PROJECTS");
    ASSERT_EQ(projects->GetCount(), 2);
    int failed = 0;
    for (int p = 1; p <= 2; ++p) failed += projects->GetItem(p)->Load(true, 0, false, true) ? 0 : 1;
    EXPECT_GE(failed, 1);  // a project whose curves cannot all be read says so
    EXPECT_FALSE(fresh.Load(true, 0, false, true));
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void PutBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What SQLite's own full check says of a file, read without writing.
bool RawCheckSaysDamaged(const std::string& path) {
    sqlite3* db = nullptr;
    bool damaged = true;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            damaged = !text || std::string(text) != "ok";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return damaged;
}

// Seeded damaged copies of a project: zeroed pages, flipped bytes in the
// pages of indexes and of tables, truncations. Each opens as zem opens its
// project (engine detection, the open, the structure check with the repair
// question). Every copy that SQLite's full check calls damaged must reach the
// repair question, and after No, or after the rename (also after repairs that
// did not mend it), the damaged bytes are still there as they were; a
// repaired copy passes the check; every other copy opens without a question.
TEST_F(DamagedFileTest, EveryCopyTheFullCheckCallsDamagedGoesToTheRepairQuestionAndKeepsItsBytes) {
    // A bigger project than the others use, so that indexes span pages.
    const std::vector<uint8_t> values(700, 0x33);
    for (int p = 0; p < 3; ++p) {
        CDataObject* project = NewProject();
        for (int s = 0; s < 4; ++s) {
            DBChildren* curves = Curves(NewSession(project));
            for (int c = 0; c < 40; ++c) {
                CDataRecord* record = curves->AddTempChild()->GetRecord();
                record->SetIntValue("MaxForce", 1000 + c, false);
                record->SetBlob("ForceValues", values.data(), static_cast<uint32_t>(values.size()), false);
            }
            ASSERT_TRUE(curves->Update(false));
        }
    }
    statements_.Detach();
    root_.reset();
    rootRow_ = nullptr;
    raw_.reset();
    const std::string original = Bytes(path_);
    const size_t pageSize = std::stoul(file::One(path_, "PRAGMA page_size"));
    ASSERT_EQ(original.size() % pageSize, 0u);
    const size_t pages = original.size() / pageSize;
    std::vector<size_t> indexPages, tablePages;
    for (const std::string& row :
         file::Query(path_,
                     "SELECT pageno, name IN (SELECT name FROM sqlite_master WHERE type='index') "
                     "FROM dbstat WHERE pageno > 1")) {
        const size_t bar = row.find('|');
        (row.substr(bar + 1) == "1" ? indexPages : tablePages).push_back(std::stoul(row.substr(0, bar)));
    }
    ASSERT_GE(indexPages.size(), 3u);
    ASSERT_GE(tablePages.size(), 20u);

    std::mt19937 random(20261227);
    struct Variant {
        std::string name, bytes;
    };
    std::vector<Variant> variants;
    auto pick = [&](const std::vector<size_t>& from) { return from[random() % from.size()]; };
    auto flip = [&](std::string bytes, size_t page, int count) {
        for (int i = 0; i < count; ++i)
            bytes[(page - 1) * pageSize + random() % pageSize] ^= static_cast<char>(1 + random() % 255);
        return bytes;
    };
    for (int i = 0; i < 16; ++i) {
        const size_t page = 1 + random() % pages;
        std::string v = original;
        std::fill_n(v.begin() + static_cast<long>((page - 1) * pageSize), pageSize, '\0');
        variants.push_back({"page " + std::to_string(page) + " zeroed", v});
    }
    for (int i = 0; i < 24; ++i) {
        const size_t page = pick(indexPages);
        const int count = 1 + static_cast<int>(random() % 8);
        variants.push_back({std::to_string(count) + " bytes flipped in index page " + std::to_string(page),
                            flip(original, page, count)});
    }
    for (int i = 0; i < 24; ++i) {
        const size_t page = pick(tablePages);
        const int count = 1 + static_cast<int>(random() % 8);
        variants.push_back({std::to_string(count) + " bytes flipped in table page " + std::to_string(page),
                            flip(original, page, count)});
    }
    for (int i = 0; i < 10; ++i) {
        const size_t size = i % 2 ? (1 + random() % (pages - 1)) * pageSize : random() % original.size();
        variants.push_back({"cut to " + std::to_string(size) + " bytes", original.substr(0, size)});
    }

    int damagedCount = 0, mended = 0;
    for (size_t i = 0; i < variants.size(); ++i) {
        const Variant& v = variants[i];
        SCOPED_TRACE(v.name);
        const std::string path = dir_.File("v" + std::to_string(i) + ".db");
        PutBytes(path, v.bytes);
        const bool damaged = RawCheckSaysDamaged(path);
        ASSERT_EQ(Bytes(path), v.bytes);
        damagedCount += damaged ? 1 : 0;
        // Repair? No (or Yes as often as it is asked); the error box; rename
        // and start anew? Yes or No.
        const int mode = static_cast<int>(i % 3);
        const bool repair = mode == 2, rename = mode != 0;
        vexo::test::ScriptedPrompt answers(
            repair ? std::vector<int>{vexo::IDYES, vexo::IDYES, vexo::IDYES, vexo::IDOK, vexo::IDYES}
                   : std::vector<int>{vexo::IDNO, vexo::IDOK, rename ? vexo::IDYES : vexo::IDNO});
        vexo::SetUserPrompt(&answers);
        std::unique_ptr<CDBDatabase> db(OpenDatabase(path, DBEngineUnknown, false, nullptr, true, false,
                                                     false, false, LookupLangText, false, true));
        bool attached = false;
        CRootTable root;
        if (db) {
            attached = db->AttachObject(&root, false, nullptr, true);
            root.SetDatabase(nullptr, true);
            db.reset();
        }
        vexo::SetUserPrompt(&prompt_);
        const bool asked =
            answers.count() > 0 && answers.shown()[0].text.find("Repair Database?") != std::string::npos;
        if (!damaged) {
            EXPECT_TRUE(attached);
            EXPECT_EQ(answers.count(), 0u);
            continue;
        }
        EXPECT_TRUE(asked) << (answers.count() ? answers.shown()[0].text : std::string("no box"));
        if (repair && attached) {
            // Mended: what the repair put in its place passes the check.
            EXPECT_FALSE(RawCheckSaysDamaged(path));
            ++mended;
            continue;
        }
        std::string kept = path;
        if (rename) {
            kept.clear();
            for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
                if (entry.path().filename().string().rfind("v" + std::to_string(i) + ".db-", 0) == 0)
                    kept = entry.path().string();
            ASSERT_FALSE(kept.empty()) << "no renamed file";
        }
        EXPECT_EQ(Bytes(kept), v.bytes);
    }
    // The table holds both kinds.
    EXPECT_GT(damagedCount, 30);
    EXPECT_LT(damagedCount, static_cast<int>(variants.size()));
    EXPECT_GT(mended, 0);  // index damage, rebuilt from the tables
}

}  // namespace
}  // namespace zem::test
