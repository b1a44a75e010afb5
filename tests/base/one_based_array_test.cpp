/*
 * Checks the one-based containers: a contiguous array, a block array whose elements keep their
 * addresses, and a string list with a cursor. Positions run from 1 to the count. Reads outside
 * that range return a default element and writes outside it are ignored, so callers need no range
 * check of their own. The tests also fix when storage grows and what remains after removal.
 */
#include "zem/base/one_based_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zem {
namespace {

struct Record {
    int id;
    char name[12];
    double value;
};

template <typename T>
std::vector<int> Contents(const COneBasedArray<T>& a) {
    std::vector<int> out;
    for (int i = 1; i <= a.GetCount(); ++i) out.push_back(a.GetAt(i));
    return out;
}

TEST(OneBasedArray, OutOfRangeReadsGiveTheSharedZeroedDefault) {
    COneBasedArray<Record> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetAt(1).id, 0);
    EXPECT_EQ(a.GetAt(1).value, 0.0);
    EXPECT_EQ(a.GetAt(1).name[0], '\0');
    a.Add(Record{7, "x", 1.5});
    // Comparing addresses shows that out-of-range reads on either side return the same object.
    EXPECT_EQ(&a.GetAt(0), &a.GetAt(-3));
    EXPECT_EQ(&a.GetAt(0), &a.GetAt(2));
    EXPECT_EQ(a.GetAt(1).id, 7);
    // The default is writable; later out-of-range reads see the write.
    a.GetAt(0).id = 99;
    EXPECT_EQ(a.GetAt(5).id, 99);
    EXPECT_EQ(COneBasedArray<Record>::GetCount(nullptr), 0);
    EXPECT_EQ(COneBasedArray<Record>::GetCount(&a), 1);
}

TEST(OneBasedArray, InsertAddRemoveKeepOneBasedPositions) {
    COneBasedArray<int> a;
    EXPECT_EQ(a.Add(10), 1);
    EXPECT_EQ(a.Add(20), 2);
    // InsertAt takes the value first and the position second, while SetAt below takes the position
    // first.
    a.InsertAt(5, 1);
    EXPECT_EQ(Contents(a), (std::vector<int>{5, 10, 20}));
    a.InsertAt(30, 4);  // count+1 appends
    a.InsertAt(1, 0);   // ignored
    a.InsertAt(1, 6);   // count+2 ignored
    // As an unsigned position this is the largest value, and adding 1 to it wraps to 0, so a
    // careless range check would let it through.
    a.InsertAt(1, static_cast<unsigned>(-1));
    EXPECT_EQ(Contents(a), (std::vector<int>{5, 10, 20, 30}));
    a.RemoveAt(0);
    a.RemoveAt(5);
    a.RemoveAt(1);
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 20, 30}));
    a.SetAt(2, 21);
    a.SetAt(0, 99);
    a.SetAt(4, 99);
    a.SetAt(static_cast<unsigned>(-2), 99);
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 21, 30}));
}

TEST(OneBasedArray, CapacityDoublesWhenFull) {
    COneBasedArray<int> a;
    EXPECT_EQ(a.GetCapacity(), 0u);  // an empty array holds no storage
    a.Add(1);
    EXPECT_EQ(a.GetCapacity(), 5u);
    for (int i = 2; i <= 4; ++i) a.Add(i);
    EXPECT_EQ(a.GetCapacity(), 5u);
    // The array doubles as soon as the count reaches the capacity, not when the next element
    // arrives, so one slot stays free: the fifth element takes 5 to 10 and the tenth 10 to 20.
    a.Add(5);
    EXPECT_EQ(a.GetCapacity(), 10u);
    a.InsertAt(0, 0);  // rejected insertion skips the capacity step
    a.InsertAt(0, 9);
    EXPECT_EQ(a.GetCapacity(), 10u);
    for (int i = 6; i <= 10; ++i) a.Add(i);
    EXPECT_EQ(a.GetCapacity(), 20u);
    // Removing elements, even all of them, keeps the storage.
    a.RemoveAt(1);
    EXPECT_EQ(a.GetCapacity(), 20u);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 20u);
}

// A long run of additions keeps every index and answer and never reallocates
// more than a few dozen times.
TEST(OneBasedArray, LongRunOfAdditionsGrowsGeometrically) {
    COneBasedArray<int> a;
    int reallocations = 0;
    size_t capacity = a.GetCapacity();
    for (int i = 1; i <= 200'000; ++i) {
        ASSERT_EQ(a.Add(i * 3), i);
        if (a.GetCapacity() != capacity) ++reallocations;
        capacity = a.GetCapacity();
        ASSERT_GT(capacity, static_cast<size_t>(a.GetCount()));
    }
    // Capacity starts at 5 and doubles 16 times to 327680, which makes 17 changes including the
    // first allocation.
    EXPECT_LT(reallocations, 20);
    EXPECT_EQ(a.GetAt(1), 3);
    EXPECT_EQ(a.GetAt(200'000), 600'000);
    EXPECT_EQ(a.GetAt(200'001), 0);
    EXPECT_EQ(a.GetAt(0), 0);
    CCursorStringList list;
    for (int i = 0; i < 40; ++i) list.Add(std::to_string(i));
    // Forty strings pass the steps at 5, 10, 20 and 40 elements, and the last one leads to 80.
    EXPECT_EQ(list.GetCapacity(), 80u);
    EXPECT_EQ(list.GetAt(40), "39");
}

TEST(OneBasedArray, RemoveAllDoesNotFreePointerTargets) {
    // The target lies on the stack and is stored twice, so an array that freed its pointers would
    // fail here.
    int target = 42;
    COneBasedArray<int*> a;
    a.Add(&target);
    a.Add(&target);
    a.RemoveAll();
    EXPECT_EQ(target, 42);
    EXPECT_EQ(a.GetAt(1), nullptr);
    EXPECT_EQ(a.Add(&target), 1);
}

TEST(OneBasedBlockArray, AppendsKeepEveryElementInPlaceAcrossBlocks) {
    COneBasedBlockArray<Record> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetAt(1).id, 0);
    constexpr int kCount = 5000;  // several blocks
    // Remembers where each element was handed out, so the loop below can show that adding later
    // blocks moved none of them.
    std::vector<const Record*> where;
    for (int i = 1; i <= kCount; ++i) {
        Record& r = a.Append();
        EXPECT_EQ(r.id, 0);
        EXPECT_EQ(r.value, 0.0);
        r.id = i;
        r.value = i * 0.5;
        where.push_back(&r);
    }
    ASSERT_EQ(a.GetCount(), kCount);
    for (int i = 1; i <= kCount; ++i) {
        ASSERT_EQ(&a.GetAt(i), where[static_cast<size_t>(i - 1)]) << i;  // never moved
        ASSERT_EQ(a.GetAt(i).id, i);
        ASSERT_EQ(a.GetAt(i).value, i * 0.5);
    }
    for (int outside : {0, -1, kCount + 1}) EXPECT_EQ(a.GetAt(outside).id, 0) << outside;
    EXPECT_EQ(a.Add(Record{-7, "y", 2.5}), kCount + 1);
    EXPECT_EQ(a.GetAt(kCount + 1).id, -7);

    // A copy holds its own elements; a moved-from array is empty.
    COneBasedBlockArray<Record> copy = a;
    // Changes the source after copying; the copy must keep its old count.
    a.Append().id = 1;
    ASSERT_EQ(copy.GetCount(), kCount + 1);
    EXPECT_EQ(copy.GetAt(3000).id, 3000);
    EXPECT_NE(&copy.GetAt(3000), &a.GetAt(3000));
    COneBasedBlockArray<Record> moved = std::move(copy);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(moved.GetAt(kCount + 1).id, -7);

    // Emptied, it hands out zero-filled elements again in the same places.
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetAt(1).id, 0);
    Record& again = a.Append();
    // The blocks are kept when the array is emptied, so the first element returns at its old
    // address. It held id 1 before and has to be cleared again.
    EXPECT_EQ(&again, where[0]);
    EXPECT_EQ(again.id, 0);
    EXPECT_EQ(again.name[0], '\0');
}

TEST(CursorStringList, CursorWalksFromTheBase) {
    CCursorStringList list;
    // Unlike an empty COneBasedArray, this list has its first five slots from the start.
    EXPECT_EQ(list.GetCapacity(), 5u);
    list.Add("a");
    list.Add("b");
    list.Add("c");
    list.SetBase(1);
    EXPECT_EQ(list.GetPosition(), 0);
    // This call already consumes "a", which is why the next one gives "b".
    ASSERT_NE(list.Next(), nullptr);
    EXPECT_EQ(*list.Next(), "b");
    EXPECT_EQ(list.GetPosition(), 2);
    EXPECT_EQ(*list.Next(), "c");
    EXPECT_EQ(list.Next(), nullptr);  // past the end: cursor stays
    EXPECT_EQ(list.GetPosition(), 3);
    // Next steps forward and then reads, while Prev reads and then steps back. The first Prev
    // after the end therefore repeats "c".
    EXPECT_EQ(*list.Prev(), "c");
    EXPECT_EQ(*list.Prev(), "b");
    EXPECT_EQ(*list.Prev(), "a");
    EXPECT_EQ(*list.Prev(), "a");  // would pass below the base: stays at the base
    list.ResetCursor();
    EXPECT_EQ(list.Prev(), nullptr);
    list.Seek(2);
    EXPECT_EQ(list.GetPosition(), 2);
    // The offset is added to the base, so 1 + 1 reads position 2.
    EXPECT_EQ(list.GetAtFromBase(1), "b");
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    // Emptying the list puts the cursor on the base, 1, not on 0.
    EXPECT_EQ(list.GetPosition(), 1);
}

TEST(CursorStringList, FindAndSetAt) {
    CCursorStringList list;
    list.Add("one");
    list.Add("two");
    list.InsertAt("zero", 1);
    // Replaces "two", which the insertion moved to position 3, so the search for "two" fails
    // below.
    list.SetAt(3, "three");
    list.SetAt(4, "ignored");
    int index = 0;
    EXPECT_TRUE(list.Find("three", &index));
    EXPECT_EQ(index, 3);
    // The index output is optional.
    EXPECT_TRUE(list.Find("zero"));
    EXPECT_FALSE(list.Find("two"));
    EXPECT_FALSE(list.Find(""));
    EXPECT_FALSE(list.Find(nullptr));
    EXPECT_EQ(list.GetAt(9), "");
    list.RemoveAt(1);
    EXPECT_EQ(list.GetAt(1), "one");
}

}  // namespace
}  // namespace zem
