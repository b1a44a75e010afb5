// A QMV result record from the stand-in press program, through the real
// Nexolink module and the device link, into the curve row of the newest
// session.
#include <gtest/gtest.h>

#include "tests/comm/link_fixture.h"
#include "tests/comm/press_fixture.h"
#include "zem/devices/comm/qmv/qmv_press_program_link.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"

namespace zem::test {
namespace {

// The view's receiver handlers: a call is answered, a reply is event 10001,
// a data block goes to the remote link.
class RecordHost final : public FakeHost {
public:
    void OnReceiverReply() override { ServiceDevices(10001, 1, 2); }
    void OnReceiveCall() override {
        if (remoteDevice && remoteDevice->Link()) remoteDevice->Link()->SendCommand(1);
    }
    void OnReceiveData(const uint8_t* data, size_t size) override {
        blocks.push_back(size);
        if (remoteLink) remoteLink->ReceiveRemoteCurve(data, size);
    }
    std::vector<size_t> blocks;
};

class QmvPressRecordTest : public LinkTest {
protected:
    StandInProgramName name_;
    RegisteredModule module_;
};

TEST_F(QmvPressRecordTest, StandInRecordEndsInTheFirstCurveRowOfTheNewestSession) {
    ASSERT_TRUE(module_.registered());
    CDataObject* project = rootRow_->GetChildListByName("PROJECTS")->AddNew();
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->GetChildListByName("SESSIONS")->AddNew(), nullptr);  // an older session
    CDataObject* newest = project->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(newest, nullptr);
    CSessionContext context;
    context.OpenProject(project, rootRow_->GetChildListByName("DEVICES"), nullptr);
    ASSERT_EQ(context.GetNewestSession(), newest);

    // The QMV device whose exchanges store the records.
    CHardware qmv;
    qmv.DeviceType = kDeviceQmv;
    qmv.Slot = 2;
    qmv.Context = &context;
    qmv.FieldSet.Setup(kDeviceQmv, 1.0);
    CHardwareExchanges exchanges(qmv);

    PressProgramFolder folder({"block 4", "record 1 0 4567", "quit"});
    CDataObject* row = NewDeviceRow("COM1");
    row->GetRecord()->SetText("RemoteAppName", "vekStationRemoteProcess", false);
    FakeDevice device(kDeviceQmv, 2, row);
    vexo::VirtualClock clock;
    CDeviceLink link;
    auto press = std::make_unique<CPressProgramLink>(&clock);
    CPressProgramLink* pressLink = press.get();
    link.SetPressProgramLink(std::move(press));
    link.SetExchangeFactory(&exchanges);
    device.link = &link;
    RecordHost host;
    ASSERT_TRUE(link.Setup(&device, &host));
    ASSERT_EQ(link.Connect(0), 1);
    ASSERT_GT(pressLink->RemoteApp().ChildPid(), 0);
    const auto pump = [&] { host.dispatcher.Pump(); };
    ASSERT_TRUE(
        WaitFor([&] { return !host.services.empty() && host.services[0].event == 10001; }, 10000, pump));
    ASSERT_TRUE(link.SendCommand(2));  // the start record runs the press program's script
    ASSERT_TRUE(WaitFor([&] { return host.blocks.size() == 2; }, 10000, pump));

    EXPECT_EQ(host.blocks, (std::vector<size_t>{4, 12}));
    DBChildren* curves = newest->GetChildListByName("CURVES");
    ASSERT_EQ(curves->GetCount(), 1);  // the 4-byte block stored nothing
    vexo::Variant force = curves->GetItem(1)->GetRecord()->GetValue("MaxTORVAForce");
    force.ChangeTypeOrThrow(vexo::VT_R8);
    EXPECT_DOUBLE_EQ(force.dblVal, 4.567);
    EXPECT_EQ(qmv.CurveCount, 1);
    EXPECT_EQ(qmv.ReplySeen, 1);
    link.Close();
}

}  // namespace
}  // namespace zem::test
