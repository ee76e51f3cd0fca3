#pragma once
// Tables sized at run time: anonymous mappings asked of the system whole before any use, so
// that a shortage is told at once; a page becomes resident only when it is first touched.

#include <cstddef>

namespace stable_stretch {

class TableMemory {
public:
    TableMemory() = default;
    ~TableMemory() { unmap(); }
    TableMemory(const TableMemory&) = delete;
    TableMemory& operator=(const TableMemory&) = delete;
    TableMemory(TableMemory&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    TableMemory& operator=(TableMemory&& other) noexcept;

    // Holds at least `bytes` from here on, the contents kept (the table may move); false, with
    // errno set and the table as it was, when the system refuses. Never shrinks. A table
    // `writtenWhole`, not just its first part, is given large pages where that pays.
    bool reserve(std::size_t bytes, bool writtenWhole = false);

    // Gives back what lies past `bytes` (rounded up to a page), the rest kept where it is.
    void shrink(std::size_t bytes);

    // Gives every page back to the system: the table reads as zeros again and holds no memory.
    void clear();

    [[nodiscard]] void* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    void unmap();

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace stable_stretch
