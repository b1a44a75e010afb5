/*
 * Opens projects in a CSessionContext and checks which devices, sessions and statistics it then
 * offers. The tests build their rows first and open the context afterwards, then compare the
 * objects in memory with the stored rows and with the calls logged by the view. Measurements are
 * imitated by setting Selection() and the counters by hand. BeginSession, Restart and
 * GetUnsavedSession weigh this state to decide whether the earlier session is kept, offered for
 * saving, shown for comparison, reused or deleted.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/control/context_fixture.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/stats/calculations.h"

namespace zem::test {
namespace {

using SessionContextTest = ContextTest;

// A device is accepted into a slot by its kind, so a project can name more devices than are
// opened: of two TORVA monitors just the one in slot 2 is opened.
TEST_F(SessionContextTest, SlotsHoldTheDevicesThatFit) {
    // No device 2.
    CSessionContext& one = Open(ProjectWith(kDeviceZem7101, 0));
    ASSERT_NE(one.GetFirstDevice(), nullptr);
    EXPECT_EQ(one.GetHardware(kValueForce2), nullptr);
    // A value without a device has an empty caption; otherwise the caption is the value's name, or
    // the text passed in, followed by the device name in brackets.
    EXPECT_EQ(one.GetValueCaption(kValueForce2), "");
    EXPECT_EQ(one.GetHardware(kValueHeight1), one.GetFirstDevice());
    EXPECT_EQ(one.GetHardware(3), nullptr);
    EXPECT_EQ(one.GetValueCaption(kValueForce1), "Reference Force  [Press Analyser ZEM7101]");
    EXPECT_EQ(one.GetValueCaption(kValueHeight1), "Shut Height  [Press Analyser ZEM7101]");
    EXPECT_EQ(one.GetValueCaption(kValueForceWay1, "Force/Way"), "Force/Way  [Press Analyser ZEM7101]");
    EXPECT_EQ(one.GetFirstDevice()->Partner, nullptr);
    EXPECT_EQ(view_.Count("ShowMotorBar 0"), 1);

    // A monitor referenced as device 1 leaves slot 1 empty; device 2 works.
    CSessionContext& two = Open(ProjectWith(kDeviceTorva, kDeviceTorva));
    EXPECT_EQ(two.GetFirstDevice(), nullptr);
    ASSERT_NE(two.GetSecondDevice(), nullptr);
    EXPECT_EQ(two.GetSecondDevice()->DeviceType, kDeviceTorva);
    EXPECT_EQ(two.GetValueCaption(kValueForce2), "Reference Force  [Crimp Force Monitor TORVA]");

    // Partners, and the motor bar of a ZEM7200.
    CSessionContext& pair = Open(ProjectWith(kDeviceZem7200, kDeviceRz58));
    ASSERT_NE(pair.GetFirstDevice(), nullptr);
    ASSERT_NE(pair.GetSecondDevice(), nullptr);
    EXPECT_EQ(pair.GetFirstDevice()->Partner, pair.GetSecondDevice());
    EXPECT_EQ(pair.GetSecondDevice()->Partner, pair.GetFirstDevice());
    EXPECT_EQ(view_.Count("ShowMotorBar 1"), 1);
}

// Loading an older session builds a second set of devices from the rows that session names, beside
// the live ones of the project. Here device 2 is a TORVA in the project but an RZ58 in the old
// session, so the second force value switches to the RZ58.
TEST_F(SessionContextTest, CompareSessionGivesItsOwnDevices) {
    CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
    CDataObject* old = AddSession(project, 2);
    old->GetRecord()->SetIntValue("HardwareDevice1", RecordInt(project->GetRecord(), "HardwareDevice1"),
                                  false);
    old->GetRecord()->SetIntValue("HardwareDevice2", Device(kDeviceRz58), false);
    ASSERT_TRUE(old->Save(false, true));
    AddSession(project, 0);
    CSessionContext& context = Open(project);

    EXPECT_EQ(context.GetSelectedSession(), context.GetNewestSession());
    // The same question is asked twice because a repeated call must not refresh the captions
    // again; the count below stays at 1.
    EXPECT_EQ(context.GetSelectedSession(), context.GetNewestSession());
    EXPECT_EQ(view_.Count("RefreshDeviceCaptions"), 1);  // only when the selection changes

    context.LoadCompareSession(old);
    EXPECT_EQ(context.Selection().CompareCurve, 1);
    EXPECT_EQ(context.GetSelectedSession(), old);
    EXPECT_EQ(view_.Count("RefreshDeviceCaptions"), 2);
    ASSERT_NE(context.GetHardware(kValueForce2), nullptr);
    EXPECT_EQ(context.GetHardware(kValueForce2), context.GetCompareDevice(2));
    EXPECT_EQ(context.GetHardware(kValueForce2)->DeviceType, kDeviceRz58);
    EXPECT_EQ(context.GetCompareDevice(2)->Partner, nullptr);
    EXPECT_EQ(context.GetCompareDevice(2)->GetLink()->SerialPort(), nullptr);  // no view, no transport

    // While measuring the live devices are shown.
    context.Selection().Measuring = 1;
    // The compare session is still loaded here; measuring merely takes precedence over it.
    EXPECT_EQ(context.GetHardware(kValueForce2), context.GetSecondDevice());

    context.Selection().Measuring = 0;
    context.LoadCompareSession(nullptr);
    EXPECT_EQ(context.GetCompareDevice(1), nullptr);
    EXPECT_EQ(context.Selection().CompareCurve, 0);
}

// BeginSession decides what becomes of the earlier session. Unsaved measured curves make it the
// finished session, waiting to be saved; if 3 of 3 are saved it becomes the compare session
// instead. Curves stored before this run simply stay, and a new row is added beside them. An empty
// row is used again.
TEST_F(SessionContextTest, BeginSessionKeepsWhatWasMeasured) {
    // OwnTeachRows is a session begun in this run whose curve rows were not counted in
    // NewSessionCurves; such rows are dropped and the session row is used again.
    enum Setup { StoredCurves3, Measuring3, MeasuringAllSaved, EmptyNewest, OwnTeachRows };
    struct Case {
        Setup setup;
        int curvesAfter;  // CURVES rows of the earlier newest session
        bool newRow;      // a SESSIONS row was added
        bool finished;    // the earlier session waits to be saved
        bool compare;     // it became the compare session
    };
    const Case cases[] = {
        {StoredCurves3, 3, true, false, false},    {Measuring3, 3, true, true, false},
        {MeasuringAllSaved, 3, true, false, true}, {EmptyNewest, 0, false, false, false},
        {OwnTeachRows, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
        CDataObject* earlier = AddSession(project, c.setup == EmptyNewest || c.setup == OwnTeachRows ? 0 : 3);
        const int32_t earlierId = earlier->GetID();
        CSessionContext& context = Open(project);
        CHardware* first = context.GetFirstDevice();
        ASSERT_NE(first, nullptr);
        CDataObject* newest = context.GetNewestSession();
        ASSERT_EQ(newest->GetID(), earlierId);
        if (c.setup == OwnTeachRows) {
            first->BeginSession(false);  // reuses the empty row: begun in this run
            ASSERT_EQ(context.GetNewestSession(), newest);
            AddCurves(newest, 3);
        }
        if (c.setup == Measuring3 || c.setup == MeasuringAllSaved) {
            context.Selection().Measuring = 1;
            // The session has 3 measured curves. With SavedCurveCount left alone they count as
            // unsaved; raising it to 3 means nothing is left to save.
            context.Selection().NewSessionCurves = 3;
            context.Selection().MeasuredCurve = 2;
            if (c.setup == MeasuringAllSaved) context.SavedCurveCount = 3;
        }
        const int sessionsBefore = StoredSessions(project);

        first->BeginSession(false);

        EXPECT_EQ(StoredCurves(earlierId), c.curvesAfter);
        EXPECT_EQ(StoredSessions(project), sessionsBefore + (c.newRow ? 1 : 0));
        CDataObject* now = context.GetNewestSession();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->GetID() != earlierId, c.newRow);
        EXPECT_EQ(now->GetIndexInParent(), now->GetOwningList()->GetCount());
        EXPECT_EQ(file::One(path_, "SELECT HardwareDevice1, HardwareDevice2 FROM SESSIONS" + Where(now)),
                  std::to_string(first->GetDeviceRow()->GetID()) + "|" +
                      std::to_string(context.GetSecondDevice()->GetDeviceRow()->GetID()));
        EXPECT_EQ(context.FinishedSession() != nullptr, c.finished);
        EXPECT_EQ(context.SavePending, c.finished ? 1 : 0);
        EXPECT_EQ(context.FinishedCurveCount, c.finished ? 3 : 0);
        EXPECT_EQ(context.CompareSession() != nullptr, c.compare);
        if (c.compare) {
            EXPECT_EQ(context.CompareSession()->GetID(), earlierId);
            EXPECT_EQ(context.Selection().CompareCurve, 2);  // the measured curve
            EXPECT_EQ(context.Selection().MeasuredCurve, 0);
        }
        EXPECT_EQ(context.Selection().Measuring, 0);
        EXPECT_TRUE(first->SessionChanged);
    }
}

// Previous means the last but one in the project's list: none with one session or without
// sessions, the second of three.
TEST_F(SessionContextTest, PreviousSessionIsTheOneBeforeTheNewest) {
    CDataObject* project = ProjectWith(kDeviceZem7101, 0);
    AddSession(project, 0);
    EXPECT_EQ(Open(project).GetPreviousSession(), nullptr);
    AddSession(project, 0);
    const int32_t second = project->GetChildListByName("SESSIONS")->GetItem(2)->GetID();
    AddSession(project, 0);
    CSessionContext& context = Open(project);  // the rows are read again
    ASSERT_NE(context.GetPreviousSession(), nullptr);
    EXPECT_EQ(context.GetPreviousSession()->GetID(), second);
    EXPECT_EQ(Open(ProjectWith(kDeviceZem7101, 0)).GetPreviousSession(), nullptr);
}

// The shutdown mode removes a session only if this run began it and it has no stored curves. The
// blocks vary these conditions, and the call returns null in all of them, so the row counts tell
// the outcomes apart.
TEST_F(SessionContextTest, UnsavedSessionAtShutdownDeletesOnlyAnEmptySessionOfThisRun) {
    // Mode 0 and -2000 delete nothing.
    for (int mode : {0, CSessionContext::kUnsavedForSave}) {
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        CSessionContext& context = Open(project);
        context.GetFirstDevice()->BeginSession(false);
        const int before = StoredSessions(project);
        EXPECT_EQ(context.GetUnsavedSession(mode, false), nullptr);
        EXPECT_EQ(StoredSessions(project), before) << mode;
    }
    {
        // An empty session begun in this run goes.
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        CSessionContext& context = Open(project);
        context.GetFirstDevice()->BeginSession(false);
        // BeginSession stores its row at once, so an unused session would stay in the project if
        // shutdown did not remove it.
        ASSERT_EQ(StoredSessions(project), 1);
        EXPECT_EQ(context.GetUnsavedSession(CSessionContext::kUnsavedAtShutdown, false), nullptr);
        EXPECT_EQ(StoredSessions(project), 0);
        EXPECT_EQ(context.GetNewestSession(), nullptr);
    }
    {
        // A stored session with three curves stays, though both counters are 0.
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        const int32_t id = AddSession(project, 3)->GetID();
        CSessionContext& context = Open(project);
        EXPECT_EQ(context.GetUnsavedSession(CSessionContext::kUnsavedAtShutdown, false), nullptr);
        EXPECT_EQ(StoredSessions(project), 1);
        EXPECT_EQ(StoredCurves(id), 3);
    }
    {
        // So does an empty stored session that this run did not begin.
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        AddSession(project, 0);
        CSessionContext& context = Open(project);
        EXPECT_EQ(context.GetUnsavedSession(CSessionContext::kUnsavedAtShutdown, false), nullptr);
        EXPECT_EQ(StoredSessions(project), 1);
    }
    {
        // A session begun in this run whose curves are stored stays.
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        CSessionContext& context = Open(project);
        context.GetFirstDevice()->BeginSession(false);
        const int32_t id = context.GetNewestSession()->GetID();
        // The test raises no counter for these rows, so their presence in CURVES is what keeps the
        // session. BeginSession treats the same state differently: its OwnTeachRows case drops the
        // rows.
        AddCurves(context.GetNewestSession(), 3);
        EXPECT_EQ(context.GetUnsavedSession(CSessionContext::kUnsavedAtShutdown, false), nullptr);
        EXPECT_EQ(StoredCurves(id), 3);
    }
}

// A pending finished session comes before the newest one. The second argument decides what happens
// to SavePending: true leaves it at 1, false clears it to 0, which is why the call with true has
// to come first.
TEST_F(SessionContextTest, UnsavedSessionOffersTheFinishedSession) {
    CDataObject* project = ProjectWith(kDeviceZem7101, 0);
    CDataObject* finished = AddSession(project, 3);
    AddSession(project, 0);
    CSessionContext& context = Open(project);
    context.SetFinishedSession(finished);
    context.FinishedCurveCount = 3;
    context.SavePending = 1;
    EXPECT_EQ(context.GetUnsavedSession(0, true), finished);
    EXPECT_EQ(context.SavePending, 1);
    EXPECT_EQ(context.GetUnsavedSession(0, false), finished);
    EXPECT_EQ(context.SavePending, 0);
    // Pending gone: the newest session is the candidate; all saved gives none.
    context.SavedCurveCount = 3;
    EXPECT_EQ(context.GetUnsavedSession(0, false), nullptr);
    context.SavedCurveCount = 1;
    EXPECT_EQ(context.GetUnsavedSession(0, false), context.GetNewestSession());
}

// OpenProject with three nulls rebuilds the devices on the project already open. The measurement
// counters outlive this, the relay state does not, and Restart afterwards still recognises the 3
// unsaved curves and hands their session over as the finished one.
TEST_F(SessionContextTest, RebuildKeepsTheMeasurementAndRestartKeepsItsCurves) {
    CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
    CSessionContext& context = Open(project);
    context.GetFirstDevice()->BeginSession(false);
    CDataObject* session = context.GetNewestSession();
    const int32_t id = session->GetID();
    AddCurves(session, 3);
    SessionSelection& s = context.Selection();
    s.Measuring = 1;
    s.NewSessionCurves = 3;
    s.MeasuredCurve = 3;
    s.RelayOn = 1;
    s.RelayStep = 1;
    s.RelayCyclesDone = 2;
    CCalculations* before = context.GetCalculations(kValueForce1);
    ASSERT_EQ(before, context.GetFirstDevice()->GetCalculations());

    // The shell's rebuild after a setting change: same context, new devices.
    context.OpenProject(nullptr, nullptr, nullptr);
    ASSERT_NE(context.GetFirstDevice(), nullptr);
    EXPECT_EQ(s.Measuring, 1);
    EXPECT_EQ(s.NewSessionCurves, 3);
    EXPECT_EQ(s.MeasuredCurve, 3);
    // One sum checks five relay fields at once; RelayOn 1, RelayStep 1 and RelayCyclesDone 2 would
    // give at least 4 if they were kept.
    EXPECT_EQ(s.RelayOn + s.RelayStep + s.RelayCyclesDone + s.RelayStateKnown + s.RelaySettingsChanged, 0);
    EXPECT_EQ(context.ActiveCalculations(1), nullptr);
    EXPECT_EQ(context.GetCalculations(kValueForce1), context.GetFirstDevice()->GetCalculations());
    EXPECT_EQ(context.GetCalculations(kValueForce2), context.GetSecondDevice()->GetCalculations());

    EXPECT_EQ(context.GetFirstDevice()->Restart(false), 0);
    EXPECT_EQ(StoredCurves(id), 3);
    ASSERT_NE(context.FinishedSession(), nullptr);
    EXPECT_EQ(context.FinishedSession()->GetID(), id);
    EXPECT_EQ(context.SavePending, 1);
    EXPECT_EQ(context.FinishedCurveCount, 3);
    CCalculations* shown = context.GetCalculations(kValueForce1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetHardware(), context.GetFirstDevice());
    EXPECT_EQ(shown->GetSession(), context.FinishedSession());
    ASSERT_NE(context.GetSeries(kValueForce1), nullptr);
}

// A rebuild has to drop the statistics of a device that the project no longer names, while those
// of device 1 must be tied to its new object.
TEST_F(SessionContextTest, DeviceDeletionClearsTheStatisticsOfAnAbsentDevice) {
    CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
    CDataObject* finished = AddSession(project, 2);
    AddSession(project, 0);
    CSessionContext& context = Open(project);
    context.SetFinishedSession(finished);
    ASSERT_NE(context.GetCalculations(kValueForce2), nullptr);
    // Device 2 is gone from the project: its statistics go with it.
    project->GetRecord()->SetIntValue("HardwareDevice2", -1, false);
    // The -1 was set in the record without a save, so the rebuild works from the project in
    // memory.
    context.OpenProject(nullptr, nullptr, nullptr);
    EXPECT_EQ(context.GetCalculations(kValueForce2), nullptr);
    EXPECT_EQ(context.GetSeries(kValueForce2), nullptr);
    ASSERT_NE(context.GetCalculations(kValueForce1), nullptr);
    EXPECT_EQ(context.GetCalculations(kValueForce1)->GetHardware(), context.GetFirstDevice());
}

// The result is a percentage. Curves 1 and 3 are common; with the mean of each whole series, 12
// and 26, their deviations are -2, 2 and -6, 2. The products sum to 16, the squares to 8 and 40,
// and 16 / sqrt(320) is 0.894427. Means over the common curves alone would give 100.
TEST_F(SessionContextTest, CorrelationOverTheCommonCurves) {
    struct Sample {
        int curve;
        double value;
    };
    auto fill = [](CStatisticSeries* series, std::initializer_list<Sample> samples) {
        series->Reset();
        for (const Sample& s : samples) series->AddValue(s.curve, s.value);
    };
    CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
    AddSession(project, 0);
    CSessionContext& context = Open(project);
    double percent = -1.0;
    EXPECT_FALSE(context.GetCorrelation(&percent));  // no series evaluated yet
    EXPECT_EQ(percent, -1.0);

    CCalculations* b = context.GetCalculations(kValueForce1);
    CCalculations* a = context.GetCalculations(kValueForce2);
    ASSERT_TRUE(a && b);
    a->CalculateSession(context.GetNewestSession());
    b->CalculateSession(context.GetNewestSession());
    fill(a->GetForceSeries(), {{1, 10}, {2, 12}, {3, 14}});
    fill(b->GetForceSeries(), {{1, 20}, {3, 28}, {4, 30}});
    EXPECT_TRUE(context.GetCorrelation(&percent));
    EXPECT_NEAR(percent, 89.4427191, 1e-6);

    // Curve numbers 4 to 6 share nothing with 1 to 3. That is a valid answer of 0, not a failure.
    fill(b->GetForceSeries(), {{4, 20}, {5, 28}, {6, 30}});
    EXPECT_TRUE(context.GetCorrelation(&percent));
    EXPECT_EQ(percent, 0.0);

    CSessionContext& single = Open(ProjectWith(kDeviceZem7101, 0));
    percent = -1.0;
    EXPECT_FALSE(single.GetCorrelation(&percent));
    EXPECT_EQ(percent, -1.0);
}

// The return value counts whole 32-bit values, while the expected buffer is twice the blob but at
// least 1200 bytes. For 602 bytes that is 150 values and 1204 bytes: the last 2 bytes are copied
// though not counted.
TEST_F(SessionContextTest, ReadBlobBufferZeroesBeyondTheBlob) {
    CDataObject* project = ProjectWith(kDeviceZem7101, 0);
    CDataObject* session = AddSession(project, 1);
    CDataObject* curve = session->GetChildListByName("CURVES")->GetItem(1);
    ASSERT_NE(curve, nullptr);
    struct Case {
        uint32_t bytes;
        size_t bufferBytes;
        int count;
    };
    const Case cases[] = {{100, 1200, 25}, {1000, 2000, 250}, {0, 1200, 0}, {602, 1204, 150}};
    for (const Case& c : cases) {
        std::vector<uint8_t> blob(c.bytes);
        // Values run from 1 to 251 and are never 0, so copied bytes cannot be mistaken for the
        // zeroed rest.
        for (uint32_t i = 0; i < c.bytes; ++i) blob[i] = static_cast<uint8_t>(i % 251 + 1);
        curve->GetRecord()->SetBlob("ForceValues", blob.data(), c.bytes, false);
        std::vector<int32_t> buffer(7000, -1);  // an earlier, larger buffer
        EXPECT_EQ(ReadBlobBuffer(curve, "ForceValues", &buffer), c.count) << c.bytes;
        ASSERT_EQ(buffer.size() * 4, c.bufferBytes) << c.bytes;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
        // An empty vector may have a null data pointer, which memcmp must not be given.
        if (c.bytes) EXPECT_EQ(std::memcmp(bytes, blob.data(), c.bytes), 0) << c.bytes;
        for (size_t i = c.bytes; i < c.bufferBytes; ++i) ASSERT_EQ(bytes[i], 0) << c.bytes << " at " << i;
    }
    std::vector<int32_t> untouched(3, 7);
    // -1 for a missing row or column name differs from 0 for an empty blob, and the caller's
    // buffer is left as it was.
    EXPECT_EQ(ReadBlobBuffer(nullptr, "ForceValues", &untouched), -1);
    EXPECT_EQ(ReadBlobBuffer(curve, nullptr, &untouched), -1);
    EXPECT_EQ(untouched.size(), 3u);
}

// Without a device 2 the relay calls have to work on device 1 and must not fail on the empty slot.
TEST_F(SessionContextTest, RelayCommandsGoToTheQmvOrDeviceOne) {
    // "HardwareDevice2" -1: relay start and stop act on device 1.
    CSessionContext& context = Open(ProjectWith(kDeviceZem7101, 0));
    ASSERT_NE(context.GetFirstDevice(), nullptr);
    context.StopRelay();
    context.StartRelay();
    context.StartNewSession(false);
    EXPECT_EQ(context.GetFirstDevice()->TaskState, -1);
    EXPECT_FALSE(context.IsMeasuring());
    EXPECT_FALSE(context.AnyDeviceReady());
    // Readiness is a flag of the device's task, set here by hand in place of an answer from a
    // device.
    ZemTaskOf(*context.GetFirstDevice())->Ready = true;
    EXPECT_TRUE(context.AnyDeviceReady());
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

// The project has no device 1, which the session stores as -1. Device 2 keeps its own column
// although it is the one that begins the session.
TEST_F(SessionContextTest, LoneDeviceTwoKeepsItsReferenceInANewSession) {
    CDataObject* project = ProjectWith(0, kDeviceTorva);
    CSessionContext& context = Open(project);
    ASSERT_EQ(context.GetFirstDevice(), nullptr);
    CHardware* second = context.GetSecondDevice();
    ASSERT_NE(second, nullptr);
    context.StartNewSession(true);  // the first live device is device 2
    CDataObject* session = context.GetNewestSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(file::One(path_, "SELECT HardwareDevice1, HardwareDevice2 FROM SESSIONS" + Where(session)),
              "-1|" + std::to_string(second->GetDeviceRow()->GetID()));
}

// OpenDeviceByType works without a project, so there are no sessions and the statistics have to
// come from the device itself.
TEST_F(SessionContextTest, SingleDeviceWithoutSessionsShowsItsOwnCalculations) {
    Device(kDeviceZem7101);
    CSessionContext context;
    context.OpenDeviceByType(kDeviceZem7101, List("DEVICES"), &view_);
    ASSERT_NE(context.GetFirstDevice(), nullptr);
    EXPECT_EQ(context.GetFirstDevice()->DeviceType, kDeviceZem7101);
    EXPECT_EQ(context.GetCalculations(kValueForce1), context.GetFirstDevice()->GetCalculations());
    EXPECT_EQ(context.GetCalculations(kValueForce2), nullptr);
    context.OpenDeviceByType(kDeviceZem7200, List("DEVICES"), &view_);  // no such row
    // A search that finds no row closes the device opened before instead of leaving it in place,
    // and its statistics go too.
    EXPECT_EQ(context.GetFirstDevice(), nullptr);
    EXPECT_EQ(context.GetCalculations(kValueForce1), nullptr);
}

}  // namespace
}  // namespace zem::test
