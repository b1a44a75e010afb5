// A tenth device family added through the family table alone: the PEAK
// line protocol of tests/control/peak (its byte side, exchange, task and
// one row), linked only into this test, drives a device of its own kind on
// a real link over a pseudo-terminal against the PEAK simulator and stores
// the crimps it reports.
#include "tests/control/peak/peak_family.h"

#include <gtest/gtest.h>

#include "tests/control/monitor_task_fixture.h"
#include "tests/control/peak/peak_codec.h"
#include "tests/support/peak_simulator.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

class PeakFamilyTest : public MonitorTaskFixture {
protected:
    void TearDown() override {
        MonitorTaskFixture::TearDown();
        sim_.Stop();
    }
    double StoredForce(int32_t sessionId) {
        return std::stod(file::One(path_, "SELECT MaxTORVAForce FROM CURVES WHERE SESSIONS=" +
                                              std::to_string(sessionId) + " ORDER BY ID LIMIT 1"));
    }

    CFamilyRegistration registration_{peak::PeakFamily()};
    vexo::test::PeakSimulator sim_{44};
};

TEST_F(PeakFamilyTest, TheRowAloneMakesTheKindKnownAndOnlyWhileItIsRegistered) {
    ASSERT_NE(DeviceTypeTable().Entry(peak::kPeakKind), nullptr);
    EXPECT_STREQ(DeviceTypeTable().Entry(peak::kPeakKind)->Name, "PEAK");
    EXPECT_EQ(DeviceTypeTable().FieldSetSlot(peak::kPeakKind), 2);
    EXPECT_EQ(FamilyRowOfKind(peak::kPeakKind), &peak::PeakFamily());
    {
        // A second row for the kind wins while it is registered.
        DeviceFamilyRow other;
        other.Kinds = {peak::kPeakKind};
        CFamilyRegistration second(other);
        EXPECT_EQ(FamilyRowOfKind(peak::kPeakKind), &other);
    }
    EXPECT_EQ(FamilyRowOfKind(peak::kPeakKind), &peak::PeakFamily());
    // The built-in families are untouched.
    EXPECT_STREQ(FamilyRowOfKind(kDeviceSle)->Name, "SLE");
}

TEST_F(PeakFamilyTest, ADeviceOfTheNewKindGreetsItsMonitorAndStoresTheCrimpsItReports) {
    Start(peak::kPeakKind, sim_, nullptr);
    ASSERT_EQ(device_->GetDeviceType(), peak::kPeakKind);
    ASSERT_NE(device_->GetLink(), nullptr);
    EXPECT_EQ(device_->GetLink()->FrameCodec(), peak::PeakFamily().Codec);
    ASSERT_TRUE(TickUntil([&] { return device_->TaskState == 2 && device_->Operating; }));
    EXPECT_EQ(states_, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_GE(sim_.Greetings(), 1);

    CDataObject* session = context_->GetNewestSession();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(sim_.Crimp(12.5));
    ASSERT_TRUE(PumpUntil([&] { return device_->CurveCount == 1; }));
    EXPECT_EQ(device_->LastCommand, peak::kPeak);
    EXPECT_EQ(StoredCurves(session->GetID()), 1);
    EXPECT_DOUBLE_EQ(StoredForce(session->GetID()), 12.5);
}

}  // namespace
}  // namespace zem::test
