/*
 * Tests a balanced search tree that links nodes supplied by the caller, and containers that map
 * text keys or ids to values. After changes to the bare tree, CheckedHeight recomputes the heights
 * from the root and compares them with the stored balances. The random tests apply the same
 * operation to the tree and to a standard container and compare the two after the step, so a fault
 * shows close to its cause. Ownership differs by level: the test frees the bare tree's nodes,
 * while the text-keyed container deletes the values it still holds when it is cleared or
 * destroyed.
 */
#include "zem/base/avl_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zem {
namespace {

using TextNode = CAvlTextNode<int*>;
using TextTree = CAvlTree<TextNode, AvlTextKeys<TextNode>>;
using IntNode = CAvlIntNode<int>;
using IntTree = CAvlTree<IntNode, AvlIntKeys<IntNode>>;

// Height of a subtree; fails the test when a stored balance is wrong or out of range.
template <typename Node>
int CheckedHeight(const Node* n) {
    // An empty subtree counts 0 and a leaf 1, so three nodes in balance give a height of 2.
    if (!n) return 0;
    const int less = CheckedHeight(n->less);
    const int greater = CheckedHeight(n->greater);
    // The balance is the greater side's height minus the less side's: a node with just one greater
    // leaf has 1, with just one less leaf -1. EXPECT is used because gtest's ASSERT macros need a
    // function that returns void.
    EXPECT_EQ(n->balance, greater - less);
    EXPECT_LE(std::abs(greater - less), 1);
    return 1 + std::max(less, greater);
}

// Owns text nodes for tests of the bare tree.
class TextNodes {
public:
    // Frees the nodes made here, including those a tree refused as duplicates or has already
    // removed. Declare this object before the tree, so that the nodes outlive it.
    ~TextNodes() {
        for (auto* n : nodes_) {
            delete[] n->key;
            delete n;
        }
    }
    TextNode* Make(const char* key) {
        auto* n = new TextNode;
        // Each node gets its own copy of the key, with one byte more for the terminator, which the
        // destructor releases with delete[].
        n->key = new char[std::strlen(key) + 1];
        std::strcpy(n->key, key);
        nodes_.push_back(n);
        return n;
    }

private:
    std::vector<TextNode*> nodes_;
};

// Inserts in the order given, which decides the shape the tree ends up with. The nodes stay owned
// by the first argument, not by the returned tree.
TextTree Build(TextNodes& nodes, std::initializer_list<const char*> keys) {
    TextTree tree;
    for (const char* k : keys) tree.Insert(nodes.Make(k));
    return tree;
}

// Gives a missing node a text too, so a table of expected keys can also expect no result.
std::string KeyOf(const TextNode* n) { return n ? n->key : "(null)"; }

TEST(AvlTree, InsertRotatesToKeepBalance) {
    // Balanced order, a single rotation, and a double rotation all end with root 'b'.
    for (auto keys : {std::initializer_list<const char*>{"b", "a", "c"},
                      {"a", "b", "c"},
                      {"c", "a", "b"},
                      {"a", "c", "b"},
                      {"c", "b", "a"}}) {
        TextNodes nodes;
        // With a, b, c the third insert gives a the balance 2, and one rotation lifts b. With a,
        // c, b the new node hangs on the less side of c and has to be lifted past c and then past
        // a.
        TextTree tree = Build(nodes, keys);
        ASSERT_NE(tree.GetRoot(), nullptr);
        EXPECT_STREQ(tree.GetRoot()->key, "b");
        EXPECT_STREQ(tree.GetRoot()->less->key, "a");
        EXPECT_STREQ(tree.GetRoot()->greater->key, "c");
        EXPECT_EQ(CheckedHeight(tree.GetRoot()), 2);
    }
}

TEST(AvlTree, InsertOfAnEqualKeyReturnsTheExistingNode) {
    TextNodes nodes;
    TextTree tree = Build(nodes, {"a", "b"});
    TextNode* again = nodes.Make("a");
    TextNode* found = tree.Insert(again);
    // The refused node is not linked into the tree; its owner still has to free it, which
    // TextNodes does here.
    EXPECT_NE(found, again);
    EXPECT_STREQ(found->key, "a");
}

// The flags say which results are acceptable: the nearest smaller key, the key itself, the nearest
// greater key. An exact match wins when AVL_EQUAL is set. With both neighbours allowed the smaller
// one is returned, so b gives a, and with no flag nothing is found.
TEST(AvlTree, SearchFlags) {
    TextNodes nodes;
    TextTree tree = Build(nodes, {"a", "b", "c"});
    struct Case {
        const char* key;
        int flags;
        const char* expected;
    } cases[] = {
        {"bb", AVL_LESS, "b"},
        {"bb", AVL_GREATER, "c"},
        {"bb", AVL_EQUAL, "(null)"},
        {"b", AVL_LESS, "a"},
        {"b", AVL_EQUAL | AVL_LESS, "b"},
        {"b", AVL_GREATER, "c"},
        {"b", AVL_EQUAL | AVL_GREATER, "b"},
        {"b", 0, "(null)"},
        {"a", AVL_LESS, "(null)"},
        {"c", AVL_GREATER, "(null)"},
        {"b", AVL_LESS | AVL_GREATER, "a"},
        {"", AVL_GREATER, "a"},
        {"a", AVL_EQUAL, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyOf(tree.Search(c.key, c.flags)), c.expected) << c.key << " " << c.flags;
}

// Case counts, since B is 0x42 and a is 0x61, and a longer key sorts after its own prefix.
// Compared as signed chars, the byte 0xC3 would be negative and sort before z.
TEST(AvlTree, KeysCompareAsUnsignedBytes) {
    EXPECT_EQ(TextTree::CompareKeys("B", "a"), -1);
    EXPECT_EQ(TextTree::CompareKeys("ab", "a"), 1);
    EXPECT_EQ(TextTree::CompareKeys("a", "a"), 0);
    EXPECT_EQ(TextTree::CompareKeys("\xC3\xA4", "z"), 1);  // bytes from 0x80 sort after ASCII
}

TEST(AvlTree, RemovingAnInnerNodeTakesTheNeighbourOnItsTallerSide) {
    struct Case {
        std::initializer_list<const char*> keys;
        const char* newRoot;
    } cases[] = {
        {{"d", "b", "e", "a", "c"}, "c"},  // leans less: predecessor
        {{"c", "a", "d", "b"}, "b"},       // leans less, predecessor deeper down
        {{"b", "a", "c"}, "c"},            // balanced: successor
        {{"b", "a", "d", "c", "e"}, "c"},  // leans greater: successor
    };
    // In the first case d has b with two children on its less side and just e on the other, so c,
    // the largest key below d, takes its place. The last case mirrors this with c as the smallest
    // key above b.
    for (const auto& c : cases) {
        TextNodes nodes;
        TextTree tree = Build(nodes, c.keys);
        // The key is copied because the root is a different node after the removal.
        const std::string rootKey = tree.GetRoot()->key;
        TextNode* removed = tree.Remove(rootKey.c_str());
        ASSERT_NE(removed, nullptr);
        // The returned node must be the one that carried the key, because callers free what they
        // get back. Returning the neighbour instead would have them free a node that is still
        // linked.
        EXPECT_EQ(rootKey, removed->key);
        EXPECT_STREQ(tree.GetRoot()->key, c.newRoot);
        CheckedHeight(tree.GetRoot());
        EXPECT_EQ(tree.Search(rootKey.c_str(), AVL_EQUAL), nullptr);
    }
}

TEST(AvlTree, RemoveOfAbsentAndOnlyNode) {
    TextNodes nodes;
    TextTree tree = Build(nodes, {"only"});
    EXPECT_EQ(tree.Remove("other"), nullptr);
    EXPECT_NE(tree.Remove("only"), nullptr);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.Remove("only"), nullptr);
    CAvlTreeIterator<TextTree> it;
    // Starting on an empty tree is allowed: the iterator then has no node and its depth is -1.
    it.First(&tree);
    EXPECT_EQ(it.GetNode(), nullptr);
    EXPECT_EQ(it.GetDepth(), -1);
}

// Random inserts and removals on integer nodes against std::set, checking order,
// balance and the nearest-key searches after every step.
TEST(AvlTree, RandomizedAgainstStdMap) {
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 rng(20240607);
    IntTree tree;
    std::map<int, IntNode*> model;
    // With 401 possible keys and 4000 steps, inserts of present keys and removals of absent ones
    // come up often.
    std::uniform_int_distribution<int> keyDist(0, 400);
    for (int step = 0; step < 4000; ++step) {
        const int key = keyDist(rng);
        // About two steps in three insert, so the tree fills up while removals keep happening.
        if (rng() % 3 != 0) {
            auto* node = new IntNode;
            node->key = key;
            IntNode* got = tree.Insert(node);
            if (model.count(key)) {
                EXPECT_EQ(got, model[key]);
                // The tree kept its earlier node, so the new one still belongs to the test.
                delete node;
            } else {
                EXPECT_EQ(got, node);
                model[key] = node;
            }
        } else {
            IntNode* got = tree.Remove(key);
            auto it = model.find(key);
            if (it == model.end()) {
                EXPECT_EQ(got, nullptr);
            } else {
                EXPECT_EQ(got, it->second);
                delete got;
                model.erase(it);
            }
        }
        CheckedHeight(tree.GetRoot());
        CAvlTreeIterator<IntTree> walk;
        walk.First(&tree);
        for (auto& [k, n] : model) {
            ASSERT_EQ(walk.GetNode(), n) << "step " << step;
            walk.Next();
        }
        // The loop proved that the map's nodes come in order; this proves that the tree holds no
        // further ones.
        ASSERT_EQ(walk.GetNode(), nullptr);
        const int probe = keyDist(rng);
        // lower_bound gives the first key not below the probe, so the entry before it is the
        // nearest smaller one; upper_bound gives the nearest greater one. With keys 3 and 7 and
        // probe 7, below is 3 and above is null.
        auto lower = model.lower_bound(probe);
        IntNode* below = lower == model.begin() ? nullptr : std::prev(lower)->second;
        auto upper = model.upper_bound(probe);
        IntNode* above = upper == model.end() ? nullptr : upper->second;
        EXPECT_EQ(tree.Search(probe, AVL_LESS), below);
        EXPECT_EQ(tree.Search(probe, AVL_GREATER), above);
        EXPECT_EQ(tree.Search(probe, AVL_EQUAL), model.count(probe) ? model[probe] : nullptr);
        // EXPECT failures do not stop the loop, and after the first one the later steps would just
        // repeat it.
        if (testing::Test::HasFailure()) break;
    }
    // Remove hands back the unlinked node, so deleting its result empties the tree and frees the
    // nodes together.
    for (auto& [k, n] : model) delete tree.Remove(k);
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(AvlTree, AscendingInsertStaysLogarithmic) {
    IntTree tree;
    // The vector has its full size from the start and must not grow, because the tree links to the
    // elements by address.
    std::vector<IntNode> nodes(1 << 14);
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].key = static_cast<int32_t>(i);
        ASSERT_EQ(tree.Insert(&nodes[i]), &nodes[i]);
    }
    // 14 full levels hold 16383 nodes, one fewer than the 16384 inserted, so 15 is the lowest
    // height possible. Without rotations, ascending keys would form a chain of 16384.
    EXPECT_EQ(CheckedHeight(tree.GetRoot()), 15);
    for (size_t i = 0; i < nodes.size(); i += 2) ASSERT_EQ(tree.Remove(static_cast<int32_t>(i)), &nodes[i]);
    EXPECT_LE(CheckedHeight(tree.GetRoot()), 15);
}

// A value that can report its own deletion: the destructor raises the counter it was given, or
// does nothing when that is null.
class Value {
public:
    explicit Value(int v, int* deleted = nullptr) : v_(v), deleted_(deleted) {}
    ~Value() {
        if (deleted_) ++*deleted_;
    }
    int v_;
    int* deleted_;
};

TEST(AvlParseTree, SetAtAddsRefusesOverwriteAndRemovesWithRenumbering) {
    CAvlParseTree<Value*> tree;
    Value* p = new Value(1);
    Value* q = new Value(2);
    // This value may live on the stack because the tree refuses it. Once accepted, it would be
    // deleted by the tree's destructor.
    Value r(3);
    EXPECT_EQ(tree.SetAt("x", p), 1);
    EXPECT_EQ(tree.SetAt("y", q), 2);
    EXPECT_EQ(tree.SetAt("x", &r), -1);
    EXPECT_EQ(tree.Lookup("x"), p);
    EXPECT_EQ(tree.SetAt("absent", nullptr), 3);  // absent key: count+1, nothing changes
    EXPECT_EQ(tree.GetCount(), 2);
    // A null value means removal, and the result is the index the entry had. The entries behind it
    // move down, so y goes from 2 to 1 in both the lookup and the index array.
    EXPECT_EQ(tree.SetAt("x", nullptr), 1);
    EXPECT_EQ(tree.Lookup("x"), nullptr);
    EXPECT_EQ(tree.GetIndex("y"), 1);
    EXPECT_EQ(tree.indexArray.GetAt(1), q);
    EXPECT_EQ(tree.GetCount(), 1);
    delete p;  // removing one entry leaves its value to the caller
    EXPECT_EQ(tree.Lookup(nullptr), nullptr);
    EXPECT_EQ(tree.GetIndex(nullptr), 0);
    // Indexes start at 1, which leaves 0 free to mean that the key is not there.
    EXPECT_EQ(tree.GetIndex("nope"), 0);
    EXPECT_EQ(tree.SetAt(nullptr, q), 0);
}

TEST(AvlParseTree, RemoveAllDeletesValuesAndStaysUsable) {
    int deleted = 0;
    CAvlParseTree<Value*> tree;
    // Clearing a tree that never held anything must work as well.
    tree.RemoveAll();
    EXPECT_EQ(tree.GetCount(), 0);
    for (const char* k : {"m", "c", "x", "a", "e"}) tree.SetAt(k, new Value(1, &deleted));
    tree.RemoveAll();
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.Lookup("m"), nullptr);
    // After clearing, numbering starts at 1 again.
    EXPECT_EQ(tree.SetAt("m", new Value(2, &deleted)), 1);
    {
        CAvlParseTree<Value*> other;
        other.SetAt("k", new Value(3, &deleted));
    }
    // Five deletions come from RemoveAll and one from the inner tree. The value stored again under
    // m is still alive; it is counted when the tree is destroyed, so the counter is declared
    // before the tree.
    EXPECT_EQ(deleted, 6);  // the destructor deletes values too
}

// Random adds and removals against std::map plus an insertion-order list that
// models the 1-based indexes; order, balance and indexes checked after every step.
TEST(AvlParseTree, RandomizedAgainstStdMap) {
    std::mt19937 rng(77);
    CAvlParseTree<Value*> tree;
    std::map<std::string, Value*> model;
    std::vector<std::string> order;  // order[i] has index i+1
    std::vector<std::string> pool;
    // The numbers may repeat, so the pool can hold equal keys; that is harmless, as the model goes
    // by key and not by position in the pool.
    for (int i = 0; i < 150; ++i) pool.push_back("f" + std::to_string(rng() % 1000) + (i % 3 ? "A" : "b"));
    for (int step = 0; step < 1500; ++step) {
        const std::string& key = pool[rng() % pool.size()];
        auto it = model.find(key);
        if (rng() % 5 < 3) {
            Value* v = new Value(step);
            const int got = tree.SetAt(key.c_str(), v);
            if (it != model.end()) {
                EXPECT_EQ(got, -1);
                delete v;
            } else {
                model[key] = v;
                order.push_back(key);
                // A new entry goes to the end, so its index equals the count after the insert.
                EXPECT_EQ(got, static_cast<int>(order.size()));
            }
        } else {
            const int got = tree.SetAt(key.c_str(), nullptr);
            if (it == model.end()) {
                EXPECT_EQ(got, static_cast<int>(order.size()) + 1);
            } else {
                auto pos = std::find(order.begin(), order.end(), key);
                // Erasing from the list models the renumbering: with p, q, r, removing q returns
                // 2, and r then has index 2.
                EXPECT_EQ(got, static_cast<int>(pos - order.begin()) + 1);
                order.erase(pos);
                // The tree has let go of the value without deleting it, so the test does. Values
                // left at the end are deleted by the tree's destructor.
                delete it->second;
                model.erase(it);
            }
        }
        // Order and balance.
        CheckedHeight(tree.GetTree().GetRoot());
        CAvlTreeIterator<CAvlParseTree<Value*>::Tree> walk;
        walk.First(&tree.GetTree());
        for (auto& [k, v] : model) {
            ASSERT_NE(walk.GetNode(), nullptr);
            ASSERT_EQ(k, walk.GetNode()->key);
            ASSERT_EQ(v, walk.GetNode()->value);
            walk.Next();
        }
        ASSERT_EQ(walk.GetNode(), nullptr);
        // Indexes.
        ASSERT_EQ(tree.GetCount(), static_cast<int>(order.size()));
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(tree.GetIndex(order[i].c_str()), static_cast<int>(i) + 1) << "step " << step;
            // Both directions are checked, key to index and index to value, because a removal has
            // to update them together.
            ASSERT_EQ(tree.indexArray.GetAt(static_cast<int>(i) + 1), model[order[i]]);
        }
    }
}

TEST(HeapTree, MapsIdsToValues) {
    CHeapTree<std::string> tree;
    EXPECT_TRUE(tree.Add(10110, "Nexoconnect"));
    EXPECT_TRUE(tree.Add(5, "five"));
    // An id already present is refused and its value stays, as the lookup below confirms.
    EXPECT_FALSE(tree.Add(5, "again"));
    ASSERT_NE(tree.Lookup(5), nullptr);
    EXPECT_EQ(*tree.Lookup(5), "five");
    EXPECT_EQ(tree.Lookup(6), nullptr);
    std::vector<int> ids;
    tree.ForEach([&](int32_t id, std::string&) { ids.push_back(id); });
    // The visit goes by ascending id, although 10110 was added first.
    EXPECT_EQ(ids, (std::vector<int>{5, 10110}));
    EXPECT_TRUE(tree.Remove(5));
    EXPECT_FALSE(tree.Remove(5));
    EXPECT_EQ(tree.GetCount(), 1);
    tree.RemoveAll();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_TRUE(tree.Add(5, "back"));
}

}  // namespace
}  // namespace zem
