#pragma once
// Where a run's answers start in a regular output file, so that a failed write can be cut
// back to the last whole line: an fstat and an lseek at the start, an ftruncate on failure.

#include <sys/stat.h>
#include <sys/types.h>

#include "driver/line_writer.hpp"

namespace stable_stretch {

// Not known for anything but a regular file (a pipe, a terminal).
struct OutputPlace {
    bool known = false;
    off_t start = 0;
};

// The place of answers written to `descriptor` as it was given, `output` its status: at its
// offset, or at its end when it appends (">>").
OutputPlace placeOnDescriptor(int descriptor, const struct stat& output);

// After a failed write through `lines` to `descriptor`, cuts a regular output file back to
// the last whole line written, so that no part of a line passes for an answer; only when the
// file ends where this run's writes end, so nothing there before the run (or written by
// another) is ever cut.
void cutToWholeLines(int descriptor, const OutputPlace& place, const LineWriter& lines);

}  // namespace stable_stretch
