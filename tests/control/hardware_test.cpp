/*
 * The tests drive CHardware from outside and check the state, flags, link and stored rows it ends
 * with. Those built on the HardwareTest fixture create device rows in a project and pass them
 * through Init, so row, context, view and link take part. The plain tests further down skip Init:
 * they write kind and state straight into a bare CHardware, call one transition such as SwitchOff,
 * ResetTask or Activate, and read the fields back. Two settings are shared by the whole process,
 * the display units and the system clock, so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "tests/control/context_fixture.h"
#include "tests/support/device_simulator.h"
#include "tests/support/wait.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/sle/sle_task.h"
#include "zem/devices/control/zem/zem_task.h"

namespace zem::test {
namespace {

// SetUp replaces the context with a new one and opens a new project in it, so the devices under
// test are those a test creates itself and hands to Init.
class HardwareTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        context_ = std::make_unique<CSessionContext>();
        context_->OpenProject(NewProject(), List("DEVICES"), &view_);
    }
    // Context and view are the same for each call. A kind of -1 lets the device row decide the
    // kind; another value is taken as the kind itself.
    bool Init(CHardware& device, int32_t id, int32_t kind, int32_t slot) {
        return device.Init(id, kind, context_.get(), &view_, slot);
    }
};

// The slot decides as much as the kind: the same TORVA row is refused in slot 1 and accepted in
// slot 2, and the ZEM7101 row the other way round.
TEST_F(HardwareTest, InitTakesOnlyKindsThatFitTheSlot) {
    const int32_t torva = Device(kDeviceTorva);
    const int32_t zem = Device(kDeviceZem7101);
    const int32_t none = Device(kDeviceNone);
    struct Case {
        int32_t id, kind, slot;
        bool ok;
    };
    // The id zem + torva + 100 lies above both ids and stands for a row that does not exist; -1 is
    // an id that no row can have.
    const Case cases[] = {
        {torva, -1, 1, false},  // a monitor is never device 1
        {torva, -1, 2, true},
        {zem, -1, 1, true},
        {zem, -1, 2, false},               // a press analyser is never device 2
        {torva, kDeviceZem7101, 1, true},  // a kind the caller passes is not checked
        {torva, 0, 2, false},
        {torva, 18, 2, false},
        {none, -1, 2, false},  // "(no device)" is no device
        {zem + torva + 100, -1, 1, false},
        {-1, -1, 2, false},
    };
    for (const Case& c : cases) {
        // A new device for each case, so that a link or state from an accepted Init cannot carry
        // over into a case that must fail.
        CHardware device;
        EXPECT_EQ(Init(device, c.id, c.kind, c.slot), c.ok) << c.id << " " << c.kind << " slot " << c.slot;
        if (!c.ok) continue;
        // A successful Init leaves the machine at -1, the switched-off state; UpdateEnableState or
        // Activate has to bring it into operation.
        EXPECT_EQ(device.TaskState, -1);
        ASSERT_NE(device.GetLink(), nullptr);
        // The link points back at its device, so the two must agree on the object's address for as
        // long as the link lives.
        EXPECT_EQ(device.GetLink()->Device(), &device);
    }
}

// The LSA variant of the analyser in slot 2 shows that the names and the scale are separate
// choices: it takes the TORVA field names but keeps the 1e-6 factor of the ZEM kinds.
TEST_F(HardwareTest, FieldNamesFollowTheKindsFieldSetSlot) {
    struct Case {
        int32_t kind, slot;
        const char *maxForce, *values, *reference;
        double unit;
    };
    const Case cases[] = {
        {kDeviceZem7101, 1, "MaxForce", "ForceValues", "HardwareDevice1", 1e-6},
        {kDeviceZem7200, 1, "MaxForce", "ForceValues", "HardwareDevice1", 1e-6},
        {kDeviceZem7103Lsa, 2, "MaxTORVAForce", "TORVAValues", "HardwareDevice2", 1e-6},
        {kDeviceTorva, 2, "MaxTORVAForce", "TORVAValues", "HardwareDevice2", 1.0},
    };
    for (const Case& c : cases) {
        CDataObject* row = NewDevice(c.kind);
        // With a ForceFactor of 1.0 the unit factor read below is the kind's own scale, since the
        // row's factor is multiplied into it for the LSA.
        row->GetRecord()->SetValue("ForceFactor", vexo::Variant(1.0), false);
        ASSERT_TRUE(row->Save(false, true));
        CHardware device;
        ASSERT_TRUE(Init(device, row->GetID(), -1, c.slot)) << c.kind;
        EXPECT_STREQ(device.FieldSet.MaxForce, c.maxForce) << c.kind;
        EXPECT_STREQ(device.FieldSet.CurveValues, c.values) << c.kind;
        EXPECT_STREQ(device.FieldSet.HardwareReference, c.reference) << c.kind;
        EXPECT_STREQ(device.GetFieldNames().peakForce, c.maxForce) << c.kind;
        EXPECT_DOUBLE_EQ(device.GetUnitFactor(), c.unit) << c.kind;
    }
}

// A factor of 0 would turn each force into 0, so Init replaces it and writes the replacement to
// the row. A factor other than 0 stays: 2.5 x 1e-6 gives 2.5e-6.
TEST_F(HardwareTest, LsaForceFactorOfZeroIsStoredAsOne) {
    CDataObject* zero = NewDevice(kDeviceLsa);
    zero->GetRecord()->SetValue("ForceFactor", vexo::Variant(0.0), false);
    ASSERT_TRUE(zero->Save(false, true));
    CDataObject* set = NewDevice(kDeviceLsa);
    set->GetRecord()->SetValue("ForceFactor", vexo::Variant(2.5), false);
    ASSERT_TRUE(set->Save(false, true));

    CHardware a, b;
    ASSERT_TRUE(Init(a, zero->GetID(), -1, 2));
    ASSERT_TRUE(Init(b, set->GetID(), -1, 2));
    // The query reads the project file, so it proves that the 1.0 was saved and not just used in
    // memory.
    EXPECT_EQ(file::One(path_, "SELECT ForceFactor FROM DEVICES" + Where(zero)), "1.0");
    EXPECT_DOUBLE_EQ(a.GetUnitFactor(), 1e-6);
    EXPECT_DOUBLE_EQ(b.GetUnitFactor(), 2.5e-6);
    EXPECT_EQ(file::One(path_, "SELECT ForceFactor FROM DEVICES" + Where(set)), "2.5");
}

TEST_F(HardwareTest, ValueFormatsFollowTheUnitSystem) {
    struct Case {
        int32_t kind;
        bool metric;
        const char *force, *way;
    };
    // A force of 12.34 shows the difference: "%5.2f" prints 12.34, the imperial "%5.1f" prints
    // 12.3 padded to five characters, and the "%5.3f" of the ZEM7200 prints 12.340.
    const Case cases[] = {
        {kDeviceZem7101, true, "%5.2f %s", "%5.3f %s"},
        {kDeviceZem7101, false, "%5.1f %s", "%5.4f %s"},
        {kDeviceZem7200, true, "%5.3f %s", "%5.3f %s"},
        {kDeviceExternalCfm, true, "%5.3f %s", "%5.3f %s"},
    };
    DisplayUnitSettings& units = GetDisplayUnitSettings();
    for (const Case& c : cases) {
        // The unit system is set before Setup and stays the same through the GetFormat calls, so
        // the result does not depend on which of the two reads it.
        units.metric = c.metric;
        CCurveFieldSet set;
        set.Setup(c.kind, 1.0);
        EXPECT_STREQ(set.GetFormat(CCurveFieldSet::kForceWithUnit), c.force) << c.kind << " " << c.metric;
        EXPECT_STREQ(set.GetFormat(CCurveFieldSet::kWayWithUnit), c.way) << c.kind << " " << c.metric;
    }
    // The settings are shared, and the full list below is the metric one. Just EXPECT checks come
    // before this line; an ASSERT that failed would leave the test early and skip the restore.
    units.metric = true;

    CCurveFieldSet zem;
    zem.Setup(kDeviceZem7101, 1.0);
    // The position in this list is the format index, and the loop runs to kFormatCount, so a new
    // format needs its entry here. The two formats with a unit text stand at 0 and 6, which are
    // kForceWithUnit and kWayWithUnit.
    const char* all[] = {"%5.2f %s", "%5.2f", "%5.3f", "%5.2f", "%5.2f", "%5.3f", "%5.3f %s",
                         "%5.2f",    "%5.4f", "%5.3f", "%5.2f", "%5.2f", "%5.4f"};
    for (int i = 0; i < CCurveFieldSet::kFormatCount; ++i) EXPECT_STREQ(zem.GetFormat(i), all[i]) << i;

    // A cleared set in imperial units still prints numbers.
    units.metric = false;
    CCurveFieldSet cleared;
    EXPECT_STREQ(cleared.GetFormat(0), "%5.0f %s");
    // The name is an empty text and not a null pointer, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(cleared.MaxForce, "");
    units.metric = true;
}

// A kind without a special mode gives an empty caption.
TEST_F(HardwareTest, SpecialModeCaptionByKind) {
    const std::pair<int32_t, const char*> cases[] = {
        {kDeviceZem7101, "Slow Motion"},
        {kDeviceZem7200, "Slow Motion"},
        {kDeviceTorva, "Parameter Mode"},
        {kDeviceRz58, "Parameter Mode"},
        {kDeviceQmv, ""},
        {kDeviceLsa, ""},
    };
    for (const auto& [kind, caption] : cases) {
        CCurveFieldSet set;
        set.Setup(kind, 1.0);
        EXPECT_EQ(set.SpecialModeCaption(), caption) << kind;
    }
}

TEST_F(HardwareTest, LinkOfAViewedDeviceIsASerialLinkWithItsThreadRunning) {
    const int32_t zem = Device(kDeviceZem7101);
    // Held by pointer so that the test can destroy the device at a chosen point, while the
    // fixture's host and context still exist.
    auto device = std::make_unique<CHardware>();
    ASSERT_TRUE(Init(*device, zem, -1, 1));
    CDeviceLink* link = device->GetLink();
    EXPECT_EQ(link->ConnectionKind(), kLinkSerial);
    EXPECT_NE(link->SerialPort(), nullptr);
    EXPECT_TRUE(link->Thread().IsRunning());
    // The device is entered with the host under the slot number that Init was given.
    EXPECT_EQ(host_.serial[1], device.get());
    device.reset();  // stops the thread; a hang here fails by the test's time-out

    // Without a view the link has no transport.
    CHardware unseen;
    // The missing view does not make Init fail; the device gets a link object all the same, but
    // one with no port.
    ASSERT_TRUE(unseen.Init(zem, -1, context_.get(), nullptr, 1));
    EXPECT_EQ(unseen.GetLink()->SerialPort(), nullptr);
}

// The LSA is the counter-example that gets no setup row. The RZ58 is covered by the reload test,
// where a device changed to that kind must have one.
TEST_F(HardwareTest, TorvaAndRz58KeepTheirSetupRow) {
    const int32_t torva = Device(kDeviceTorva);
    const int32_t lsa = Device(kDeviceLsa);
    CHardware a, b;
    ASSERT_TRUE(Init(a, torva, -1, 2));
    ASSERT_TRUE(Init(b, lsa, -1, 2));
    ASSERT_NE(a.GetTorvaSetup(), nullptr);
    EXPECT_EQ(b.GetTorvaSetup(), nullptr);
    // Counting the rows of this device shows a duplicate as 2, which the pointer check above could
    // not reveal.
    EXPECT_EQ(file::One(path_, "SELECT COUNT(*) FROM TORVASETUP WHERE DEVICES=" + std::to_string(torva)),
              "1");
}

TEST_F(HardwareTest, ReloadTakesTheRowsNewKindUnlessSlotOneWouldLoseItsAnalyser) {
    CDataObject* monitor = NewDevice(kDeviceTorva);
    CHardware second;
    ASSERT_TRUE(Init(second, monitor->GetID(), -1, 2));
    // The kind changes in the record, with no Save here, and an id of 0 makes ReloadDevice read
    // the row the device already has.
    monitor->GetRecord()->SetIntValue("DeviceType", kDeviceRz58, false);
    // Init left -1 here, so a 7 that survives the reload shows that the state was neither reset
    // nor advanced.
    second.TaskState = 7;
    second.ReloadDevice(0);
    EXPECT_EQ(second.DeviceType, kDeviceRz58);
    ASSERT_NE(second.GetLink(), nullptr);
    EXPECT_EQ(second.GetLink()->DeviceType(), kDeviceRz58);
    EXPECT_NE(second.GetTorvaSetup(), nullptr);
    EXPECT_EQ(second.TaskState, 7);  // the task state is not touched

    CDataObject* analyser = NewDevice(kDeviceZem7101);
    CHardware first;
    ASSERT_TRUE(Init(first, analyser->GetID(), -1, 1));
    CDeviceLink* link = first.GetLink();
    // A refused reload must change nothing. Comparing the link's address with the one noted before
    // shows that the link was not even rebuilt.
    first.ReloadDevice(monitor->GetID());  // a monitor cannot be device 1
    EXPECT_EQ(first.DeviceType, kDeviceZem7101);
    EXPECT_EQ(first.GetLink(), link);
    EXPECT_EQ(first.GetDeviceRow(), analyser);
}

::testing::AssertionResult WaitConnectDone(CDeviceLink& link) {
    // RequestConnect returns before the connect is finished, so the result means something only
    // once ConnectDone is true. The limit of five seconds turns a connect that hangs into a failed
    // assertion.
    return vexo::test::WaitUntil("the link's connect", [&] { return link.ConnectDone(); },
                                 {.limit = std::chrono::seconds(5)});
}

TEST_F(HardwareTest, EnabledDeviceOnAPseudoTerminalConnectsAndDeactivationClosesIt) {
    vexo::test::PtyDevice pty(7);
    CDataObject* row = NewDevice(kDeviceZem7101);
    CDataRecord* r = row->GetRecord();
    // The port name is known only once the pseudo-terminal is open, so it is written into the row
    // at run time.
    r->SetText("Port", pty.PortName().c_str(), false);
    r->SetIntValue("BaudRate", 9600, false);
    r->SetIntValue("ByteSize", 8, false);
    r->SetIntValue("Parity", 0, false);
    r->SetIntValue("StopBits", 0, false);
    r->SetValue("Enable", vexo::Variant::Bool(true), false);
    ASSERT_TRUE(row->Save(false, true));

    auto device = std::make_unique<CHardware>();
    ASSERT_TRUE(Init(*device, row->GetID(), -1, 1));
    EXPECT_TRUE(device->IsEnabled());
    // Init left the state at -1. With "Enable" set, this call moves it to 0, from where the
    // machine can start, and reports the change through StateChanged.
    device->UpdateEnableState(false);
    EXPECT_EQ(device->TaskState, 0);
    EXPECT_TRUE(device->StateChanged);

    CDeviceLink* link = device->GetLink();
    link->RequestConnect(0);
    ASSERT_TRUE(WaitConnectDone(*link));
    ASSERT_EQ(link->ConnectResult(), 1);
    EXPECT_TRUE(link->Connected());

    // "Enable" cleared: the device is switched off and its port closed.
    device->Identified = true;
    // Both values are set by hand so that their clearing can be seen; without a partner that
    // answers they might still hold their start values.
    device->CurveCount = 5;
    r->SetValue("Enable", vexo::Variant::Bool(false), false);
    device->UpdateEnableState(false);
    EXPECT_EQ(device->TaskState, -1);
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(device->Identified);
    EXPECT_EQ(device->CurveCount, 0);

    // Connected again, then deleted: the link closes the port and its thread ends.
    link->RequestConnect(0);
    // Switching off closed the port but kept the link, so the same link object can connect a
    // second time.
    ASSERT_TRUE(WaitConnectDone(*link));
    ASSERT_TRUE(link->Connected());
    device.reset();
}

TEST(HardwareSwitchOff, ByKindAndState) {
    // Sleeps are counted on the virtual clock instead of being waited for, which makes exact times
    // such as the 300 ms of the UVO testable.
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    struct Case {
        int32_t kind, state;
        bool ask;
        int32_t after;
        uint64_t sleptMs;
    };
    // Whether a device is switched off depends on kind and state together: a ZEM7101 goes from 4
    // to -1 but stays in 3, and a TORVA goes from 8 but stays in 5. The ask flag matters for the
    // ZEM7200, which then first sends a request instead of going straight to -1.
    const Case cases[] = {
        {kDeviceZem7101, 4, false, -1, 0},
        {kDeviceZem7101, 3, false, 3, 0},  // only while operating
        {kDeviceTorva, 8, false, -1, 0},
        {kDeviceTorva, 5, false, 5, 0},
        {kDeviceCfmVela, 8, false, -1, 0},
        {kDeviceQmv, 2, false, -1, 0},
        // Asked: restarted into state 9, whose request finds no link: break-up.
        {kDeviceZem7200, 2, false, -1, 0},
        {kDeviceZem7200, 6, true, 255, 100},
        {kDeviceUvo, 4, false, -1, 300},
        {kDeviceSle, 3, false, -1, 0},
        {kDeviceNone, 4, false, 4, 0},
    };
    for (const Case& c : cases) {
        // The clock keeps a running total over all cases, so each case is measured as a
        // difference.
        const uint64_t slept = clock.SleptUs();
        {
            CHardware device;
            device.DeviceType = c.kind;
            // Init would normally fill in the table entry; a bare device needs it set to match its
            // kind.
            device.TypeEntry = DeviceTypeTable().Entry(c.kind);
            device.TaskState = c.state;
            device.Measuring = 1;
            device.SwitchOff(c.ask);
            EXPECT_EQ(device.TaskState, c.after) << c.kind << " in " << c.state;
            if (c.after == -1) EXPECT_EQ(device.Measuring, 0) << c.kind;
        }
        // The device is already destroyed here, so a sleep in its destructor would count as well.
        EXPECT_EQ((clock.SleptUs() - slept) / 1000, c.sleptMs) << c.kind;
    }
    // The clock is a local object and must be taken out of use before it goes out of scope.
    vexo::SetSystemClock(nullptr);
}

TEST(HardwareTask, FamilyStateStaysWhileTheKindChangesWithinTheFamily) {
    CHardware device;
    device.DeviceType = kDeviceZem7101;
    // 41 is a mark: a new machine starts its counter at -1, so finding 41 later proves that the
    // machine is the same one.
    ZemTaskOf(device)->CycleCounter = 41;
    device.StartCalibration(true);
    device.DeviceType = kDeviceZem7103Lsa;  // the same family: the same machine and state
    ASSERT_NE(ZemTaskOf(device), nullptr);
    EXPECT_EQ(ZemTaskOf(device)->CycleCounter, 41);
    EXPECT_TRUE(device.CalibrationMode());
    device.DeviceType = kDeviceTorva;  // another family: its own machine
    // ZemTaskOf gives null for a kind outside the ZEM family, so callers must check the kind or
    // the pointer before they use it.
    EXPECT_EQ(ZemTaskOf(device), nullptr);
    EXPECT_FALSE(device.CalibrationMode());
    device.DeviceType = kDeviceZem7102;  // back: a new machine that knows nothing yet
    ASSERT_NE(ZemTaskOf(device), nullptr);
    EXPECT_EQ(ZemTaskOf(device)->CycleCounter, -1);
    EXPECT_FALSE(device.CalibrationMode());
}

TEST(HardwareResetTask, RestartStateByKind) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    struct Case {
        int32_t kind, state, mode, after;
    };
    // States in the middle of operation fall back to the kind's restart state, while earlier ones
    // stay: a TORVA goes from 8 to 5 but remains in 3. For the ZEM7200 the device mode decides
    // too: from state 6, mode 4 leads to 404 and mode 0 to 9.
    const Case cases[] = {
        {kDeviceTorva, 8, 0, 5},     {kDeviceTorva, 3, 0, 3},       {kDeviceCfmVela, 9, 0, 5},
        {kDeviceQmv, 4, 0, 1},       {kDeviceUvo, 0, 0, 0},         {kDeviceSle, 3, 0, 1},
        {kDeviceBb07, 0, 0, 0},      {kDeviceRz58, 6, 0, 5},        {kDeviceRz58, 4, 0, 4},
        {kDeviceZem7200, 6, 4, 404}, {kDeviceZem7200, 6, 0, 9},     {kDeviceZem7200, 3, 0, 3},
        {kDeviceSlpc, 2, 0, 0},      {kDeviceExternalCfm, 7, 0, 7}, {kDeviceHidden, 7, 0, 7},
        {kDeviceZem7101, 7, 0, 2},   {kDeviceLsa, 2, 0, 2},
    };
    for (const Case& c : cases) {
        const uint64_t slept = clock.SleptUs();
        {
            CHardware device;
            device.DeviceType = c.kind;
            device.TaskState = c.state;
            device.DeviceMode = static_cast<int16_t>(c.mode);
            // The flags, the curve count and the toggle start out set, so that a reset which
            // forgets one of them is noticed.
            device.Waiting = device.AbortWait = true;
            device.CurveCount = 4;
            device.CurveToggle = true;
            // The ZEM7200 has already moved on to 255 when ResetTask returns, so the state the
            // reset chose can be read only from the debug text captured here.
            vexo::DebugCapture debug;
            device.ResetTask();
            if (c.kind == kDeviceZem7200) {
                // The ZEM7200's step asks in the state the reset chose; without
                // a link that request fails and the machine breaks up.
                EXPECT_TRUE(debug.Contains("CAL Task[" + std::to_string(c.after) + "]:Parameter")) << c.after;
                EXPECT_EQ(device.TaskState, 255) << c.after;
            } else {
                EXPECT_EQ(device.TaskState, c.after) << c.kind << " from " << c.state;
            }
            // The machine's step after the reset may ask the device again:
            // ZEM state 3 resets it and asks the status, state 2 asks it; the
            // TORVA, RZ58 and CFM-Vela write or read their status; the QMV's
            // state 1 calls the press program; the ZEM7200 asks in its state.
            // The SLPC's state 3 finds no open link and goes to 0.
            const bool asks = c.kind == kDeviceZem7101 || c.kind == kDeviceLsa || c.kind == kDeviceTorva ||
                              c.kind == kDeviceRz58 || c.kind == kDeviceQmv || c.kind == kDeviceCfmVela ||
                              c.kind == kDeviceZem7200;
            // A kind that asks again may rightly be waiting for the new answer, so Waiting counts
            // as an error just for the others: a UVO still waiting fails, a TORVA does not.
            EXPECT_FALSE((device.Waiting && !asks) || device.AbortWait || device.CurveToggle);
            EXPECT_EQ(device.CurveCount, 0);
        }
        const bool rzWait = c.kind == kDeviceRz58 && c.state > 4;
        const bool zemReset = c.kind == kDeviceZem7101 && c.state > 3;
        // The pauses depend on the state left: an RZ58 reset from 6 sleeps 250 ms and from 4 not
        // at all, and a ZEM7101 reset from 7 sleeps 100 ms. The other cases must not sleep.
        EXPECT_EQ(clock.SleptUs() - slept, rzWait ? 250'000u : zemReset ? 100'000u : 0u) << c.kind;
    }
    vexo::SetSystemClock(nullptr);
}

// A time-out the watchdog left behind must not reach the next request: each
// of the three leaves the wait flags, the time-out and the tick count clear.
TEST(HardwareWaitState, ActivateDeactivateAndResetTaskClearTheWait) {
    vexo::VirtualClock clock;
    vexo::SetSystemClock(&clock);
    enum Op { kActivate, kDeactivate, kResetTask };
    struct Case {
        Op op;
        int32_t kind, state;
    };
    // No link: the step that follows asks nothing.
    const Case cases[] = {
        {kActivate, kDeviceZem7101, -1},   {kActivate, kDeviceTorva, -1},
        {kActivate, kDeviceUvo, -1},       {kActivate, kDeviceSle, -1},
        {kActivate, kDeviceQmv, -1},       {kDeactivate, kDeviceZem7101, 4},
        {kDeactivate, kDeviceZem7200, 10}, {kDeactivate, kDeviceUvo, 4},
        {kDeactivate, kDeviceSle, 3},      {kDeactivate, kDeviceRz58, 9},
        {kResetTask, kDeviceUvo, 0},       {kResetTask, kDeviceSle, 3},
        {kResetTask, kDeviceBb07, 0},      {kResetTask, kDeviceExternalCfm, 7},
        {kResetTask, kDeviceZem7101, 7},
    };
    for (const Case& c : cases) {
        CHardware device;
        device.DeviceType = c.kind;
        device.TypeEntry = DeviceTypeTable().Entry(c.kind);
        device.TaskState = c.state;
        // This is the state after a time-out: flags raised and ticks counted. Each operation has
        // to clear all four fields, whatever state the machine is in.
        device.Waiting = device.AbortWait = device.TimedOut = true;
        device.WaitTicks = 5;
        switch (c.op) {
            case kActivate:
                device.Activate();
                break;
            case kDeactivate:
                device.Deactivate();
                break;
            case kResetTask:
                device.ResetTask();
                break;
        }
        // The operation appears as its enum number: 0 is kActivate, 1 kDeactivate and 2
        // kResetTask.
        const std::string what = std::to_string(c.op) + " of kind " + std::to_string(c.kind);
        EXPECT_FALSE(device.Waiting) << what;
        EXPECT_FALSE(device.AbortWait) << what;
        EXPECT_FALSE(device.TimedOut) << what;
        EXPECT_EQ(device.WaitTicks, 0) << what;
    }
    vexo::SetSystemClock(nullptr);
}

// The SLE monitor's taught reference, teach value and fault go with a
// switch-off and with a new start, so that the device bar shows no old fault.
TEST(HardwareWaitState, SleValuesGoWithTheSwitchOffAndTheNewStart) {
    // Each pass has its own device, so Activate is called in state 3 with no switch-off before it
    // and must clear the values by itself.
    for (const bool switchOff : {true, false}) {
        CHardware device;
        device.DeviceType = kDeviceSle;
        device.TypeEntry = DeviceTypeTable().Entry(kDeviceSle);
        device.TaskState = 3;
        SleTaskOf(device)->Reference = 4000;
        SleTaskOf(device)->TeachValue = 7;
        SleTaskOf(device)->ErrorCode = 1;
        // Setup mode has to be on before the call; otherwise the check after it would pass without
        // proving anything.
        ASSERT_TRUE(device.IsInSetupMode());
        if (switchOff)
            device.SwitchOff(false);
        else
            device.Activate();
        EXPECT_EQ(SleTaskOf(device)->Reference, 0u) << switchOff;
        EXPECT_EQ(SleTaskOf(device)->TeachValue, 0u) << switchOff;
        EXPECT_EQ(SleTaskOf(device)->ErrorCode, 0) << switchOff;
        EXPECT_FALSE(device.IsInSetupMode()) << switchOff;
    }
}

}  // namespace
}  // namespace zem::test
