#include "driver/memory_message.hpp"

#include <cstdio>
#include <cstring>

#include "window/sequence_tables.hpp"

namespace stable_stretch {

std::string describeNeed(std::int64_t length) {
    // In whole MiB below a GiB, in GiB with a tenth below ten of them, in whole GiB above.
    const double mebibytes = static_cast<double>(bytesNeeded(length)) / double(1U << 20U);
    const double gibibytes = mebibytes / 1024;
    const char* const unit = gibibytes < 1 ? "MiB" : "GiB";
    const double amount = gibibytes < 1 ? mebibytes : gibibytes;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f %s", gibibytes >= 1 && gibibytes < 10 ? 1 : 0, amount,
                  unit);
    return text;
}

void reportNoMemory(const char* label, std::int64_t length, int error) {
    std::fprintf(stderr, "stable_stretch: %s: sequence length %lld needs %s of memory: %s\n", label,
                 static_cast<long long>(length), describeNeed(length).c_str(),
                 std::strerror(error));
}

}  // namespace stable_stretch
