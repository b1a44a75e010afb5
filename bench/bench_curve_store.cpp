// Keeping crimps on disk: 20,000 crimps arriving as fast as they can, each a
// new curve row of the session with its values and the session's statistics
// changed, stored by the curve store as the view stores them (written and
// committed at most every interval, and at the tick after the last), against the same crimps
// kept in memory and saved in one go at the end, in the same run. Both run
// inside the transaction the shown project keeps open. Prints the ratio;
// exits non-zero above 1.5.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "bench/bench_ratio.h"
#include "platform/variant.h"
#include "zem/db/database.h"
#include "zem/model/curve_store.h"
#include "zem/model/data_object.h"
#include "zem/model/record_types.h"

namespace {

constexpr int kCrimps = 20'000;
constexpr int kCurveValues = 400;
constexpr double kLimit = 1.5;
constexpr const char* kDate = "27-12-2026 10:15:00";

std::string g_folder;

using Project = zem::bench::SessionTree;

Project FreshProject(const char* name) { return zem::bench::NewSessionTree(g_folder + "/" + name); }

std::vector<uint8_t> Curve(int seed) { return zem::bench::CurveBytes(kCurveValues, seed); }

// One crimp as the telegrams leave it: a new row with its values, the
// session's statistics moved on.
void Crimp(zem::DBChildren* curves, zem::CDataObject* session, int k, const std::vector<uint8_t>& force,
           const std::vector<uint8_t>& way) {
    zem::CDataRecord* record = curves->AddTempChild()->GetRecord();
    record->SetText("CreateDate", kDate, false);
    record->SetIntValue("MaxForce", 1000 + k, false);
    record->SetIntValue("MaxWay", 2000 + k, false);
    record->SetIntValue("Temperature", 21, false);
    record->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
    record->SetBlob("ForceValues", force.data(), static_cast<uint32_t>(force.size()), false);
    record->SetBlob("WayValues", way.data(), static_cast<uint32_t>(way.size()), false);
    session->GetRecord()->SetValue("ForceAverageMax", vexo::Variant(10.0 + k / 1000.0), false);
}

template <typename Store>
void Measure(benchmark::State& state, const char* file, Store store) {
    const std::vector<uint8_t> force = Curve(1), way = Curve(2);
    for (auto _ : state) {
        state.PauseTiming();
        Project project = FreshProject(file);
        if (!project.session) {
            state.SkipWithError("no session");
            break;
        }
        zem::CDBDatabase* db = project.root->GetDatabase();
        zem::DBChildren* curves = project.session->GetChildListByName("CURVES");
        db->BeginTransaction();
        state.ResumeTiming();

        store(*db, curves, project.session, force, way);
        db->CommitTransaction();

        state.PauseTiming();
        if (db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM CURVES", nullptr) != kCrimps)
            state.SkipWithError("rows missing");
        project.root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCrimps);
}

void BM_CrimpsKeptOnDisk(benchmark::State& state) {
    Measure(state, "kept.db",
            [](zem::CDBDatabase& db, zem::DBChildren* curves, zem::CDataObject* session,
               const std::vector<uint8_t>& force, const std::vector<uint8_t>& way) {
                zem::CCurveStore store;
                auto commit = [&] {
                    zem::CCurveStore::Write(session);
                    db.CommitTransaction();
                    store.Committed();
                    db.BeginTransaction();
                };
                for (int k = 0; k < kCrimps; ++k) {
                    Crimp(curves, session, k, force, way);
                    store.Changed();
                    if (store.CommitDue(false)) commit();
                }
                // The timer's tick after the last crimp.
                if (store.CommitDue(true)) commit();
            });
}

void BM_CrimpsSavedAtTheEnd(benchmark::State& state) {
    Measure(state, "end.db",
            [](zem::CDBDatabase&, zem::DBChildren* curves, zem::CDataObject* session,
               const std::vector<uint8_t>& force, const std::vector<uint8_t>& way) {
                for (int k = 0; k < kCrimps; ++k) Crimp(curves, session, k, force, way);
                session->Save(true, true);
            });
}

BENCHMARK(BM_CrimpsKeptOnDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CrimpsSavedAtTheEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench-curve-store-XXXXXX",
                                           {"kept.db", "end.db"},
                                           "BM_CrimpsKeptOnDisk",
                                           "BM_CrimpsSavedAtTheEnd",
                                           "crimps kept on disk / saved at the end",
                                           kLimit},
                                          &g_folder);
}
