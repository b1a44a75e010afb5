// A session longer than the curve rows kept in memory: rows drawn one after
// the other stay within the bound and read right when asked for again; a
// crimp not written yet and a changed or marked row stay through it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/model/session_fixture.h"
#include "zem/model/curve_store.h"

namespace zem::test {
namespace {

// The bound the curve lists are given in this run (the product's, or the
// small one of a build that asks for it).
int Bound() { return CCurvesTable::CachedCurveRows(); }
int Curves() { return Bound() + 700; }
constexpr int kSamples = 150;

int PeakOf(int k) { return 1000 + 7 * k; }

// 150 force samples of curve k, each telling its curve and place.
std::vector<uint8_t> SamplesOf(int k) {
    std::vector<uint8_t> bytes(4 * kSamples);
    for (int j = 0; j < kSamples; ++j) {
        const uint32_t v = static_cast<uint32_t>(k) * 1000u + static_cast<uint32_t>(j);
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<size_t>(4 * j + b)] = static_cast<uint8_t>(v >> (8 * b));
    }
    return bytes;
}

void Fill(int k, CDataRecord* r) {
    r->SetIntValue("MaxForce", PeakOf(k), false);
    const std::vector<uint8_t> samples = SamplesOf(k);
    r->SetBlob("ForceValues", samples.data(), static_cast<uint32_t>(samples.size()), false);
}

// The row holds curve k's values, blob included.
::testing::AssertionResult HoldsCurve(CDataObject* row, int k) {
    if (!row) return ::testing::AssertionFailure() << "no row " << k;
    const int peak = RecordInt(row->GetRecord(), "MaxForce");
    if (peak != PeakOf(k)) return ::testing::AssertionFailure() << "row " << k << " peak " << peak;
    const DBBlob* blob = row->GetRecord()->GetBlob("ForceValues");
    const std::vector<uint8_t> want = SamplesOf(k);
    if (!blob || blob->count != want.size() || !std::equal(want.begin(), want.end(), blob->bytes))
        return ::testing::AssertionFailure() << "row " << k << " samples";
    return ::testing::AssertionSuccess();
}

class CurveCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(db_.Session(), nullptr);
        db_.Db()->BeginTransaction();  // one sync for all the inserts
        db_.AddCurves(Curves(), Fill);
        db_.Db()->CommitTransaction();
        // As a later run opens the project: the curve rows are not read yet.
        ASSERT_TRUE(db_.Reopen());
        curves_ = db_.Curves();
        ASSERT_NE(curves_, nullptr);
        ASSERT_EQ(curves_->GetCount(), Curves());
        ASSERT_EQ(curves_->GetCreatedCount(), 0);
    }

    SessionFixture db_;
    DBChildren* curves_ = nullptr;
};

TEST_F(CurveCacheTest, DrawingEveryCurveInTurnKeepsTheBoundAndReadsEachRight) {
    int most = 0;
    // Forward, backward, then from both ends at once: rows let go are read again.
    std::vector<int> order;
    for (int k = 1; k <= Curves(); ++k) order.push_back(k);
    for (int k = Curves(); k >= 1; --k) order.push_back(k);
    for (int k = 1; k <= Curves() / 2; ++k) order.insert(order.end(), {k, Curves() + 1 - k});
    for (int k : order) {
        ASSERT_TRUE(HoldsCurve(curves_->GetItem(k), k));
        ASSERT_EQ(curves_->GetItem(k)->GetIndexInParent(), k);
        most = std::max(most, curves_->GetCreatedCount());
    }
    EXPECT_EQ(most, Bound());

    // The row asked for longest ago goes first: one asked for again stays.
    ASSERT_TRUE(db_.Reopen());
    curves_ = db_.Curves();
    CDataObject* first = curves_->GetItem(1);
    for (int k = 2; k <= Bound(); ++k) curves_->GetItem(k);
    EXPECT_EQ(curves_->GetItem(1), first);
    const int more = std::min(10, Bound() - 1);
    for (int k = Bound() + 1; k <= Bound() + more; ++k) curves_->GetItem(k);
    EXPECT_TRUE(curves_->IsItemCreated(1));
    EXPECT_TRUE(HoldsCurve(first, 1));
    for (int k = 2; k <= more + 1; ++k) EXPECT_FALSE(curves_->IsItemCreated(k)) << k;
    EXPECT_TRUE(curves_->IsItemCreated(more + 2));

    // The session read again with its lists, as a compare session is: the
    // curves' keys, the rows made stay as they are.
    ASSERT_TRUE(db_.Session()->Load(true, 0, true, false));
    EXPECT_EQ(curves_->GetCount(), Curves());
    EXPECT_EQ(curves_->GetCreatedCount(), Bound());
    EXPECT_EQ(curves_->GetItem(1), first);
    ASSERT_TRUE(db_.Reopen());
    ASSERT_TRUE(db_.Session()->Load(true, 0, true, false));
    curves_ = db_.Curves();
    EXPECT_EQ(curves_->GetCount(), Curves());
    EXPECT_EQ(curves_->GetCreatedCount(), 0);

    // A load of every row keeps the newest of them.
    ASSERT_TRUE(curves_->Load(true, 0, false, false));
    EXPECT_EQ(curves_->GetCreatedCount(), Bound());
    EXPECT_TRUE(curves_->IsItemCreated(Curves()));
    EXPECT_TRUE(HoldsCurve(curves_->GetItem(Curves()), Curves()));
}

TEST_F(CurveCacheTest, UnwrittenCrimpsChangesAndMarksStayUntilWrittenAndAreSaved) {
    // A crimp measured into the session, a stored curve changed, another marked for deletion:
    // they stay beside the row asked for last, however small the bound.
    constexpr int kPinned = 4;
    CDataObject* crimp = curves_->AddTempChild();
    ASSERT_NE(crimp, nullptr);
    Fill(Curves() + 1, crimp->GetRecord());
    CDataObject* changed = curves_->GetItem(5);
    changed->GetRecord()->SetIntValue("MaxForce", 555, false);
    curves_->GetItem(7)->SetDeletionMark(true);

    for (int pass = 0; pass < 2; ++pass)
        for (int k = 1; k <= Curves(); ++k) ASSERT_NE(curves_->GetItem(k), nullptr);
    EXPECT_EQ(curves_->GetCreatedCount(), std::max(Bound(), kPinned));
    EXPECT_EQ(curves_->GetItem(Curves() + 1), crimp);
    EXPECT_TRUE(HoldsCurve(crimp, Curves() + 1));
    EXPECT_EQ(curves_->GetItem(5), changed);
    EXPECT_EQ(RecordInt(changed->GetRecord(), "MaxForce"), 555);
    EXPECT_TRUE(curves_->GetItem(7)->GetDeletionMark());

    // The checkpoint writes them and commits; from then on they may go like any stored curve.
    db_.Db()->BeginTransaction();
    ASSERT_TRUE(CCurveStore::Write(db_.Session()));
    db_.Db()->CommitTransaction();
    // Positions after the deleted row moved: each row still knows its own.
    for (int k = 1; k <= Curves() - 1; ++k) ASSERT_EQ(curves_->GetItem(k)->GetIndexInParent(), k);
    EXPECT_EQ(curves_->GetCreatedCount(), Bound());
    EXPECT_FALSE(curves_->IsItemCreated(5));

    ASSERT_TRUE(db_.Reopen());
    curves_ = db_.Curves();
    ASSERT_EQ(curves_->GetCount(), Curves());  // one more, one deleted
    EXPECT_EQ(RecordInt(curves_->GetItem(5)->GetRecord(), "MaxForce"), 555);
    EXPECT_TRUE(HoldsCurve(curves_->GetItem(6), 6));
    EXPECT_TRUE(HoldsCurve(curves_->GetItem(7), 8));
    EXPECT_TRUE(HoldsCurve(curves_->GetItem(Curves()), Curves() + 1));
}

}  // namespace
}  // namespace zem::test
