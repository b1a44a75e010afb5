// Height-balanced search trees without parent links or recursion. A descent
// records its path in a 32-bit word (bit d set where the path went from level d
// to the greater child); removal walks back up by reversing the child links
// along that path for the time of the walk.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "zem/base/one_based_array.h"

namespace zem {

enum AvlSearchFlags : int {
    AVL_EQUAL = 1,
    AVL_LESS = 2,
    AVL_GREATER = 4,
};

// Deepest level a node may sit at (the root is level 0).
constexpr int kAvlMaxLevel = 31;

// Node of a text-key tree: one entry of a CAvlParseTree.
template <typename T>
struct CAvlTextNode {
    CAvlTextNode* greater = nullptr;
    CAvlTextNode* less = nullptr;
    int balance = 0;
    int index = 0;
    char* key = nullptr;  // owned heap copy, NUL-terminated
    T value{};
};

// Node of an integer-key tree (the language store's text ids).
template <typename T>
struct CAvlIntNode {
    CAvlIntNode* greater = nullptr;
    CAvlIntNode* less = nullptr;
    int balance = 0;
    int32_t key = 0;
    T value{};
};

// Key order of text nodes: unsigned bytes up to the first difference or the common NUL.
template <typename NodeT>
struct AvlTextKeys {
    using Key = const char*;
    static Key KeyOf(const NodeT* node) { return node->key; }
    static int Compare(Key a, Key b) {
        const int c = std::strcmp(a, b);  // strcmp compares as unsigned char
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
};

template <typename NodeT>
struct AvlIntKeys {
    using Key = int32_t;
    static Key KeyOf(const NodeT* node) { return node->key; }
    static int Compare(Key a, Key b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

// The tree over caller-made nodes. It neither allocates nor frees nodes.
template <typename NodeT, typename Keys>
class CAvlTree {
public:
    using Node = NodeT;
    using Key = typename Keys::Key;

    Node* GetRoot() const { return root_; }
    bool IsEmpty() const { return root_ == nullptr; }

    static int CompareKeys(Key a, Key b) { return Keys::Compare(a, b); }
    static void SetBalance(Node* n, int b) { n->balance = b; }
    static int GetBalance(const Node* n) { return n->balance; }
    static void SetGreater(Node* n, Node* child) { n->greater = child; }
    static void SetLess(Node* n, Node* child) { n->less = child; }
    static void SetPathBit(uint32_t& path, int bit, bool value) {
        if (value)
            path |= (1u << bit);
        else
            path &= ~(1u << bit);
    }
    static bool GetPathBit(uint32_t path, int bit) { return (path >> bit) & 1u; }

    // EQUAL finds the key; LESS the greatest key below it; GREATER the least key above.
    // With EQUAL added, the key itself wins when present. LESS wins over GREATER.
    Node* Search(Key key, int flags) const {
        const int preference = (flags & AVL_LESS) ? 1 : ((flags & AVL_GREATER) ? -1 : 0);
        Node* remembered = nullptr;
        Node* n = root_;
        while (n) {
            int c = CompareKeys(key, Keys::KeyOf(n));
            if (c == 0) {
                if (flags & AVL_EQUAL) return n;
                c = -preference;
            } else if (preference != 0 && (c > 0) == (preference > 0)) {
                remembered = n;
            }
            n = c < 0 ? n->less : n->greater;
        }
        return remembered;
    }

    // Links the node and rebalances. Returns the node, the existing node with an
    // equal key (nothing linked), or null when the tree is at its depth limit.
    Node* Insert(Node* node) {
        node->less = nullptr;
        node->greater = nullptr;
        node->balance = 0;
        if (!root_) {
            root_ = node;
            return node;
        }
        const Key key = Keys::KeyOf(node);
        uint32_t path = 0;
        Node* pivot = nullptr;
        Node* pivotParent = nullptr;
        int pivotLevel = -1;
        Node* parent = nullptr;
        Node* n = root_;
        int level = 0;
        for (;;) {
            const int c = CompareKeys(key, Keys::KeyOf(n));
            if (c == 0) return n;
            if (n->balance != 0) {
                pivot = n;
                pivotParent = parent;
                pivotLevel = level;
            }
            const bool toGreater = c > 0;
            Node* next = toGreater ? n->greater : n->less;
            if (!next) {
                if (level + 1 > kAvlMaxLevel) return nullptr;
                SetPathBit(path, level, toGreater);
                if (toGreater)
                    n->greater = node;
                else
                    n->less = node;
                break;
            }
            SetPathBit(path, level, toGreater);
            parent = n;
            n = next;
            ++level;
        }

        // The pivot takes the new height; a pivot that comes back to 0 needs no rotation.
        Node* start = root_;
        int startLevel = 0;
        if (pivot) {
            const bool bit = GetPathBit(path, pivotLevel);
            const int sum = pivot->balance + (bit ? 1 : -1);
            start = bit ? pivot->greater : pivot->less;
            startLevel = pivotLevel + 1;
            if (sum >= -1 && sum <= 1) {
                pivot->balance = sum;
                pivot = nullptr;
            }
        }
        for (Node* m = start; m != node; ++startLevel) {
            const bool bit = GetPathBit(path, startLevel);
            m->balance = bit ? 1 : -1;
            m = bit ? m->greater : m->less;
        }
        if (pivot) {
            Node* top = Rebalance(pivot);
            if (!pivotParent)
                root_ = top;
            else if (GetPathBit(path, pivotLevel - 1))
                pivotParent->greater = top;
            else
                pivotParent->less = top;
        }
        return node;
    }

    // Unlinks the node with the key and returns it (not freed); null when absent.
    Node* Remove(Key key) {
        uint32_t path = 0;
        Node* x = root_;
        int xLevel = 0;
        while (x) {
            const int c = CompareKeys(key, Keys::KeyOf(x));
            if (c == 0) break;
            SetPathBit(path, xLevel, c > 0);
            x = c > 0 ? x->greater : x->less;
            ++xLevel;
        }
        if (!x) return nullptr;

        // The node at level startLevel is where the upward pass begins; its side
        // recorded at that level is the side whose height may have dropped.
        int startLevel;
        const bool tallerGreater = x->balance >= 0;
        Node* first = tallerGreater ? x->greater : x->less;
        if (!first) {
            // No children: x itself leaves.
            if (xLevel == 0) {
                root_ = nullptr;
                return x;
            }
            Node* parent = NodeAt(path, xLevel - 1);
            SetChild(parent, GetPathBit(path, xLevel - 1), nullptr);
            startLevel = xLevel - 1;
        } else {
            // Replacement: the in-order neighbour of x on its taller side.
            SetPathBit(path, xLevel, tallerGreater);
            Node* rParent = x;
            Node* r = first;
            int rLevel = xLevel + 1;
            for (;;) {
                Node* next = tallerGreater ? r->less : r->greater;
                if (!next) break;
                SetPathBit(path, rLevel, !tallerGreater);
                rParent = r;
                r = next;
                ++rLevel;
            }
            // Unlink r: its only child (on the taller-side direction) takes its place.
            Node* rChild = tallerGreater ? r->greater : r->less;
            SetChild(rParent, GetPathBit(path, rLevel - 1), rChild);
            // r takes x's place.
            r->less = x->less;
            r->greater = x->greater;
            r->balance = x->balance;
            if (xLevel == 0)
                root_ = r;
            else
                SetChild(NodeAt(path, xLevel - 1), GetPathBit(path, xLevel - 1), r);
            startLevel = rLevel - 1;  // rParent, or r itself now at x's level
        }

        // Reverse the links from the root down to the start node.
        Node* above = nullptr;
        Node* cur = root_;
        for (int d = 0; d < startLevel; ++d) {
            const bool bit = GetPathBit(path, d);
            Node* next = bit ? cur->greater : cur->less;
            SetChild(cur, bit, above);
            above = cur;
            cur = next;
        }

        // Walk back up, fixing balances while the height drops and restoring the links.
        bool shrinking = true;
        bool shrunkGreater = GetPathBit(path, startLevel);
        int d = startLevel;
        for (;;) {
            if (shrinking) {
                const int b = cur->balance + (shrunkGreater ? -1 : 1);
                cur->balance = b;
                if (b == 2 || b == -2) {
                    cur = Rebalance(cur);
                    shrinking = cur->balance == 0;
                } else {
                    shrinking = b == 0;
                }
            }
            if (!above) break;
            --d;
            const bool bit = GetPathBit(path, d);
            Node* aboveAbove = bit ? above->greater : above->less;
            SetChild(above, bit, cur);
            cur = above;
            above = aboveAbove;
            shrunkGreater = bit;
        }
        root_ = cur;
        return x;
    }

    // One single or double rotation at a node two levels out of balance; the sign
    // of its balance tells the heavy side. Returns the new subtree root.
    static Node* Rebalance(Node* node) {
        if (node->balance <= 0) {
            Node* h = node->less;
            if (h->balance <= 0) {
                node->less = h->greater;
                h->greater = node;
                if (h->balance == 0) {
                    h->balance = 1;
                    node->balance = -1;
                } else {
                    h->balance = 0;
                    node->balance = 0;
                }
                return h;
            }
            Node* g = h->greater;
            h->greater = g->less;
            node->less = g->greater;
            g->less = h;
            g->greater = node;
            if (g->balance == 0) {
                h->balance = 0;
                node->balance = 0;
            } else if (g->balance < 0) {
                node->balance = 1;
                h->balance = 0;
            } else {
                h->balance = -1;
                node->balance = 0;
            }
            g->balance = 0;
            return g;
        }
        Node* h = node->greater;
        if (h->balance >= 0) {
            node->greater = h->less;
            h->less = node;
            if (h->balance == 0) {
                h->balance = -1;
                node->balance = 1;
            } else {
                h->balance = 0;
                node->balance = 0;
            }
            return h;
        }
        Node* g = h->less;
        h->less = g->greater;
        node->greater = g->less;
        g->greater = h;
        g->less = node;
        if (g->balance == 0) {
            h->balance = 0;
            node->balance = 0;
        } else if (g->balance < 0) {
            h->balance = 1;
            node->balance = 0;
        } else {
            node->balance = -1;
            h->balance = 0;
        }
        g->balance = 0;
        return g;
    }

private:
    static void SetChild(Node* n, bool greater, Node* child) {
        if (greater)
            n->greater = child;
        else
            n->less = child;
    }
    // Node at the given level along the recorded path.
    Node* NodeAt(uint32_t path, int level) const {
        Node* n = root_;
        for (int d = 0; d < level; ++d) n = GetPathBit(path, d) ? n->greater : n->less;
        return n;
    }

    Node* root_ = nullptr;
};

// Walks a tree in ascending key order. Only the current node's links are read,
// so a caller may free a node right after moving past it.
template <typename Tree>
class CAvlTreeIterator {
public:
    using Node = typename Tree::Node;

    void First(const Tree* tree) {
        tree_ = tree;
        path_ = 0;
        depth_ = -1;
        Node* n = tree ? tree->GetRoot() : nullptr;
        if (!n) return;
        depth_ = 0;
        while (n->less) {
            n = n->less;
            ++depth_;
            nodes_[depth_ - 1] = n;
        }
    }

    void Next() {
        if (depth_ < 0) return;
        Node* cur = GetNode();
        if (cur->greater) {
            Tree::SetPathBit(path_, depth_, true);
            Node* n = cur->greater;
            ++depth_;
            nodes_[depth_ - 1] = n;
            while (n->less) {
                Tree::SetPathBit(path_, depth_, false);
                n = n->less;
                ++depth_;
                nodes_[depth_ - 1] = n;
            }
            return;
        }
        for (;;) {
            if (depth_ == 0) {
                depth_ = -1;
                return;
            }
            --depth_;
            if (!Tree::GetPathBit(path_, depth_)) return;
        }
    }

    Node* GetNode() const {
        if (depth_ < 0 || !tree_) return nullptr;
        return depth_ == 0 ? tree_->GetRoot() : nodes_[depth_ - 1];
    }
    int GetDepth() const { return depth_; }

private:
    const Tree* tree_ = nullptr;
    uint32_t path_ = 0;
    int depth_ = -1;
    Node* nodes_[kAvlMaxLevel] = {};
};

// Map from a text key to a pointer value, with a stable 1-based index per entry.
// Owns its nodes, the key copies, and (in RemoveAll and the destructor) the values.
template <typename T>
class CAvlParseTree {
    static_assert(std::is_pointer_v<T>, "CAvlParseTree holds pointer values");

public:
    using Node = CAvlTextNode<T>;
    using Tree = CAvlTree<Node, AvlTextKeys<Node>>;
    using Iterator = CAvlTreeIterator<Tree>;

    CAvlParseTree() : tree_(std::make_unique<Tree>()) {}
    virtual ~CAvlParseTree() { RemoveAll(); }
    CAvlParseTree(const CAvlParseTree&) = delete;
    CAvlParseTree& operator=(const CAvlParseTree&) = delete;

    // Adds (returns the new index), fills a present key that holds no value (its
    // index), refuses to overwrite a value (-1), or with a null value removes the
    // entry (its former index; count+1 for an absent key). 0 for a null key.
    int SetAt(const char* key, T value) {
        if (!key) return 0;
        Node* node = tree_->Search(key, AVL_EQUAL);
        if (!node) {
            if (!value) return indexArray.GetCount() + 1;
            node = new Node;
            const size_t len = std::strlen(key);
            node->key = new char[len + 1];
            std::memcpy(node->key, key, len + 1);
            if (tree_->Insert(node) != node) {
                FreeNode(node);
                return 0;
            }
            node->index = indexArray.Add(value);
            node->value = value;
            return node->index;
        }
        if (node->value && value) return -1;
        if (value) {
            node->value = value;
            indexArray.SetAt(static_cast<unsigned>(node->index), value);
            return node->index;
        }
        const int removed = node->index;
        for (iterator_.First(tree_.get()); Node* n = iterator_.GetNode(); iterator_.Next()) {
            if (n->index > removed) --n->index;
        }
        indexArray.RemoveAt(static_cast<unsigned>(removed));
        tree_->Remove(key);
        FreeNode(node);
        return removed;
    }

    T Lookup(const char* key) const {
        if (!key || !tree_) return nullptr;
        Node* node = tree_->Search(key, AVL_EQUAL);
        return node ? node->value : nullptr;
    }

    int GetIndex(const char* key) const {
        if (!key || !tree_) return 0;
        Node* node = tree_->Search(key, AVL_EQUAL);
        return node ? node->index : 0;
    }

    int GetCount() const { return indexArray.GetCount(); }

    // Deletes every entry with its value and starts over with an empty tree.
    void RemoveAll() {
        if (tree_) {
            iterator_.First(tree_.get());
            while (Node* n = iterator_.GetNode()) {
                iterator_.Next();
                delete n->value;
                FreeNode(n);
            }
        }
        tree_ = std::make_unique<Tree>();
        iterator_ = Iterator();
        indexArray.RemoveAll();
    }

    const Tree& GetTree() const { return *tree_; }

    // Element i is the value of the entry whose index is i.
    COneBasedArray<T> indexArray;

private:
    static void FreeNode(Node* node) {
        delete[] node->key;
        delete node;
    }

    std::unique_ptr<Tree> tree_;
    Iterator iterator_;
};

// Map from an integer id to a value over the same tree (the language store's
// text entries). Owns its nodes, not what pointer values point to.
template <typename T>
class CHeapTree {
public:
    using Node = CAvlIntNode<T>;
    using Tree = CAvlTree<Node, AvlIntKeys<Node>>;
    using Iterator = CAvlTreeIterator<Tree>;

    CHeapTree() = default;
    ~CHeapTree() { RemoveAll(); }
    CHeapTree(const CHeapTree&) = delete;
    CHeapTree& operator=(const CHeapTree&) = delete;

    // False when the id is already present (its value is kept).
    bool Add(int32_t id, const T& value) {
        Node* node = new Node;
        node->key = id;
        node->value = value;
        if (tree_.Insert(node) != node) {
            delete node;
            return false;
        }
        ++count_;
        return true;
    }
    // The value of the id, or null when absent.
    T* Lookup(int32_t id) {
        Node* node = tree_.Search(id, AVL_EQUAL);
        return node ? &node->value : nullptr;
    }
    const T* Lookup(int32_t id) const {
        Node* node = tree_.Search(id, AVL_EQUAL);
        return node ? &node->value : nullptr;
    }
    bool Remove(int32_t id) {
        Node* node = tree_.Remove(id);
        if (!node) return false;
        delete node;
        --count_;
        return true;
    }
    // Calls fn(id, value&) for every entry in ascending id order.
    template <typename Fn>
    void ForEach(Fn&& fn) {
        Iterator it;
        for (it.First(&tree_); Node* n = it.GetNode(); it.Next()) fn(n->key, n->value);
    }
    void RemoveAll() {
        Iterator it;
        it.First(&tree_);
        while (Node* n = it.GetNode()) {
            it.Next();
            delete n;
        }
        tree_ = Tree();
        count_ = 0;
    }
    int GetCount() const { return count_; }
    const Tree& GetTree() const { return tree_; }

private:
    Tree tree_;
    int count_ = 0;
};

}  // namespace zem
