#pragma once
// Reading a whole "e.in" as the program does, for the benchmarks: the counts one at a time,
// the values in bulk by a block parse, the file mapped and read in place; O(numbers).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>

#include "reader/block_parse_dispatch.hpp"
#include "reader/mapped_input.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch::bench {

// A file opened and read as the program reads it: a large one mapped and lent in place (or,
// `copied`, through read(2) into the buffer as before); closed when this goes.
struct MappedRead {
    int fd;
    stable_stretch::NumberReader reader;
    stable_stretch::MappedInput mapped;

    explicit MappedRead(const std::string& path, bool copied = false)
        : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          reader(buffer, sizeof buffer, stable_stretch::readFileDescriptor, &fd),
          mapped(fd) {
        if (!copied && mapped.mapped()) {
            reader.lendFrom(&stable_stretch::MappedInput::lend, &mapped,
                            &stable_stretch::MappedInput::release);
        }
    }
    ~MappedRead() {
        if (fd >= 0) {
            close(fd);
        }
    }
    MappedRead(const MappedRead&) = delete;
    MappedRead& operator=(const MappedRead&) = delete;
    MappedRead(MappedRead&&) = delete;
    MappedRead& operator=(MappedRead&&) = delete;

    static inline char buffer[64 * 1024];
};

// Reads a whole input as the program does: the counts one at a time, the values in bulk, the
// file mapped and read in place (or, `copied`, through read(2) into the buffer as before).
inline std::size_t readInBulk(const std::string& path, stable_stretch::BlockParseFunction parse,
                              std::span<std::int32_t> numbers, bool copied = false) {
    MappedRead input(path, copied);
    if (input.fd < 0) {
        return 0;
    }
    stable_stretch::NumberReader& reader = input.reader;
    reader.useBlockParse(parse);
    std::size_t count = 0;
    if (reader.read(numbers[0]) == stable_stretch::ReadOutcome::number) {
        auto outcome = stable_stretch::ReadOutcome::number;
        count = 1 + static_cast<std::size_t>(reader.readMany(numbers.data() + 1, numbers[0],
                                                             -2147483647 - 1, 2147483647, outcome));
        while (count < numbers.size() &&
               reader.read(numbers[count]) == stable_stretch::ReadOutcome::number) {
            ++count;
        }
    }
    return count;
}

}  // namespace stable_stretch::bench
