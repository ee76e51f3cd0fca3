/*
 * Binary search and ordered insertion over the table's intervals: a caller finds a position with
 * firstAbove, then inserts there or extends an earlier interval, while the asserts check that the
 * intervals stay sorted and disjoint.
 */
#include "window/answer_table.hpp"

#include <cassert>
#include <cstring>

namespace stable_stretch {

std::size_t AnswerTable::firstAbove(std::int32_t tolerance) const {
    std::size_t low = 0;
    std::size_t high = size_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (storage_[middle].from <= tolerance) {
            // Intervals starting at or below the tolerance lie left of the result: with froms 1,
            // 5, 9 and tolerance 5, the search returns 2.
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

bool AnswerTable::insert(std::size_t index, const AnswerInterval& interval) {
    assert(index <= size_);
    assert(interval.from <= interval.to);
    assert(index == 0 || storage_[index - 1].to < interval.from);
    assert(index == size_ || interval.to < storage_[index].from);
    if (full()) {
        return false;
    }
    AnswerInterval* const at = storage_.data() + index;
    std::memmove(at + 1, at, (size_ - index) * sizeof(AnswerInterval));
    *at = interval;
    ++size_;
    return true;
}

void AnswerTable::extend(std::size_t index, std::int32_t to) {
    assert(index < size_);
    assert(to >= storage_[index].to);
    assert(index + 1 == size_ || to < storage_[index + 1].from);
    storage_[index].to = to;
}

}  // namespace stable_stretch
