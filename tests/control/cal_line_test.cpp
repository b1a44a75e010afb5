// A ZEM7200 of a project in a temp SQLite file on the line of a
// pseudo-terminal: the request lines as the device reads them, its answers
// into the device and the rows, the CRC re-ask written back on the line, and
// bytes for the device behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/debug_sink.h"
#include "tests/control/cal_fixture.h"

namespace zem::test {
namespace {

TEST_F(CalLineTest, RequestLinesAsTheDeviceReadsThem) {
    EXPECT_EQ(SendData(16, std::string("\x01\xff", 2)), "S016I0=0x01ff\r");
    EXPECT_EQ(SendData(82, "\x41"), "S082I0=0x41ab2de132\r");

    CDataRecord* p = project_->GetRecord();
    p->SetString("PressID", "P-7", false);
    p->SetString("Description", "Line 3", false);
    p->SetValue("SpecificationLimitForce", vexo::Variant(2150.4), false);
    p->SetValue("SpecificationLimitForceTORVA", vexo::Variant(300.0), false);
    p->SetValue("SpecificationLimitWay", vexo::Variant(50.0), false);
    p->SetValue("OptimumHeight", vexo::Variant(1.23456), false);
    p->SetValue("SpecificationLimitWayOffset", vexo::Variant(-12.5), false);
    p->SetValue("Sh_Mode", vexo::Variant(1.0), false);
    std::string raw;
    EXPECT_EQ(PressDefinition(60, &raw).size(), 10u);
    EXPECT_EQ(raw, "S110I0=\"0;P-7;Line 3;2150;300;50;1.235;-12;1;0\"\r");
    EXPECT_EQ(PressDefinition(1).size(), 8u);
    EXPECT_EQ(PressDefinition(2).size(), 9u);
    EXPECT_EQ(PressDefinition(59).size(), 9u);

    p->SetString("Description", "a\"b;c\rd", false);
    const std::vector<std::string> fields = PressDefinition(60, &raw);
    ASSERT_EQ(fields.size(), 10u) << raw;
    EXPECT_EQ(fields[2], "a_b_c_d");
}

TEST_F(CalLineTest, AnswersLandInTheDeviceAndTheRows) {
    sim_.SetValue(243, 0, "1234");
    ASSERT_TRUE(Ask(243));
    EXPECT_EQ(D1().FirmwareVersion, 1);
    EXPECT_EQ(D1().InterfaceRevision, 2);
    EXPECT_EQ(D1().FirmwareBuild, 34);
    sim_.SetValue(243, 0, "123");
    ASSERT_TRUE(Ask(243));
    EXPECT_EQ(D1().FirmwareBuild, 3);

    const std::string id = std::to_string(D1().GetDeviceRow()->GetID());
    sim_.SetValue(214, 0, "40000");
    ASSERT_TRUE(Ask(214));
    EXPECT_EQ(std::stod(file::One(path_, "SELECT SpringRate FROM DEVICES WHERE ID=" + id)), 40.0);
    sim_.SetValue(241, 0, "\"1234567890AB\"");
    ASSERT_TRUE(Ask(241));
    EXPECT_EQ(file::One(path_, "SELECT SerialNumber FROM DEVICES WHERE ID=" + id), "123456789");

    sim_.SetValue(90, 0, "4660");
    sim_.SetValue(90, 1, "22136");
    ASSERT_TRUE(Ask(90, 0));
    ASSERT_TRUE(Ask(90, 1));
    EXPECT_EQ(D1().CalData()->DeviceDate, 4660u);
    EXPECT_EQ(D1().CalData()->DeviceTime, 22136u);

    // A set is answered with the value the device took, as a "P" line.
    ASSERT_TRUE(link_->SendCommand(21, 1, 0, 500, 1));
    EXPECT_EQ(NextLine().Raw, "S021I0=500\r");
    ASSERT_TRUE(PumpUntil(host_, [&] { return D1().LastCommand == 21; }));
    EXPECT_EQ(Int(project_, "RelayOnTime"), 500);
}

TEST_F(CalLineTest, CrcMismatchIsAskedAgainOnTheLine) {
    std::strcpy(D1().CalData()->Text142.data(), "old");
    vexo::DebugCapture debug;
    ASSERT_TRUE(sim_.Push("P142I0=\"abc\"[00000000]\r"));
    EXPECT_EQ(NextLine().Raw, "C142I0\r");
    EXPECT_TRUE(debug.Contains("CRC ERROR ASK CAL: C => CMD 142 INDEX 0"));
    EXPECT_STREQ(D1().CalData()->Text142.data(), "old");
    EXPECT_FALSE(link_->ResponseFlags().TakeReceived(142, 0));

    // An "S" line with a spoilt CRC is asked again with "G"; the good answer
    // is stored and marked.
    sim_.SetValue(142, 0, "\"abc\"");
    sim_.SetCrcOnAnswers(true);
    sim_.SpoilCrc(1);
    ASSERT_TRUE(link_->SendCommand(142));
    EXPECT_EQ(NextLine().Raw, "G142I0\r");
    EXPECT_EQ(NextLine().Raw, "G142I0\r");
    ASSERT_TRUE(PumpUntil(host_, [&] { return std::string(D1().CalData()->Text142.data()) == "abc"; }));
    EXPECT_TRUE(link_->ResponseFlags().TakeReceived(142, 0));
    EXPECT_EQ(vexo::test::ToText(sim_.Sent()),
              "P142I0=\"abc\"[00000000]\rS142I0=\"abc\"[00000000]\rS142I0=\"abc\"[352441c2]\r");
}

TEST_F(CalLineTest, PassThroughReachesThePartnersLink) {
    CHardware* d2 = context_->GetSecondDevice();
    ASSERT_NE(d2, nullptr);
    CDeviceLink* partner = d2->GetLink();
    ASSERT_NE(partner, nullptr);
    ASSERT_EQ(partner->ConnectionKind(), kLinkBypass);
    D1().TaskState = 10;  // the ZEM7200 is up: the bypass opens
    partner->RequestConnect(0);
    ASSERT_TRUE(PumpUntil(host_, [&] { return partner->ConnectDone(); }));
    ASSERT_EQ(partner->ConnectResult(), 1);
    partner->SetOnline(true);    // as the ZEM7200 task does when the bypass is open
    partner->SetAccepted(true);  // past the monitor's handshake

    // What the partner writes goes out through the ZEM7200 as command 16.
    const uint8_t out[] = {0x10, 0x20};
    ASSERT_TRUE(partner->Write(out, 2));
    EXPECT_EQ(NextLine().Raw, "S016I0=0x1020\r");
    // The device's answer to it, before the device pushes more.
    ASSERT_TRUE(PumpUntil(host_, [&] { return D1().LastCommand == 16; }));

    ASSERT_TRUE(sim_.PushValue(17, 0, "0x0102"));
    ASSERT_TRUE(PumpUntil(host_, [&] { return D1().LastCommand == 17; }));
    ASSERT_EQ(D1().Partner, d2);
    ASSERT_TRUE(PumpUntil(host_, [&] { return partner->RxLength() >= 2; }));
    ASSERT_EQ(partner->RxLength(), 2);
    EXPECT_EQ(partner->RxBuffer()[0], 0x01);
    EXPECT_EQ(partner->RxBuffer()[1], 0x02);
}

}  // namespace
}  // namespace zem::test
