// A monitor as device 2 of a project with one session in a temp SQLite
// project: its DEVICES row on a pty port (or the loopback TCP port), a real
// CHardware on it, connected and accepted.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "tests/control/context_fixture.h"
#include "tests/support/device_simulator.h"

namespace zem::test {

inline double AsDouble(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    EXPECT_EQ(v.ChangeType(vexo::VT_R8), 0) << name;
    return v.dblVal;
}
inline int32_t AsInt(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    EXPECT_EQ(v.ChangeType(vexo::VT_I4), 0) << name;
    return v.lVal;
}
inline std::vector<int32_t> Curve(CDataObject* row) {
    std::vector<int32_t> buffer;
    const int n = ReadBlobBuffer(row, "TORVAValues", &buffer);
    buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buffer;
}

// A byte stream of frames fed in chunks: the whole stream at once, then cut
// at random places (seeded). After each chunk, seen() must report as many
// frames as the chunks so far hold completely (frameEnds: the end of each
// frame counted, in stream order).
inline void FeedInChunks(const vexo::test::Bytes& stream, const std::vector<size_t>& frameEnds, unsigned seed,
                         const std::function<void()>& reset,
                         const std::function<void(const vexo::test::Bytes&)>& feed,
                         const std::function<size_t()>& seen) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 6; ++round) {
        reset();
        std::vector<size_t> cuts;
        if (round > 0)
            for (size_t at = 1 + rng() % 200; at < stream.size(); at += 1 + rng() % 200) cuts.push_back(at);
        cuts.push_back(stream.size());
        size_t from = 0;
        for (size_t cut : cuts) {
            feed(vexo::test::Bytes(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                   stream.begin() + static_cast<std::ptrdiff_t>(cut)));
            from = cut;
            size_t complete = 0;
            while (complete < frameEnds.size() && frameEnds[complete] <= cut) ++complete;
            ASSERT_EQ(seen(), complete)
                << "round " << round << ", " << cut << " of " << stream.size() << " bytes";
        }
    }
}

class MonitorLinkTest : public ContextTest {
protected:
    void Start(int32_t kind, vexo::test::SimulatedDevice& sim, const std::string& port,
               const char* machineId = "1", uint16_t tcpPort = 0) {
        CDataObject* row = NewDevice(kind);
        CDataRecord* r = row->GetRecord();
        r->SetText("Port", port.c_str(), false);
        r->SetIntValue("BaudRate", 9600, false);
        r->SetIntValue("ByteSize", 8, false);
        r->SetIntValue("Parity", 0, false);
        r->SetIntValue("StopBits", 0, false);
        r->SetText("MachineID", machineId, false);
        r->SetValue("Enable", vexo::Variant::Bool(true), false);
        if (tcpPort) {
            r->SetValue("TCPIPUSE", vexo::Variant::Bool(true), false);
            r->SetText("TCPIPURL", "127.0.0.1", false);
            r->SetIntValue("TCPIPPORT", tcpPort, false);
        }
        ASSERT_TRUE(row->Save(false, true));
        project_ = ProjectWithIds(-1, row->GetID());
        if (withSession_) session_ = AddSession(project_, 0);
        Open(project_);
        device_ = std::make_unique<CHardware>();
        ASSERT_TRUE(device_->Init(row->GetID(), -1, context_.get(), &view_, 2));
        link_ = device_->GetLink();
        ASSERT_NE(link_, nullptr);
        device_->UpdateEnableState(false);
        link_->RequestConnect(0);
        ASSERT_TRUE(PumpUntil(host_, [&] { return link_->ConnectDone(); }));
        ASSERT_EQ(link_->ConnectResult(), 1);
        if (tcpPort) {
            ASSERT_TRUE(PumpUntil(host_, [&] { return link_->Online(); }));
        }
        // The network step of the task machine: these monitors' links are
        // taken as accepted.
        ASSERT_TRUE(link_->InitNetwork());
        ASSERT_TRUE(link_->Accepted());
        sim.ClearRecord();
    }
    void TearDown() override {
        device_.reset();
        ContextTest::TearDown();
    }
    void Feed(const vexo::test::Bytes& frame) { link_->AppendReceived(frame.data(), frame.size()); }
    DBChildren* Curves() { return session_->GetChildListByName("CURVES"); }
    // The session with the database's view of it.
    CDataObject* Session() { return context_->GetNewestSession(); }
    // The row saved and its blob's length as the file holds it.
    std::string StoredBlobLength(CDataObject* row) {
        EXPECT_TRUE(row->Save(false, true));
        return file::One(path_,
                         "SELECT length(TORVAValues) FROM CURVES WHERE ID=" + std::to_string(row->GetID()));
    }

    bool withSession_ = true;  // false: a project without a session
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    std::unique_ptr<CHardware> device_;
    CDeviceLink* link_ = nullptr;
};

}  // namespace zem::test
