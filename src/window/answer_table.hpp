#pragma once
// Answer table: disjoint tolerance intervals [from, to], each with the answer pair that every
// tolerance in it has, sorted by `from` in fixed storage; O(log n) look-up, O(n) insertion.

#include <cstddef>
#include <cstdint>
#include <span>

#include "window/window_scan.hpp"

namespace stable_stretch {

struct AnswerInterval {
    std::int32_t from;
    std::int32_t to;
    AnswerPair answer;
};

class AnswerTable {
public:
    // Holds at most storage.size() intervals, in that storage, which it never frees.
    constexpr explicit AnswerTable(std::span<AnswerInterval> storage) : storage_(storage) {}

    void clear() { size_ = 0; }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return storage_.size(); }
    [[nodiscard]] bool full() const { return size_ == storage_.size(); }
    [[nodiscard]] const AnswerInterval& operator[](std::size_t index) const {
        return storage_[index];
    }

    // The index of the first interval that starts above `tolerance` (size() if none): the
    // interval holding `tolerance`, if any, is the one before it.
    [[nodiscard]] std::size_t firstAbove(std::int32_t tolerance) const;

    // Adds `interval` before the one at `index` (which firstAbove gave), moving the later ones
    // up; false, and nothing changed, when the table is full.
    bool insert(std::size_t index, const AnswerInterval& interval);

    // Moves the end of the interval at `index` up to `to`.
    void extend(std::size_t index, std::int32_t to);

private:
    std::span<AnswerInterval> storage_;
    std::size_t size_ = 0;
};

}  // namespace stable_stretch
