// Growable arrays indexed from 1. Position 0 means "none"; reads outside
// 1..count give a zero-filled default element, writes outside do nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zem {

// Capacity after a full array of the given capacity: doubled, at least 5 more.
inline size_t NextCapacity(size_t capacity) { return capacity < 5 ? capacity + 5 : capacity * 2; }

template <typename T>
class COneBasedArray {
public:
    // An empty array holds no storage: the first insertion reserves the first step.
    COneBasedArray() : default_{} {}

    int GetCount() const { return static_cast<int>(storage_.size()); }
    // A missing array counts as empty.
    static int GetCount(const COneBasedArray* array) { return array ? array->GetCount() : 0; }

    T& GetAt(int i) { return InRange(i) ? storage_[static_cast<size_t>(i - 1)] : default_; }
    const T& GetAt(int i) const { return InRange(i) ? storage_[static_cast<size_t>(i - 1)] : default_; }

    void SetAt(unsigned i, const T& value) {
        if (i >= 1 && i <= storage_.size()) storage_[i - 1] = value;
    }

    int Add(const T& value) {
        InsertAt(value, static_cast<unsigned>(storage_.size() + 1));
        return GetCount();
    }

    // A zero-filled element appended in place, for its caller to fill.
    T& Append() {
        ReserveFirstStep();
        storage_.emplace_back();
        if (storage_.size() == storage_.capacity()) storage_.reserve(NextCapacity(storage_.capacity()));
        return storage_.back();
    }

    void InsertAt(const T& value, unsigned i) {
        // Before element i, or appended for i = count+1; any other position is ignored.
        if (i < 1 || i > storage_.size() + 1) return;
        ReserveFirstStep();
        storage_.insert(storage_.begin() + static_cast<std::ptrdiff_t>(i - 1), value);
        // Grow as soon as the array is full, so an insertion never reallocates;
        // doubling keeps a long run of additions linear.
        if (storage_.size() == storage_.capacity()) storage_.reserve(NextCapacity(storage_.capacity()));
    }

    void RemoveAt(unsigned i) {
        if (i >= 1 && i <= storage_.size())
            storage_.erase(storage_.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }

    // Empties the array; capacity and default element stay. Pointer targets are not freed.
    void RemoveAll() {
        if (!storage_.empty()) storage_.clear();
    }

    size_t GetCapacity() const { return storage_.capacity(); }

private:
    static constexpr size_t kGrowStep = 5;
    // Before an insertion into an empty array, which then holds nothing that could alias the value.
    void ReserveFirstStep() {
        if (storage_.capacity() == 0) storage_.reserve(kGrowStep);
    }
    bool InRange(int i) const { return i >= 1 && static_cast<size_t>(i) <= storage_.size(); }

    std::vector<T> storage_;
    T default_;
};

// A growing 1-based array of trivial elements that never moves what it
// holds: the elements live in blocks of a fixed size, so that an append
// costs no copy of the earlier ones. Reads outside 1..count give a
// zero-filled element.
template <typename T>
class COneBasedBlockArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    COneBasedBlockArray() = default;
    COneBasedBlockArray(const COneBasedBlockArray& other) { *this = other; }
    COneBasedBlockArray(COneBasedBlockArray&& other) noexcept { *this = std::move(other); }
    COneBasedBlockArray& operator=(COneBasedBlockArray&& other) noexcept {
        blocks_ = std::move(other.blocks_);
        count_ = other.count_;
        next_ = other.next_;
        end_ = other.end_;
        other.blocks_.clear();
        other.count_ = 0;
        other.next_ = other.end_ = nullptr;
        return *this;
    }
    COneBasedBlockArray& operator=(const COneBasedBlockArray& other) {
        if (this == &other) return *this;
        RemoveAll();
        for (int i = 1; i <= other.count_; ++i) Append() = other.GetAt(i);
        return *this;
    }

    int GetCount() const { return count_; }
    const T& GetAt(int i) const {
        if (i < 1 || i > count_) return zero_;
        const unsigned k = static_cast<unsigned>(i - 1);
        return blocks_[k >> kShift][k & kMask];
    }

    // A zero-filled element appended, for its caller to fill.
    T& Append() {
        T& item = NextSlot();
        item = T{};
        return item;
    }
    int Add(const T& value) {
        NextSlot() = value;
        return count_;
    }
    // Empties the array; its blocks stay for the next appends.
    void RemoveAll() {
        count_ = 0;
        next_ = end_ = nullptr;
    }

private:
    static constexpr unsigned kShift = 10, kBlock = 1u << kShift, kMask = kBlock - 1;

    // The element after the last, counted; a new block is uninitialized.
    T& NextSlot() {
        if (next_ == end_) NextBlock();
        ++count_;
        return *next_++;
    }
    // Points next_ at the block of element count_ + 1, made when missing.
    void NextBlock() {
        const size_t b = static_cast<size_t>(count_) >> kShift;
        if (b == blocks_.size()) blocks_.emplace_back(new T[kBlock]);
        next_ = blocks_[b].get();
        end_ = next_ + kBlock;
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    int count_ = 0;
    T* next_ = nullptr;  // the slot of element count_ + 1 when not end_
    T* end_ = nullptr;   // the end of next_'s block
    T zero_{};
};

// 1-based list of strings with a read cursor.
class CCursorStringList {
public:
    CCursorStringList() { storage_.reserve(kGrowStep); }

    int GetCount() const { return static_cast<int>(storage_.size()); }
    static int GetCount(const CCursorStringList* list) { return list ? list->GetCount() : 0; }

    std::string& GetAt(int i) { return InRange(i) ? storage_[static_cast<size_t>(i - 1)] : default_; }
    const std::string& GetAt(int i) const {
        return InRange(i) ? storage_[static_cast<size_t>(i - 1)] : default_;
    }
    // GetAt of position i + base.
    std::string& GetAtFromBase(int i) { return GetAt(i + base_); }

    void SetAt(unsigned i, const char* text) {
        if (i >= 1 && i <= storage_.size()) storage_[i - 1] = text ? text : "";
    }
    int Add(const std::string& text) {
        InsertAt(text, static_cast<unsigned>(storage_.size() + 1));
        return GetCount();
    }
    void InsertAt(const std::string& text, unsigned i) {
        if (i < 1 || i > storage_.size() + 1) return;
        storage_.insert(storage_.begin() + static_cast<std::ptrdiff_t>(i - 1), text);
        if (storage_.size() == storage_.capacity()) storage_.reserve(NextCapacity(storage_.capacity()));
    }
    void RemoveAt(unsigned i) {
        if (i >= 1 && i <= storage_.size())
            storage_.erase(storage_.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    void RemoveAll() {
        storage_.clear();
        cursor_ = base_;
    }

    // Advances the cursor and returns the element there; null (cursor kept) past the end.
    const std::string* Next() {
        if (cursor_ + 1 > GetCount()) return nullptr;
        ++cursor_;
        return &GetAt(cursor_);
    }
    // Returns the element at the cursor, then steps back unless that would pass below the base.
    const std::string* Prev() {
        if (cursor_ < base_) return nullptr;
        const std::string* item = &GetAt(cursor_);
        if (cursor_ - 1 >= base_) --cursor_;
        return item;
    }
    void ResetCursor() { cursor_ = base_ - 1; }
    void SetBase(int base) {
        base_ = base;
        cursor_ = base - 1;
    }
    int GetPosition() const { return cursor_ - base_ + 1; }
    void Seek(int i) { cursor_ = base_ + i - 1; }

    // First element equal byte for byte; its 1-based index goes to *index.
    bool Find(const char* text, int* index = nullptr) const {
        if (!text || !*text) return false;
        for (size_t k = 0; k < storage_.size(); ++k) {
            if (storage_[k] == text) {
                if (index) *index = static_cast<int>(k + 1);
                return true;
            }
        }
        return false;
    }

    size_t GetCapacity() const { return storage_.capacity(); }

private:
    static constexpr size_t kGrowStep = 5;
    bool InRange(int i) const { return i >= 1 && static_cast<size_t>(i) <= storage_.size(); }

    std::vector<std::string> storage_;
    std::string default_;
    int cursor_ = 0;
    int base_ = 0;
};

}  // namespace zem
