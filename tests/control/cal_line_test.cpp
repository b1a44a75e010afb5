// A ZEM7200 of a project in a temp SQLite file on the line of a
// pseudo-terminal: the request lines as the device reads them, its answers
// into the device and the rows, the CRC re-ask written back on the line, and
// bytes for the device behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/debug_sink.h"
#include "tests/control/context_fixture.h"
#include "tests/support/cal_device_sim.h"

namespace zem::test {
namespace {

using vexo::test::CalDeviceSimulator;
using vexo::test::CalHostLine;

class CalLineTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        CDataObject* row = NewDevice(kDeviceZem7200);
        CDataRecord* r = row->GetRecord();
        r->SetText("Port", sim_.PortName().c_str(), false);
        r->SetIntValue("BaudRate", 9600, false);
        r->SetIntValue("ByteSize", 8, false);
        r->SetIntValue("Parity", 0, false);
        r->SetIntValue("StopBits", 0, false);
        ASSERT_TRUE(row->Save(false, true));
        // Device 2 a TORVA reached through the ZEM7200.
        CDataObject* torva = NewDevice(kDeviceTorva);
        torva->GetRecord()->SetIntValue("BYPASSUSE", 1, false);
        ASSERT_TRUE(torva->Save(false, true));
        project_ = ProjectWithIds(row->GetID(), torva->GetID());
        session_ = AddSession(project_, 0);
        ASSERT_TRUE(session_->Save(true, true));
        Open(project_);
        ASSERT_NE(context_->GetFirstDevice(), nullptr);
        link_ = D1().GetLink();
        ASSERT_NE(link_, nullptr);
        link_->RequestConnect(0);
        ASSERT_TRUE(PumpUntil(host_, [&] { return link_->ConnectDone(); }));
        ASSERT_EQ(link_->ConnectResult(), 1);
        // The network step of the task machine: a ZEM7200 link is taken as accepted.
        ASSERT_TRUE(link_->InitNetwork());
        ASSERT_TRUE(link_->Accepted());
    }
    void TearDown() override {
        context_.reset();
        sim_.Stop();
        ContextTest::TearDown();
    }
    CHardware& D1() { return *context_->GetFirstDevice(); }

    // The host's next line as the device read it.
    CalHostLine NextLine() {
        const size_t seen = read_;
        EXPECT_TRUE(PumpUntil(host_, [&] { return sim_.Requests().size() > seen; }));
        auto lines = sim_.ParsedHostLines();
        if (lines.size() <= seen) return {};
        ++read_;
        return lines[seen];
    }
    std::string SendData(int32_t command, const std::string& bytes) {
        EXPECT_TRUE(link_->SendCALData(command, 1, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int32_t>(bytes.size())));
        return NextLine().Raw;
    }
    // The press definition the device reads at the build: its fields.
    std::vector<std::string> PressDefinition(int32_t build, std::string* raw = nullptr) {
        D1().FirmwareBuild = build;
        EXPECT_TRUE(link_->SendCommand(110, 1));
        CalHostLine line = NextLine();
        if (raw) *raw = line.Raw;
        EXPECT_EQ(line.Letter, 'S') << line.Raw;
        EXPECT_EQ(line.Command, 110);
        std::vector<std::string> fields;
        if (line.Value.size() < 2 || line.Value.front() != '"' || line.Value.back() != '"') return fields;
        const std::string text = line.Value.substr(1, line.Value.size() - 2);
        if (text.find('"') != std::string::npos) return {};  // not one quoted value
        size_t from = 0;
        for (size_t at; (at = text.find_first_of(";\n", from)) != std::string::npos; from = at + 1)
            fields.push_back(text.substr(from, at - from));
        fields.push_back(text.substr(from));
        return fields;
    }
    // Asks for a value and waits until the device's answer has been processed.
    bool Ask(int32_t command, int32_t index = 0) {
        D1().LastCommand = -1;
        if (!link_->SendCommand(command, 0, index)) return false;
        NextLine();
        return PumpUntil(host_, [&] { return D1().LastCommand == command; });
    }
    static int32_t Int(CDataObject* row, const char* name) {
        vexo::Variant v = row->GetRecord()->GetValue(name);
        return v.ChangeType(vexo::VT_I4) == 0 ? v.lVal : -1;
    }

    CalDeviceSimulator sim_{7};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    CDeviceLink* link_ = nullptr;
    size_t read_ = 0;
};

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
    EXPECT_EQ(D1().CalData.DeviceDate, 4660u);
    EXPECT_EQ(D1().CalData.DeviceTime, 22136u);

    // A set is answered with the value the device took, as a "P" line.
    ASSERT_TRUE(link_->SendCommand(21, 1, 0, 500, 1));
    EXPECT_EQ(NextLine().Raw, "S021I0=500\r");
    ASSERT_TRUE(PumpUntil(host_, [&] { return D1().LastCommand == 21; }));
    EXPECT_EQ(Int(project_, "RelayOnTime"), 500);
}

TEST_F(CalLineTest, CrcMismatchIsAskedAgainOnTheLine) {
    std::strcpy(D1().CalData.Text142.data(), "old");
    vexo::DebugCapture debug;
    ASSERT_TRUE(sim_.Push("P142I0=\"abc\"[00000000]\r"));
    EXPECT_EQ(NextLine().Raw, "C142I0\r");
    EXPECT_TRUE(debug.Contains("CRC ERROR ASK CAL: C => CMD 142 INDEX 0"));
    EXPECT_STREQ(D1().CalData.Text142.data(), "old");
    EXPECT_FALSE(link_->ResponseFlags().TakeReceived(142, 0));

    // An "S" line with a spoilt CRC is asked again with "G"; the good answer
    // is stored and marked.
    sim_.SetValue(142, 0, "\"abc\"");
    sim_.SetCrcOnAnswers(true);
    sim_.SpoilCrc(1);
    ASSERT_TRUE(link_->SendCommand(142));
    EXPECT_EQ(NextLine().Raw, "G142I0\r");
    EXPECT_EQ(NextLine().Raw, "G142I0\r");
    ASSERT_TRUE(PumpUntil(host_, [&] { return std::string(D1().CalData.Text142.data()) == "abc"; }));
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
    partner->SetOnline(true);  // as the ZEM7200 task does when the bypass is open
    partner->SetAccepted(true);  // past the monitor's handshake

    // What the partner writes goes out through the ZEM7200 as command 16.
    const uint8_t out[] = {0x10, 0x20};
    ASSERT_TRUE(partner->Write(out, 2));
    EXPECT_EQ(NextLine().Raw, "S016I0=0x1020\r");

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
