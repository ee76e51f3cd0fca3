/*
 * Records where a run's answers begin in a regular output file. After a failed write, truncates
 * that file back to the last whole line, but only when nothing but this run's bytes follow that
 * start.
 */
#include "driver/output_place.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace stable_stretch {

OutputPlace placeOnDescriptor(int descriptor, const struct stat& output) {
    OutputPlace place;
    if (!S_ISREG(output.st_mode)) {
        return place;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    const off_t offset = lseek(descriptor, 0, SEEK_CUR);
    if (flags == -1 || offset == -1) {
        return place;
    }
    place.known = true;
    place.start = (flags & O_APPEND) != 0 ? output.st_size : offset;
    return place;
}

void cutToWholeLines(int descriptor, const OutputPlace& place, const LineWriter& lines) {
    struct stat output {};
    if (!place.known || fstat(descriptor, &output) != 0) {
        return;
    }
    // With answers starting at 100 and 30 bytes written, the file must be 130 bytes long. Any
    // other size means another writer, so the file is left alone.
    const auto end = static_cast<std::uint64_t>(place.start) + lines.bytesWritten();
    if (static_cast<std::uint64_t>(output.st_size) != end) {
        return;
    }
    // Should this fail too, the file stays as the write left it; that write is reported.
    [[maybe_unused]] const int cut =
        ftruncate(descriptor, place.start + static_cast<off_t>(lines.wholeLineBytes()));
}

}  // namespace stable_stretch
