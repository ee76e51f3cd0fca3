#pragma once
// The refusal of a sequence whose tables the memory cannot hold, with what they need, in
// MiB or GiB: one line on standard error.

#include <cstdint>

namespace stable_stretch {

// "stable_stretch: LABEL: sequence length N needs X GiB of memory: REASON", `error` the
// errno of the reservation that failed.
void reportNoMemory(const char* label, std::int64_t length, int error);

}  // namespace stable_stretch
