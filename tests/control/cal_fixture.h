// A project in a temp SQLite file with a ZEM7200 as device 1: its CAL
// exchange fed line by line (CalExchangeTest), or the device played by the
// CAL simulator on a pseudo-terminal behind the real link (CalLineTest).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/control/context_fixture.h"
#include "tests/support/cal_device_sim.h"
#include "tests/support/control/task_heartbeat.h"
#include "zem/devices/comm/cal/cal_line.h"
#include "zem/devices/control/cal/cal_packages.h"

namespace zem::test {

using vexo::test::CalDeviceSimulator;
using vexo::test::CalHostLine;

class CalExchangeTest : public ContextTest {
protected:
    // Device 1 a ZEM7200, device 2 of the kind (0: none), a session with
    // the curves (none: curves -1).
    CSessionContext& Station(int32_t secondKind = 0, int curves = 0) {
        project_ = ProjectWith(kDeviceZem7200, secondKind);
        if (curves >= 0) {
            session_ = AddSession(project_, curves);
            EXPECT_TRUE(session_->Save(true, true));
        }
        CSessionContext& c = Open(project_);
        EXPECT_NE(c.GetFirstDevice(), nullptr);
        return c;
    }
    CHardware& D1() { return *context_->GetFirstDevice(); }
    // Device 1 an enabled ZEM7200 on the port, opened in a new context with
    // the heartbeat as its links' host; the link connected, then the device
    // timer started at task state 0.
    void ConnectZem7200(const std::string& port, TaskHeartbeat& heartbeat) {
        view_.linkHost = &heartbeat;
        CDataObject* row = ZemRow(kDeviceZem7200, "", port);
        row->GetRecord()->SetIntValue("Enable", 1, false);
        ASSERT_TRUE(row->Save(false, true));
        context_ = std::make_unique<CSessionContext>();
        context_->OpenDeviceByType(kDeviceZem7200, List("DEVICES"), &view_);
        ASSERT_NE(context_->GetFirstDevice(), nullptr);
        CDeviceLink* link = D1().GetLink();
        link->RequestConnect(0);
        ASSERT_TRUE(heartbeat.PumpUntil([&] { return link->ConnectDone(); }));
        ASSERT_EQ(link->ConnectResult(), 1);
        heartbeat.Start(context_.get());
        D1().TaskState = 0;
    }

    // The request line the exchange fills for the byte string.
    std::string DataLine(int32_t command, const std::string& bytes) {
        CALPackages p(context_.get(), D1(), *D1().CalData());
        p.SetRequestData(command, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int32_t>(bytes.size()), 1);
        p.FillRequest();
        return FormatCalRequest(*p.CalRequest());
    }
    bool ReceiveAll(const std::vector<std::string>& lines) {
        bool all = true;
        for (const std::string& line : lines) all = Receive(D1(), line) && all;
        return all;
    }
    // One response line through the device's exchange; true when it is not asked again.
    bool Receive(CHardware& device, const std::string& line) {
        const int result = Process(device, line);
        EXPECT_GE(result, 0) << line;
        return result == 1;
    }
    // One line as the link hands it on: -1 when it is rejected, 0 when it
    // is asked again, else 1.
    static int Process(CHardware& device, const std::string& line) {
        auto exchange = MakeDeviceExchange(device, device.DeviceType, ExchangeArgs{.Sending = false});
        auto request =
            ParseCalLine({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, 0, line.size());
        if (!exchange || !request) return -1;
        exchange->SetCalRequest(std::move(request));
        exchange->ProcessReceived();
        return exchange->CalAsksAgain() ? 0 : 1;
    }
    static int32_t Int(CDataObject* row, const char* name) {
        vexo::Variant v = row->GetRecord()->GetValue(name);
        return v.ChangeType(vexo::VT_I4) == 0 ? v.lVal : -1;
    }
    void SetProject(const char* name, const vexo::Variant& v) {
        project_->GetRecord()->SetValue(name, v, false);
    }

    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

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
        EXPECT_TRUE(link_->SendData(command, 1, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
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
    // Pushes the lines one by one, each processed by the host before the next.
    bool Play(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            D1().LastCommand = -1;
            if (!sim_.Push(line)) return false;
            if (!PumpUntil(host_, [&] { return D1().LastCommand != -1 && link_->RxLength() == 0; }))
                return false;
        }
        return true;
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

}  // namespace zem::test
