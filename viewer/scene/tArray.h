// A growable array of object pointers: the lists of the scene and of the drawable instances.
// Slots may be empty; the array never owns its objects unless DeleteAll is called.
#pragma once

#include <new>

template <class T> class tArray {
public:
    tArray() = default;
    explicit tArray(int n) { Allocate(n); }
    virtual ~tArray() { delete[] block_; }
    tArray(const tArray&) = delete;
    tArray& operator=(const tArray&) = delete;

    // n empty slots in a new block; nothing for n <= 0.
    virtual void Allocate(int n) {
        if (n <= 0) return;
        T** block = new (std::nothrow) T*[n]();
        if (!block) return;
        delete[] block_;
        block_ = block;
        count_ = capacity_ = n;
    }
    // Copies min(n, count) pointers into the block.
    virtual void Copy(T* const* values, int n) {
        if (n <= 0 || !values) return;
        for (int i = 0; i < n && i < count_; ++i) block_[i] = values[i];
    }

    int Count() const { return count_; }
    // The slots the block has room for; Append grows it geometrically.
    int Capacity() const { return capacity_; }
    // The slot of index i, or an empty slot of its own for an index outside the array.
    T*& At(int i) {
        if (i >= 0 && i < count_) return block_[i];
        thread_local T* empty;
        empty = nullptr;
        return empty;
    }
    T* Get(int i) const { return i >= 0 && i < count_ ? block_[i] : nullptr; }
    T*& operator[](int i) { return At(i); }

    // n slots with the old pointers kept (up to n), new ones empty; failure leaves the array
    // empty. A block with room for n is kept, 0 frees it.
    void Resize(int n) {
        if (n < 0) n = 0;
        if ((n == 0 || n > capacity_) && !reserve(n)) {
            delete[] block_;
            block_ = nullptr;
            count_ = capacity_ = 0;
            return;
        }
        for (int i = n; i < count_; ++i) block_[i] = nullptr;
        count_ = n;
    }
    // The new count, 0 when allocation failed.
    int Append(T* p) {
        if (count_ == capacity_) {
            if (count_ > kMaxCount / 2) return 0;
            if (!reserve(count_ < 4 ? 8 : 2 * count_)) return 0;
        }
        block_[count_++] = p;
        return count_;
    }
    // Every slot emptied, the count kept.
    void Clear() {
        for (int i = 0; i < count_; ++i) block_[i] = nullptr;
    }
    // Deletes every object held and empties its slot.
    void DeleteAll() {
        for (int i = 0; i < count_; ++i) {
            delete block_[i];
            block_[i] = nullptr;
        }
    }
    // The number of filled slots before the first empty one.
    int LeadingCount() const {
        int n = 0;
        while (n < count_ && block_[n]) ++n;
        return n;
    }
    // Deletes every object and leaves no slot.
    void DeleteAndEmpty() {
        DeleteAll();
        Resize(0);
    }

private:
    static constexpr int kMaxCount = 1 << 30;

    // A block of exactly n slots holding the first pointers; false, the array unchanged, when
    // it cannot be had.
    bool reserve(int n) {
        T** block = n ? new (std::nothrow) T*[n]() : nullptr;
        if (n && !block) return false;
        for (int i = 0; i < n && i < count_; ++i) block[i] = block_[i];
        delete[] block_;
        block_ = block;
        capacity_ = n;
        if (count_ > n) count_ = n;
        return true;
    }

    int count_ = 0;
    int capacity_ = 0;
    T** block_ = nullptr;
};
