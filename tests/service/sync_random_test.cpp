// The run against random device answers: transfer lines dropped, the
// transfer status forced to -1 or -2, random curve counts. Every task ends
// in 7 or 8 or waits, and no import makes more rows than its bound.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/service/sync_fixture.h"
#include "tests/support/cal_device_sim.h"

namespace zem::test {
namespace {

using vexo::test::CalRecordTransferScript;
using vexo::test::CalTransferCurve;
using vexo::test::CalTransferSession;

TEST_F(SyncTest, RandomDeviceAnswersDuringARun) {
    std::mt19937 rng(77);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Project("P4", "Line 4");
    Device(60);
    int bound = 0;  // curves the imports may have stored so far
    int finished = 0, failed = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int curves = pick(5);
        const int32_t announced =
            pick(4) == 0 ? std::vector<int32_t>{-1, 2147483647, 100001}[pick(3)] : curves;
        Records({"0;R0;;0;0;0;0;0;0;1", "3;P4;;0;0;0;0;0;0;1"},
                {"P121I3=\"1;M" + std::to_string(round) + ";" + std::to_string(announced) + "\""});
        if (announced == curves) bound += curves;
        CSyncModel& m = Model();
        m.OnInitDialog();
        ASSERT_EQ(m.MeasurementCount(), 1);
        m.Measurement(1)->Action = kSyncCopyToPc;
        m.BuildTasks();
        ASSERT_EQ(m.TaskCount(), 1);
        CSyncTask& task = *m.Task(1);

        CalTransferSession s;
        s.Number = 3;
        s.Curves.resize(static_cast<size_t>(curves));
        const std::vector<std::string> script = CalRecordTransferScript(s);
        for (int step = 0; step < 60 && task.State != kTaskFinished && task.State != kTaskFailed; ++step) {
            m.RunTaskStep();
            if (task.State == kTaskTransferring || task.State == kTaskSaving) {
                for (const std::string& line : script)
                    if (pick(6) != 0) Answer(line);  // some lines dropped
                if (pick(4) == 0) D().CalData()->TransferState = pick(2) ? -1 : -2;
            }
            if (task.State == kTaskDeleting && pick(2))
                Answer("P128I0=\"3;M" + std::to_string(round) + "\"\r");
            ASSERT_GE(task.State, kTaskPending);
            ASSERT_LE(task.State, kTaskFailed);
        }
        const int rows = std::stoi(file::One(path_, "SELECT COUNT(*) FROM CURVES"));
        EXPECT_LE(rows, bound);
        if (announced < 0 || announced > CSyncModel::kMaxCurves) EXPECT_EQ(task.State, kTaskFailed);
        finished += task.State == kTaskFinished;
        failed += task.State == kTaskFailed;
        model_.reset();
        List("PROJECTS")->GetDatabase()->CommitTransaction();
    }
    EXPECT_GT(finished, 0);  // both ends were reached
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace zem::test
