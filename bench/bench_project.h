// Project files of the benchmarks: a new SQLite file, and the project tree
// opened on it with the project tables.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace zem::bench {

// A new SQLite file at the path (an old one removed first).
inline void NewSqliteFile(const std::string& path) {
    std::remove(path.c_str());
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

// The tree over the project file, owning its database (kept connected when
// permanent), its tables made when missing; null when either fails.
inline std::unique_ptr<CRootTable> OpenProjectTree(const std::string& path, bool permanent) {
    auto db = OpenDatabase(path, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText);
    if (!db) return nullptr;
    if (permanent) db->MakePermanent();
    auto root = std::make_unique<CRootTable>();
    root->SetDatabase(db.release(), false);
    if (!CreateRecordTypeTables(root->GetDatabase(), root.get())) return nullptr;
    return root;
}

// A new project file with a root row, a project and an empty session, the
// tree (which owns the database) and the session row; no session when the
// file cannot be made.
struct SessionTree {
    std::unique_ptr<CRootTable> root;
    CDataObject* session = nullptr;
};

inline SessionTree NewSessionTree(const std::string& path) {
    NewSqliteFile(path);
    SessionTree tree;
    tree.root = OpenProjectTree(path, true);
    if (!tree.root) return tree;
    CDataObject* rootRow = tree.root->AddNew();
    CDataObject* projectRow = rootRow ? rootRow->GetChildListByName("PROJECTS")->AddNew() : nullptr;
    tree.session = projectRow ? projectRow->GetChildListByName("SESSIONS")->AddNew() : nullptr;
    return tree;
}

// The bytes of a curve of n 32-bit values, varied by the seed.
inline std::vector<uint8_t> CurveBytes(int values, int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(values) * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// A new project file with a root row, a project (force tolerance 5 %, way
// tolerance 90, optimum height 1.5) and its session (force, way and
// temperature units 1, 1 and 10; 150 samples per curve), written through the
// tree; the session's key, 0 when the file cannot be made.
inline int NewSessionFile(const std::string& path) {
    NewSqliteFile(path);
    std::unique_ptr<CRootTable> root = OpenProjectTree(path, false);
    CDataObject* rootRow = root ? root->AddNew() : nullptr;
    CDataObject* project = rootRow ? rootRow->GetChildListByName("PROJECTS")->AddNew() : nullptr;
    CDataObject* session = project ? project->GetChildListByName("SESSIONS")->AddNew() : nullptr;
    if (!session) return 0;
    project->GetRecord()->SetValue("SpecificationLimitForce", vexo::Variant(5.0), false);
    project->GetRecord()->SetValue("SpecificationLimitWay", vexo::Variant(90.0), false);
    project->GetRecord()->SetValue("OptimumHeight", vexo::Variant(1.5), false);
    session->GetRecord()->SetValue("UnitForce", vexo::Variant(1.0), false);
    session->GetRecord()->SetValue("UnitWay", vexo::Variant(1.0), false);
    session->GetRecord()->SetValue("UnitTemp", vexo::Variant(int32_t{10}), false);
    session->GetRecord()->SetValue("NumCurveValues", vexo::Variant(int32_t{150}), false);
    if (!project->Save(false, true) || !session->Save(false, true)) return 0;
    return session->GetID();
}

// A curve row as a hand-written reader keeps it.
struct RawCurve {
    int id, maxForce, maxWay, temperature, absoluteWay, zemCurve, torvaCurve, session;
    double torvaForce, torvaTemperature;
    std::string createDate;
    std::vector<uint8_t> forceValues, wayValues, torvaValues;
};

inline std::vector<uint8_t> RawBlob(sqlite3_stmt* st, int c) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st, c));
    return bytes ? std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(st, c)) : std::vector<uint8_t>();
}

// The session's curve rows with every column, by one prepared statement.
inline std::vector<RawCurve> ReadRawCurves(sqlite3* db, int session) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT [ID],[CreateDate],[MaxForce],[MaxWay],[MaxTORVAForce],[Temperature],"
                       "[TemperatureTORVA],[AbsoluteWay],[bZEMCurve],[bTORVACurve],[ForceValues],"
                       "[WayValues],[TORVAValues],[SESSIONS] FROM [CURVES] WHERE [SESSIONS]=?",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, session);
    std::vector<RawCurve> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        RawCurve r;
        r.id = sqlite3_column_int(st, 0);
        const unsigned char* date = sqlite3_column_text(st, 1);
        r.createDate = date ? reinterpret_cast<const char*>(date) : "";
        r.maxForce = sqlite3_column_int(st, 2);
        r.maxWay = sqlite3_column_int(st, 3);
        r.torvaForce = sqlite3_column_double(st, 4);
        r.temperature = sqlite3_column_int(st, 5);
        r.torvaTemperature = sqlite3_column_double(st, 6);
        r.absoluteWay = sqlite3_column_int(st, 7);
        r.zemCurve = sqlite3_column_int(st, 8);
        r.torvaCurve = sqlite3_column_int(st, 9);
        r.forceValues = RawBlob(st, 10);
        r.wayValues = RawBlob(st, 11);
        r.torvaValues = RawBlob(st, 12);
        r.session = sqlite3_column_int(st, 13);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
}

}  // namespace zem::bench
