// The task machine of a crimp force monitor behind the station's ZEM7200:
// it follows the partner's data and flags, which the tests set as the
// ZEM7200's telegrams would.
#include <gtest/gtest.h>

#include "tests/control/context_fixture.h"

namespace zem::test {
namespace {

class ExternalCfmTaskTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        Open(ProjectWith(kDeviceZem7200, kDeviceExternalCfm));
        partner_ = context_->GetFirstDevice();
        device_ = context_->GetSecondDevice();
        ASSERT_NE(partner_, nullptr);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->Partner, partner_);
    }
    // One step; the state it ends in.
    int32_t Step() {
        device_->RunTask(1, 0);
        return device_->TaskState;
    }
    void PartnerMeasuring() {
        partner_->CalData()->ExternalCfm = 1;
        partner_->Identified = true;
        partner_->Operating = true;
        partner_->Measuring = 1;
    }

    CHardware* partner_ = nullptr;
    CHardware* device_ = nullptr;
};

TEST_F(ExternalCfmTaskTest, FollowsThePartnersReportOfTheMonitor) {
    const struct {
        bool identified;
        int32_t external;
        int16_t mode;  // written by the partner after the connect step
        bool partnerMeasuring;
        std::vector<int32_t> states;
    } cases[] = {
        {true, 1, 2, false, {1, 2, 3, 3}},   // ready for teach-in
        {true, 1, 3, true, {1, 2, 4, 4}},    // measuring
        {true, 1, 3, false, {1, 2, 4, 3}},   // the partner has not finished its teach-in
        {true, 1, 0, false, {1, 1, 1, 1}},   // not connected
        {true, 0, 2, false, {1, 0, 1, 0}},   // the partner reports no external monitor
        {false, 1, 2, false, {1, 2, 0, 1}},  // the partner is not identified
    };
    for (const auto& c : cases) {
        device_->TaskState = 0;
        device_->Measuring = 0;
        partner_->CalData()->ExternalCfm = c.external;
        partner_->Identified = c.identified;
        partner_->Operating = true;
        partner_->Measuring = c.partnerMeasuring;
        std::vector<int32_t> seen{Step()};
        EXPECT_EQ(device_->DeviceMode, 0);
        EXPECT_FALSE(device_->Identified);
        device_->DeviceMode = c.mode;
        for (int i = 0; i < 3; ++i) {
            seen.push_back(Step());
            if (device_->TaskState == 0) device_->DeviceMode = c.mode;
        }
        EXPECT_EQ(seen, c.states) << c.mode << " " << c.external << " " << c.identified;
        if (seen[2] == 4) EXPECT_EQ(device_->Measuring, 1);
        EXPECT_EQ(device_->Identified, seen.back() >= 2);
    }
}

TEST_F(ExternalCfmTaskTest, APartnerThatLosesItsIdentificationSendsItBackToTheStart) {
    const struct {
        int32_t state;
        int16_t mode;
        int32_t identifiedNext;  // where a step goes while the partner is identified
    } cases[] = {{2, 3, 4}, {3, 2, 3}, {4, 3, 4}};
    for (const auto& c : cases) {
        PartnerMeasuring();
        device_->DeviceMode = c.mode;
        device_->TaskState = c.state;
        EXPECT_EQ(Step(), c.identifiedNext) << c.state;
        device_->TaskState = c.state;
        partner_->Identified = false;
        EXPECT_EQ(Step(), 0) << c.state;
    }
}

TEST_F(ExternalCfmTaskTest, ForceFactorGoesToThePartnerInStateFourOnly) {
    device_->GetDeviceRow()->GetRecord()->SetValue("ForceFactor", vexo::Variant(0.8), false);
    PartnerMeasuring();
    partner_->CalData()->Value143 = 1.0;
    partner_->TaskState = 10;
    for (int32_t state : {1, 2, 3, 11}) {
        device_->TaskState = state;
        device_->ApplyForceFactor();
        EXPECT_EQ(device_->TaskState, state);
        EXPECT_DOUBLE_EQ(partner_->CalData()->Value143, 1.0) << state;
    }
    device_->TaskState = 4;
    device_->ApplyForceFactor();
    EXPECT_DOUBLE_EQ(partner_->CalData()->Value143, 0.8);
    EXPECT_DOUBLE_EQ(device_->GetForceFactor(), 0.8);
    EXPECT_EQ(device_->TaskState, 10);
    // The ready partner is moved on to send it (value x 1000), then back to operation.
    EXPECT_EQ(Step(), 11);
    EXPECT_EQ(partner_->TaskState, 100);
    partner_->TaskState = 102;
    EXPECT_EQ(Step(), 4);

    // A partner that is not ready: nothing is sent.
    partner_->TaskState = 33;
    device_->ApplyForceFactor();
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(partner_->TaskState, 33);
    // A partner that left the transfer states while it ran.
    partner_->TaskState = 10;
    device_->ApplyForceFactor();
    EXPECT_EQ(Step(), 11);
    partner_->TaskState = 0;
    EXPECT_EQ(Step(), 0);
}

}  // namespace
}  // namespace zem::test
