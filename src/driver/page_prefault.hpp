#pragma once
// Prefaulting: the pages a table is about to fill are mapped writable by one system call,
// instead of by one page fault each (two where a page is read before it is written); O(pages).

#include <cstddef>

namespace stable_stretch {

// Maps the whole pages of [start, start + bytes) writable now. Only a hint: where the system
// cannot (an older kernel, memory short), the pages fault in as they are touched, as before.
void prefaultForWriting(void* start, std::size_t bytes);

}  // namespace stable_stretch
