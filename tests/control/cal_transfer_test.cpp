// The data packages of a ZEM7200 and the transfer of the sessions it keeps
// into a project in a temp SQLite file: pushed by the CAL simulator over a
// pseudo-terminal, or fed line by line to the exchange.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "tests/control/cal_fixture.h"
#include "zem/base/date_time.h"

namespace zem::test {
namespace {

using vexo::test::CalCurveLine;
using vexo::test::CalHexValue;
using vexo::test::CalLine;
using vexo::test::CalTransferCurve;
using vexo::test::CalTransferScript;
using vexo::test::CalTransferSession;
using vexo::test::PutLe16;
using vexo::test::PutLe32;
using vexo::test::PutLeDouble;

// Quotes and the 0x or 0b prefix are part of the value, so callers put them in themselves.
std::string P(int command, int index, const std::string& value) {
    return CalLine('P', command, index, value);
}

// ChangeType converts the copy in place, so lVal is read after it has returned 0. A failed
// conversion reads as -999.
int32_t IntOf(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    return v.ChangeType(vexo::VT_I4) == 0 ? v.lVal : -999;
}
// The failure value -999 differs from the -7 of MarkUnwritten, so a field that can't be converted
// doesn't pass for an untouched one.
double DblOf(CDataObject* row, const char* name) {
    vexo::Variant v = row->GetRecord()->GetValue(name);
    return v.ChangeType(vexo::VT_R8) == 0 ? v.dblVal : -999.0;
}
// Fields a transfer must leave alone hold -7 before it.
constexpr const char* kUnwritten[] = {"SampleRate", "SampleRateTORVA", "HardwareDevice2", "Device2OSG",
                                      "GainTORVA"};
// Call it before the transfer starts. Afterwards Unwritten tells a field the transfer skipped from
// one it set, even to 0.
void MarkUnwritten(CDataObject* row) {
    for (const char* name : kUnwritten) row->GetRecord()->SetIntValue(name, -7, false);
}
// Comparing as double works for integer and real columns alike, since -7 has an exact double form.
bool Unwritten(CDataObject* row, const char* name) { return DblOf(row, name) == -7.0; }
// No blob and a blob without bytes both give 0, so a test for 0 does not tell them apart.
size_t BlobSize(CDataObject* row, const char* name) {
    const DBBlob* blob = row->GetRecord()->GetBlob(name);
    return blob && blob->bytes ? blob->count : 0;
}
// Index i counts 32-bit words, not bytes: word 499 needs a blob of at least 2000 bytes, and a
// shorter one reads as -999. The copy by memcpy avoids relying on the alignment of the bytes.
int32_t BlobWord(CDataObject* row, const char* name, size_t i) {
    const DBBlob* blob = row->GetRecord()->GetBlob(name);
    if (!blob || !blob->bytes || blob->count < 4 * (i + 1)) return -999;
    int32_t w = 0;
    std::memcpy(&w, blob->bytes + 4 * i, 4);
    return w;
}

// A session on the device with two curves: summary of the points per
// curve, sample period, d[21] and d[27]; with or without an external CFM.
CalTransferSession DeviceSession(int points = 450, uint16_t period = 200, double d21 = 2200.0,
                                 double d27 = 2000.0, bool external = false) {
    CalTransferSession s;
    s.Number = 3;
    s.PressDefinition = "3;P-7;Line 3;2150;300;50;1.235;-12;1";
    // The text before the '.' serves as the date of the session and its curves; the whole text
    // becomes the Description column.
    s.Description = "19-12-26.Line 3 run";
    if (external) {
        PutLe32(s.ExternalBlock, 0, 1);
        const std::string info = "CFM-A";
        std::copy(info.begin(), info.end(), s.ExternalBlock.begin() + 8);
    }
    // The period is in microseconds: 200 becomes a SampleRate of 1,000,000 / 200 = 5000. With 0
    // there is no rate, and the field keeps its old value.
    PutLe16(s.Summary, 6, period);
    PutLe16(s.Summary, 8, 100);  // external CFM: 10,000 a second
    PutLe32(s.Summary, 12, 777);
    PutLe16(s.Summary, 16, static_cast<uint16_t>(points));
    PutLeDouble(s.Summary, 8 * 3, 1.5);
    // Device1OSG is d[21] / d[27], by default 2200 / 2000 = 1.1. When d[27] is 0 the transfer
    // takes d[21] undivided.
    PutLeDouble(s.Summary, 8 * 21, d21);
    // This is the matching value for the external CFM, with d[29] as its divisor. No value is put
    // into d[29] here, and the tests expect 3000 undivided.
    PutLeDouble(s.Summary, 8 * 23, 3000.0);
    PutLeDouble(s.Summary, 8 * 27, d27);
    // The way offset is stored with its sign turned, so 20 here becomes -20 in OffsetWay. It is
    // also taken off the curves' way: 1520 - 20 = 1500.
    PutLe16(s.Summary, 240, 20);
    PutLe16(s.Summary, 242, 1000);
    for (int k = 0; k < 2; ++k) {
        CalTransferCurve c;
        // Curve 0 gets 08:15:00 and curve 1 gets 08:15:01, so a test can tell which curve a stored
        // time came from.
        const std::string text = "08:15:0" + std::to_string(k);
        std::copy(text.begin(), text.end(), c.Header.begin());
        PutLe16(c.Header, 12, 25);
        // The peak force differs by curve, 2100 and 2101, which shows whether a row got the values
        // of its own curve.
        PutLe16(c.Header, 26, static_cast<uint16_t>(2100 + k));
        PutLe16(c.Header, 28, 1520);
        PutLe16(c.Header, 30, 300);
        // The remainder keeps a word within 12 bits, as much as two base-64 digits can carry.
        // Adding k shifts the second curve by one against the first.
        for (size_t i = 0; i < c.Words.size(); ++i) c.Words[i] = static_cast<uint16_t>((i + k) % 4096);
        s.Curves.push_back(c);
    }
    return s;
}

// Plays the script through feed, setting the transfer targets (the PC
// session and its curves) before the transfer starts, as the sync does.
template <class Feed>
void Transfer(CHardware& d, CDataObject* project, CDataObject* pc, const std::vector<std::string>& script,
              Feed feed) {
    // The lines before the first P124 build the session list, so Sessions[0] exists once this loop
    // stops. The targets can't be set earlier, and the curve lines after P124 need them.
    size_t k = 0;
    for (; k < script.size() && script[k].rfind("P124", 0) != 0; ++k)
        ASSERT_TRUE(feed(script[k])) << script[k];
    ASSERT_FALSE(d.CalData()->Sessions.empty());
    CCalSession& s = *d.CalData()->Sessions[0];
    s.PcProject = project;
    s.PcSession = pc;
    // Without a PC session the curve list is null too, so the two targets are either both set or
    // both missing.
    s.PcCurves = pc ? pc->GetChildListByName("CURVES") : nullptr;
    // A failed ASSERT leaves this function but not the test that called it, so callers check
    // TransferState themselves. The message is cut to 20 characters because curve lines run to
    // thousands.
    for (; k < script.size(); ++k) ASSERT_TRUE(feed(script[k])) << script[k].substr(0, 20);
}

// ---- over the line ----

TEST_F(CalLineTest, ResultPackagesFromTheDevice) {
    AddCurves(session_, 2);
    ASSERT_TRUE(session_->Save(true, true));
    // CurveIndex counts from 1, like GetItem: the result package goes into the row that GetItem(2)
    // returns.
    D1().CurveIndex = 2;
    ASSERT_TRUE(
        Play(CalDeviceSimulator::Package(3, {P(159, 0, "2100"), P(159, 1, "1520"), P(148, 0, "20")})));
    EXPECT_TRUE(D1().CalData()->PackageComplete);
    // The count is one more than the three value lines, so a line of the package's own is counted
    // with them.
    EXPECT_EQ(D1().CalData()->PackageLineCount, 4);
    CDataObject* row = session_->GetChildListByName("CURVES")->GetItem(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(IntOf(row, "MaxForce"), 2100);
    EXPECT_EQ(IntOf(row, "MaxWay"), 1500);
    EXPECT_DOUBLE_EQ(DblOf(row, "AbsoluteWay"), 1000.0);
    EXPECT_NE(IntOf(row, "bZEMCurve"), 0);
    ASSERT_TRUE(session_->Save(true, true));
    EXPECT_EQ(file::One(path_, "SELECT MaxForce FROM CURVES WHERE ID=" + std::to_string(row->GetID())),
              "2100");

    // One line short of what the package should have had: still written.
    vexo::DebugCapture debug;
    // The last argument announces 5 lines while 4 arrive as before. The capture has to exist
    // before the package is played, or the message would be missed.
    ASSERT_TRUE(
        Play(CalDeviceSimulator::Package(3, {P(159, 0, "2200"), P(159, 1, "1520"), P(148, 0, "20")}, 5)));
    EXPECT_FALSE(D1().CalData()->PackageComplete);
    EXPECT_TRUE(debug.Contains("PACKAGE DATA ERROR!"));
    EXPECT_EQ(IntOf(row, "MaxForce"), 2200);
}

TEST_F(CalLineTest, SessionTransferFromTheDevice) {
    CDataObject* pc = AddSession(project_, 2);
    ASSERT_TRUE(pc->Save(true, true));
    // Playing one line at a time lets Transfer set the targets between two lines of the script.
    Transfer(D1(), project_, pc, CalTransferScript(DeviceSession()),
             [&](const std::string& line) { return Play({line}); });
    ASSERT_EQ(D1().CalData()->TransferState, 2);
    // The queries below read the file and not the record in memory, so the session is saved first.
    ASSERT_TRUE(pc->Save(true, true));

    const std::string id = std::to_string(pc->GetID());
    // The value comes back as text. Real columns are therefore compared through stod, which does
    // not depend on how SQLite prints them.
    auto one = [&](const std::string& what) {
        return file::One(path_, "SELECT " + what + " FROM SESSIONS WHERE ID=" + id);
    };
    EXPECT_EQ(one("Description"), "19-12-26.Line 3 run");
    // The time is that of the last curve, 08:15:01, while the first curve's row below has its own
    // 08:15:00.
    EXPECT_EQ(one("CreateDate"), "19-12-26 08:15:01");
    EXPECT_EQ(std::stod(one("SampleRate")), 5000.0);
    EXPECT_DOUBLE_EQ(std::stod(one("Device1OSG")), 1.1);
    EXPECT_EQ(one("RemainingCurves"), "777");
    EXPECT_EQ(one("OffsetWay"), "-20");
    EXPECT_EQ(one("NumCurveValues"), "450");
    EXPECT_EQ(one("HardwareDevice1"), std::to_string(D1().GetDeviceRow()->GetID()));
    // A point takes 4 bytes in each blob, so 450 points make 1800. The count of 2 means both
    // curves arrived in full.
    EXPECT_EQ(file::One(path_, "SELECT COUNT(*) FROM CURVES WHERE SESSIONS=" + id +
                                   " AND length(ForceValues)=1800 "
                                   "AND length(WayValues)=1800"),
              "2");
    EXPECT_EQ(
        file::One(path_, "SELECT MaxForce || ' ' || MaxWay || ' ' || CreateDate FROM CURVES WHERE SESSIONS=" +
                             id + " ORDER BY ID"),
        "2100 1500 19-12-26 08:15:00");
    // The device's session as it read it.
    const CCalSession& s = *D1().CalData()->Sessions[0];
    EXPECT_EQ(s.Number, 3);
    EXPECT_EQ(s.PressIDText(), "P-7");
    EXPECT_EQ(s.DescriptionText(), "Line 3");
    EXPECT_EQ(s.SpecificationLimitWayOffset, -12);
    EXPECT_EQ(s.InUse, 1);
}

// ---- fed to the exchange ----

TEST_F(CalExchangeTest, PackageKindsAndCompleteness) {
    Station();
    // A value other than 0 and 245 is put in first, so that both results below must come from the
    // packages.
    D1().LastCommand = 5;
    // The package announces 3 lines but brings fewer, and LastCommand is cleared. The same package
    // with its true count sets 245.
    ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(17, {P(30, 0, "1")}, 3)));
    EXPECT_EQ(D1().LastCommand, 0);
    ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(17, {P(30, 0, "1")})));
    EXPECT_EQ(D1().LastCommand, 245);
    // Kind 14 carries no value lines here: its announced count is itself the information, the
    // number of logbook entries.
    ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(14, {}, 37)));
    EXPECT_EQ(D1().CalData()->LogbookCount, 37);
    EXPECT_EQ(D1().CalData()->PackageKind, 14);
}

TEST_F(CalExchangeTest, WithoutASessionPackagesChangeNothing) {
    // The -1 leaves the project without a session, which the next line confirms before anything is
    // sent.
    Station(0, -1);
    ASSERT_EQ(context_->GetNewestSession(), nullptr);
    context_->Selection().Measuring = 1;
    // A live point takes six digits, so 600 digits make 100 points. They are still there at the
    // end, because without a session the measured-curve package does not use them up.
    ASSERT_TRUE(Receive(D1(), "S155I0=0b" + std::string(600, '1') + "\r"));
    // These are the result, the measured curve, the teach result and the teach curve, the kinds
    // that write to a session when there is one.
    for (int kind = 3; kind <= 6; ++kind)
        ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(kind, {P(159, 0, "2100")})));
    EXPECT_EQ(D1().CurveCount, 0);
    EXPECT_EQ(D1().CurveIndex, 0);
    EXPECT_EQ(D1().CalData()->LivePointCount, 100);
    EXPECT_EQ(D1().CalData()->TeachStored, 0);
    EXPECT_EQ(StoredSessions(project_), 0);
}

// Fixes the local time, because a measured curve stamps its row with the current time and the test
// compares that text.
class CalMeasuredCurveTest : public CalExchangeTest {
protected:
    void SetUp() override {
        CalExchangeTest::SetUp();
        SetLocalTimeOverride(MakeSystemTime(2026, 12, 19, 12, 34, 56));
    }
    void TearDown() override {
        // The override is global and outlasts the fixture, so it is removed here; otherwise later
        // tests would run at the fixed time.
        SetLocalTimeOverride(std::nullopt);
        CalExchangeTest::TearDown();
    }
    // A live curve of n points and the measured-curve package.
    void MeasuredCurve(int n = 500) {
        // Six digits a point are three values of two digits. The digit '1' counts 1, so the pair
        // "11" is 1 * 64 + 1 = 65, the value expected in the blobs. The package takes the points
        // with it, so a further curve needs a new line.
        ASSERT_TRUE(Receive(D1(), "S155I0=0b" + std::string(6 * static_cast<size_t>(n), '1') + "\r"));
        ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(4, {})));
    }
    DBChildren* Curves() { return session_->GetChildListByName("CURVES"); }
};

TEST_F(CalMeasuredCurveTest, LandsInANewRowWithTheExternalCurve) {
    Station(kDeviceExternalCfm);
    ASSERT_TRUE(Receive(D1(), "S140I0=1\r"));
    CHardware* d2 = context_->GetSecondDevice();
    ASSERT_NE(d2, nullptr);
    ASSERT_EQ(D1().Partner, d2);
    d2->TaskState = 0;
    context_->Selection().Measuring = 1;
    MeasuredCurve();
    ASSERT_EQ(Curves()->GetCount(), 1);
    CDataObject* row = Curves()->GetItem(1);
    // 500 points of 4 bytes make 2000 bytes in each of the three blobs.
    EXPECT_EQ(BlobSize(row, "ForceValues"), 2000u);
    EXPECT_EQ(BlobSize(row, "WayValues"), 2000u);
    EXPECT_EQ(BlobSize(row, "TORVAValues"), 2000u);
    EXPECT_EQ(BlobWord(row, "ForceValues", 499), 65);  // raw: empty tables
    EXPECT_EQ(row->GetRecord()->GetString("CreateDate"), "19-12-2026 12:34:56");
    EXPECT_EQ(IntOf(session_, "NumCurveValues"), 500);
    EXPECT_EQ(D1().CurveIndex, 1);
    // The partner's index and count move along with the device's, so both go on to point at the
    // same row.
    EXPECT_EQ(d2->CurveIndex, 1);
    EXPECT_EQ(d2->CurveCount, 1);
    EXPECT_EQ(context_->Selection().MeasuredCurve, 1);
    EXPECT_EQ(context_->Selection().NewSessionCurves, 1);
    EXPECT_EQ(D1().CalData()->LivePointCount, 0);  // the arrays went with the package
    ASSERT_TRUE(session_->Save(true, true));
    EXPECT_EQ(file::One(path_, "SELECT length(TORVAValues) FROM CURVES WHERE SESSIONS=" +
                                   std::to_string(session_->GetID())),
              "2000");
}

TEST_F(CalMeasuredCurveTest, FollowsThePartnersRow) {
    Station(kDeviceTorva, 3);
    CHardware& d2 = *context_->GetSecondDevice();
    context_->Selection().Measuring = 1;

    // The partner is ahead: the device takes its index.
    d2.CurveIndex = 3;
    MeasuredCurve();
    // The curve goes into row 3, where the partner stands, and the rows before it stay empty.
    EXPECT_EQ(D1().CurveIndex, 3);
    EXPECT_EQ(Curves()->GetCount(), 3);
    EXPECT_EQ(BlobSize(Curves()->GetItem(3), "ForceValues"), 2000u);
    EXPECT_EQ(BlobSize(Curves()->GetItem(1), "ForceValues"), 0u);

    // Equal indexes, toggles that differ: a row is appended.
    D1().CurveIndex = 2;
    D1().CurveToggle = false;
    d2.CurveToggle = false;
    MeasuredCurve(10);
    EXPECT_EQ(Curves()->GetCount(), 4);
    EXPECT_EQ(D1().CurveIndex, 4);
    EXPECT_FALSE(D1().CurveToggle);
    EXPECT_EQ(BlobSize(Curves()->GetItem(4), "ForceValues"), 40u);
    EXPECT_EQ(context_->Selection().NewSessionCurves, 4);

    // Not measuring: no row.
    context_->Selection().Measuring = 0;
    MeasuredCurve(10);
    EXPECT_EQ(Curves()->GetCount(), 4);
    EXPECT_EQ(D1().CurveIndex, 4);
}

class CalTeachTest : public CalExchangeTest {
protected:
    void SetUp() override {
        // Set before the base class sets up the device, so that its stopwatch reads the virtual
        // clock from the start.
        vexo::SetSystemClock(&clock_);  // the device's stopwatch
        CalExchangeTest::SetUp();
    }
    void TearDown() override {
        // The reverse order of SetUp: the base class finishes while the clock is still in place,
        // and then the global pointer is cleared, because clock_ dies with the fixture.
        CalExchangeTest::TearDown();
        vexo::SetSystemClock(nullptr);
    }
    vexo::VirtualClock clock_{false};
};

TEST_F(CalTeachTest, TeachResultIsSavedAndTeachCurvesAreGated) {
    Station();
    // These values come outside a package and are kept until package 5 stores them: MaxWay is 1300
    // - 30 = 1270 and OffsetWay is -30.
    ASSERT_TRUE(ReceiveAll({P(159, 0, "1800"), P(159, 1, "1300"), P(148, 0, "30"), P(149, 0, "900")}));
    ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(5, {})));
    EXPECT_EQ(D1().CalData()->TeachStored, 1);
    const std::string sid = std::to_string(session_->GetID());
    // There is no Save before this query: the teach package itself writes the session and its
    // curve to the file.
    EXPECT_EQ(file::One(path_, "SELECT MaxForce || ' ' || MaxWay FROM CURVES WHERE SESSIONS=" + sid),
              "1800 1270");
    EXPECT_EQ(
        file::One(
            path_,
            "SELECT OffsetWay || ' ' || Way_Range || ' ' || MaxDigiPeakForce FROM SESSIONS WHERE ID=" + sid),
        "-30 900 4095");
    EXPECT_EQ(std::stod(file::One(path_, "SELECT UnitForce FROM SESSIONS WHERE ID=" + sid)), 1000.0);

    // Teach curves: counted at most once in 300 ms, into the first row.
    clock_.AdvanceMs(301);
    // Sixty digits are 10 points, which make the 40 bytes checked at the end. An ASSERT in here
    // leaves only the lambda.
    auto teachCurve = [&] {
        ASSERT_TRUE(Receive(D1(), "S155I0=0b" + std::string(60, '1') + "\r"));
        ASSERT_TRUE(ReceiveAll(CalDeviceSimulator::Package(6, {})));
    };
    teachCurve();
    EXPECT_EQ(D1().CurveCount, 1);
    // Exactly 300 ms is still too soon, and 301 is enough. The refused curve must not restart the
    // stopwatch, or the one sent 1 ms later would be refused as well.
    clock_.AdvanceMs(300);
    teachCurve();
    EXPECT_EQ(D1().CurveCount, 1);
    clock_.AdvanceMs(1);
    teachCurve();
    EXPECT_EQ(D1().CurveCount, 2);
    // The count goes up while the index stays at 1: a further teach curve overwrites the first row
    // instead of adding one.
    EXPECT_EQ(D1().CurveIndex, 1);
    DBChildren* curves = session_->GetChildListByName("CURVES");
    EXPECT_EQ(curves->GetCount(), 1);
    EXPECT_EQ(BlobSize(curves->GetItem(1), "ForceValues"), 40u);
    EXPECT_EQ(D1().CalData()->FilledCurve, 1);  // not measuring: a curve with values
}

class CalTransferTest : public CalExchangeTest {
protected:
    // Transfers the session into a new PC session with two curves.
    CDataObject* TransferOf(const CalTransferSession& s) {
        CDataObject* pc = AddSession(project_, 2);
        MarkUnwritten(pc);
        // EXPECT is used because ASSERT needs a function that returns void. The -7 marks are set
        // before this save and before the transfer.
        EXPECT_TRUE(pc->Save(true, true));
        Transfer(D1(), project_, pc, CalTransferScript(s),
                 [&](const std::string& line) { return Receive(D1(), line); });
        return pc;
    }
};

TEST_F(CalTransferTest, FailedCurvesZeroPeriodsAndLimits) {
    Station();
    // 400 points a curve: both fail and their rows go.
    CDataObject* pc = TransferOf(DeviceSession(400, 0, 2200.0, 0.0));
    // State 2 says that the transfer ran to its end, not that the curves were good: here both
    // failed.
    EXPECT_EQ(D1().CalData()->TransferState, 2);
    EXPECT_EQ(pc->GetChildListByName("CURVES")->GetCount(), 0);
    EXPECT_TRUE(Unwritten(pc, "SampleRate"));           // period 0
    EXPECT_DOUBLE_EQ(DblOf(pc, "Device1OSG"), 2200.0);  // d[27] 0
    ASSERT_TRUE(pc->Save(true, true));
    // Counted in the file after the save, so the rows are gone there and not just from the list in
    // memory.
    EXPECT_EQ(StoredCurves(pc->GetID()), 0);
}

TEST_F(CalTransferTest, ExternalCfmNeedsItsDeviceRow) {
    Station();  // no DEVICES row of kind 16
    CDataObject* pc = TransferOf(DeviceSession(450, 200, 2200.0, 2000.0, true));
    ASSERT_EQ(D1().CalData()->TransferState, 2);
    EXPECT_TRUE(Unwritten(pc, "HardwareDevice2"));
    EXPECT_TRUE(Unwritten(pc, "SampleRateTORVA"));
    EXPECT_TRUE(Unwritten(pc, "Device2OSG"));
    // The missing device row holds back the session's fields only. The third series of the curve
    // is stored all the same, 450 * 4 = 1800 bytes.
    EXPECT_EQ(BlobSize(pc->GetChildListByName("CURVES")->GetItem(1), "TORVAValues"), 1800u);
}

TEST_F(CalTransferTest, ExternalCfmFieldsWithItsDeviceRow) {
    Station(kDeviceExternalCfm);
    // The project names the device row of the external CFM, and the transferred session has to
    // refer to the same one.
    const int32_t cfm = IntOf(context_->Project(), "HardwareDevice2");
    CDataObject* pc = TransferOf(DeviceSession(450, 200, 2200.0, 2000.0, true));
    ASSERT_EQ(D1().CalData()->TransferState, 2);
    EXPECT_EQ(IntOf(pc, "HardwareDevice2"), cfm);
    EXPECT_EQ(pc->GetRecord()->GetString("ExternalCFMInfo"), "CFM-A");
    // The second period is 100 microseconds: 1,000,000 / 100 = 10,000.
    EXPECT_DOUBLE_EQ(DblOf(pc, "SampleRateTORVA"), 10000.0);
    EXPECT_DOUBLE_EQ(DblOf(pc, "Device2OSG"), 3000.0);  // d[29] 0
    EXPECT_DOUBLE_EQ(DblOf(pc, "ForceStandardTolerance"), 1.5);
}

TEST_F(CalTransferTest, RefusedTransfers) {
    Station();
    // Finished without the summary: refused, the session data cleared.
    std::vector<std::string> script = CalTransferScript(DeviceSession());
    script.erase(std::remove_if(script.begin(), script.end(),
                                [](const std::string& l) { return l.rfind("P126", 0) == 0; }),
                 script.end());
    CDataObject* pc = AddSession(project_, 2);
    MarkUnwritten(pc);
    // Each line is still accepted, the last one too, or the ASSERT in Transfer would fail. The
    // refusal shows in TransferState.
    Transfer(D1(), project_, pc, script, [&](const std::string& line) { return Receive(D1(), line); });
    EXPECT_EQ(D1().CalData()->TransferState, -2);
    EXPECT_EQ(D1().LastCommand, 0);
    EXPECT_TRUE(D1().CalData()->Sessions[0]->TransferStates.empty());
    EXPECT_TRUE(Unwritten(pc, "SampleRate"));
}

TEST_F(CalTransferTest, SessionListsAndPressDefinitions) {
    Station();
    ASSERT_TRUE(Receive(D1(), P(112, 0, "3")));
    ASSERT_EQ(D1().CalData()->Sessions.size(), 3u);
    CCalDeviceData& c = *D1().CalData();

    // 113 (8 fields), 136 (10 fields), long texts cut to 21 and 51 bytes.
    ASSERT_TRUE(Receive(D1(), P(113, 1, "\"7;" + std::string(30, 'p') + ";100;200;300;1.23456;-5;1\"")));
    EXPECT_EQ(c.Sessions[1]->Number, 7);
    EXPECT_EQ(c.Sessions[1]->PressIDText(), std::string(21, 'p'));
    EXPECT_EQ(c.Sessions[1]->SpecificationLimitWay, 300);
    EXPECT_FLOAT_EQ(c.Sessions[1]->OptimumHeight, 1.234f);  // to 3 decimals, rounded down
    EXPECT_EQ(c.Sessions[1]->SpecificationLimitWayOffset, -5);
    ASSERT_TRUE(Receive(D1(), P(136, 2, "\"8;A;" + std::string(60, 'd') + ";1;2;3;4.5;6;1;1\"")));
    EXPECT_EQ(c.Sessions[2]->DescriptionText(), std::string(51, 'd'));
    EXPECT_EQ(c.Sessions[2]->Sh_Mode, 1);
    EXPECT_EQ(c.Sessions[2]->InUse, 1);
    // A line for a place beyond the list is accepted and dropped, so the last session keeps its
    // number 8.
    ASSERT_TRUE(Receive(D1(), P(135, 5, "\"9;B\"")));  // no such session
    EXPECT_EQ(c.Sessions[2]->Number, 8);

    // 133 with index 0: block 0 into session 0 even when not in use; the
    // others only when in use, into the next sessions.
    vexo::test::Bytes blocks(440);
    blocks[0] = 'Z';
    blocks[44 * 4] = 'Y';
    blocks[44 * 4 + 36] = 1;
    blocks[44 * 6] = 'X';
    PutLe32(blocks, 44 * 6 + 40, 44);
    blocks[44 * 6 + 36] = 1;
    ASSERT_TRUE(Receive(D1(), P(133, 0, CalHexValue(blocks))));
    EXPECT_EQ(c.Sessions[0]->PressIDText(), "Z");
    EXPECT_EQ(c.Sessions[1]->PressIDText(), "Y");
    EXPECT_EQ(c.Sessions[2]->PressIDText(), "X");
    EXPECT_EQ(c.Sessions[2]->Number, 44);
    EXPECT_EQ(c.Sessions[2]->DescriptionText(), "");  // a short block empties it
    EXPECT_EQ(c.SessionsFilled, 3);
    ASSERT_TRUE(Receive(D1(), P(134, 0, CalHexValue(vexo::test::Bytes(959)))));  // one byte short
    EXPECT_EQ(c.SessionsFilled, 3);

    // 121: the pairs of the session numbered by the index; pairs beyond the count ignored.
    ASSERT_TRUE(Receive(D1(), P(121, 44, "\"2;c1;10;c2;20;c3;30\"")));
    ASSERT_EQ(c.Sessions[2]->Curves.size(), 2u);
    EXPECT_STREQ(c.Sessions[2]->Curves[1].Text, "c2");
    EXPECT_EQ(c.Sessions[2]->Curves[1].Value, 20);
    // A field of 20 characters ends the list.
    ASSERT_TRUE(Receive(D1(), P(121, 44, "\"2;c1;10;" + std::string(20, 'x') + ";20\"")));
    EXPECT_EQ(c.Sessions[2]->Curves[1].Text[0], 0);

    // 122: a description without "." is all date text; cut to 49 bytes.
    ASSERT_TRUE(Receive(D1(), P(122, 0, "\"1;no dot here\"")));
    EXPECT_STREQ(c.SessionDateText.data(), "no dot here");
    ASSERT_TRUE(Receive(D1(), P(122, 0, "\"1;" + std::string(60, 'e') + "\"")));
    EXPECT_EQ(std::string(c.SessionDescription.data()), std::string(49, 'e'));
}

TEST_F(CalTransferTest, CountsFromTheDeviceAreBounded) {
    Station();
    CCalDeviceData& c = *D1().CalData();
    // Both counts are out of range: the lines are accepted, but the list stays empty.
    ASSERT_TRUE(Receive(D1(), P(112, 0, "2147483647")));
    ASSERT_TRUE(Receive(D1(), P(112, 0, "-1")));
    EXPECT_TRUE(c.Sessions.empty());
    ASSERT_TRUE(Receive(D1(), P(112, 0, "1000")));
    EXPECT_EQ(c.Sessions.size(), 1000u);
    ASSERT_TRUE(Receive(D1(), P(112, 0, "1")));
    ASSERT_TRUE(Receive(D1(), P(135, 0, "\"4;P\"")));

    // The value is the number of curves to come. One above 100,000 is refused before any state is
    // set up for them.
    ASSERT_TRUE(Receive(D1(), P(124, 4, "100001")));
    EXPECT_EQ(c.TransferState, -2);
    EXPECT_EQ(c.CurrentSession, nullptr);
    EXPECT_TRUE(c.Sessions[0]->TransferStates.empty());
    ASSERT_TRUE(Receive(D1(), P(124, 4, "-1")));
    EXPECT_TRUE(c.Sessions[0]->TransferStates.empty());

    // No more entries than the text holds pairs; more than 100,000 refused.
    ASSERT_TRUE(Receive(D1(), P(121, 4, "\"100000;a;1\"")));
    EXPECT_EQ(c.Sessions[0]->Curves.size(), 1u);
    ASSERT_TRUE(Receive(D1(), P(121, 4, "\"1000000;a;1;b;2\"")));
    EXPECT_TRUE(c.Sessions[0]->Curves.empty());

    // A curve line of parts 100 and 2,664 reads nothing.
    CDataObject* pc = AddSession(project_, 1);
    c.Sessions[0]->PcSession = pc;
    c.Sessions[0]->PcCurves = pc->GetChildListByName("CURVES");
    ASSERT_TRUE(Receive(D1(), P(124, 4, "1")));
    ASSERT_EQ(c.Sessions[0]->TransferStates.size(), 1u);
    // 100 + 2,664 is 2,764, the same total as the right parts 64 + 2,700. A check of the total
    // length alone would let this line through.
    ASSERT_TRUE(Receive(D1(), P(125, 0, "0b" + std::string(100, '1') + "\n" + std::string(2664, '1'))));
    EXPECT_EQ(c.Sessions[0]->TransferStates[0], 0);
    EXPECT_EQ(c.Sessions[0]->SessionData[0], 0);
    // The right parts are read.
    ASSERT_TRUE(Receive(D1(), P(125, 0, "0b" + std::string(64, '1') + "\n" + std::string(2700, '1'))));
    EXPECT_EQ(c.Sessions[0]->TransferStates[0], 2);  // no summary: not 450 points
    // The curve counts as failed, yet its data was read: "11" gives 65 again.
    EXPECT_EQ(c.Sessions[0]->SessionData[0], 65);
}

// Nothing is expected of the random lines one by one; the test is that the exchange gets through
// them all without crashing or hanging, and still takes a valid transfer in between.
TEST_F(CalTransferTest, RandomSessionLinesAndTransfers) {
    Station(kDeviceExternalCfm);
    // The fixed seed gives the same lines in each run. The remainder in pick is used instead of a
    // library distribution, whose results may differ between standard libraries.
    std::mt19937 rng(31);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* digits64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&";
    // The pick(15) in the loop has to match the number of entries here.
    const int commands[] = {112, 113, 121, 122, 123, 124, 125, 126, 127, 129, 133, 134, 135, 136, 245};
    const size_t hexLengths[] = {56, 496, 560, 880, 1920};
    const std::vector<std::string> valid = CalTransferScript(DeviceSession(pick(2) ? 450 : 400));
    for (int k = 0; k < 200000; ++k) {
        // Ten times in the run, the first before any random line, a valid transfer goes through.
        // It gives the random lines sessions and targets to work on, and shows that what they left
        // behind does not block it.
        if (k % 20000 == 0) {
            CDataObject* pc = AddSession(project_, 2);
            Transfer(D1(), project_, pc, valid,
                     [&](const std::string& line) { return Process(D1(), line) >= 0; });
        }
        const int command = commands[pick(15)];
        // Mostly 0 to 5, which often hits an existing session or curve; one in eight goes up to
        // 1999.
        const int index = pick(8) == 0 ? pick(2000) : pick(6);
        std::string value;
        switch (pick(5)) {
            case 0:
                // Small values from -5 to 54 are plausible counts with some negative ones; one in
                // ten is any 32-bit number.
                value = std::to_string(pick(10) == 0 ? static_cast<int32_t>(rng()) : pick(60) - 5);
                break;
            case 1: {
                value = "\"";
                const int fields = pick(14);
                // Up to 13 fields, numbers from -500 to 99,499 or texts of up to 24 characters,
                // long enough to pass the cut at 21 bytes.
                for (int f = 0; f < fields; ++f)
                    value +=
                        (pick(3) ? std::to_string(pick(100000) - 500) : std::string(pick(25), 'w')) + ";";
                value += "\"";
                break;
            }
            case 2: {
                // Two in three have a listed length and so get past a length check; the rest have
                // any length below 2000, odd ones included.
                const size_t n = pick(3) ? hexLengths[pick(5)] : static_cast<size_t>(pick(2000));
                value = "0x";
                for (size_t i = 0; i < n; ++i) value += "0123456789abcdef"[pick(16)];
                break;
            }
            case 3: {
                value = "0b";
                // The right lengths 64 and 2,700 come up often enough for whole curves to be read.
                // One line in four has no second part.
                const size_t first = pick(2) ? 64 : static_cast<size_t>(pick(200));
                for (size_t i = 0; i < first; ++i) value += digits64[pick(64)];
                if (pick(4)) {
                    value += "\n";
                    const size_t second = pick(2) ? 2700 : static_cast<size_t>(pick(3000));
                    for (size_t i = 0; i < second; ++i) value += digits64[pick(64)];
                }
                break;
            }
            default:
                // Starts like the 0x and 0b forms but has a letter that neither uses.
                value = "0n!!";
                break;
        }
        const std::string line = CalLine("PS"[pick(2)], command, index, value);
        // The result is ignored, since refusing a random line is as good as accepting it.
        Process(D1(), line);
    }
    SUCCEED();
}

}  // namespace
}  // namespace zem::test
