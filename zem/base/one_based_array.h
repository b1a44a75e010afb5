// Growable arrays indexed from 1. Position 0 means "none"; reads outside
// 1..count give a zero-filled default element, writes outside do nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zem {

// Capacity after a full array of the given capacity: doubled, at least 5 more.
inline size_t NextCapacity(size_t capacity) { return capacity < 5 ? capacity + 5 : capacity * 2; }

template <typename T>
class COneBasedArray {
public:
    COneBasedArray() : default_{} { storage_.reserve(kGrowStep); }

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
        storage_.emplace_back();
        if (storage_.size() == storage_.capacity()) storage_.reserve(NextCapacity(storage_.capacity()));
        return storage_.back();
    }

    void InsertAt(const T& value, unsigned i) {
        // Before element i, or appended for i = count+1; any other position is ignored.
        if (i < 1 || i > storage_.size() + 1) return;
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
    bool InRange(int i) const { return i >= 1 && static_cast<size_t>(i) <= storage_.size(); }

    std::vector<T> storage_;
    T default_;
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
