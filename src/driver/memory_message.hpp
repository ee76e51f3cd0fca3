#pragma once
// The refusal of a sequence whose tables the memory cannot hold, with what they need, in
// MiB or GiB: one line on standard error.

#include <cstdint>
#include <string>

namespace stable_stretch {

// What a sequence of `length` values and its tables need, as a message gives it: "19 MiB",
// "1.3 GiB", "52 GiB".
std::string describeNeed(std::int64_t length);

// "stable_stretch: LABEL: sequence length N needs X GiB of memory: REASON", `error` the
// errno of the reservation that failed.
void reportNoMemory(const char* label, std::int64_t length, int error);

}  // namespace stable_stretch
