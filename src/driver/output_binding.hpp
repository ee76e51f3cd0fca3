#pragma once
// The output bound to standard output, never over the input: the input known by its
// descriptor or, when it did not open, by its name; an fstat or a stat each, one dup2.

#include <sys/stat.h>

#include <cstdint>

#include "driver/output_place.hpp"

namespace stable_stretch {

// The files as messages name them.
struct FileLabels {
    const char* input;
    const char* output;
};

// The input as the same-file check sees it.
struct InputIdentity {
    enum class Known : std::uint8_t {
        file,     // `status` is the input file's
        none,     // the input is no file: a closed standard input, a name that leads nowhere
        unknown,  // the input did not open and its name cannot be looked at: it may be anything
    };
    Known known = Known::none;
    struct stat status {};
};

// The input's identity, by its descriptor `inputFd`, or by its name when it did not open:
// an input that cannot be read (write-only, say) may still be the output under another
// name, and must not be cut. stat follows symbolic links as open does. Looked at before the
// output is opened, which may create the input through a dangling link. Returns false after
// a message when an open input cannot be looked at.
bool identifyInput(int inputFd, const char* inputName, bool named, const FileLabels& labels,
                   InputIdentity& input);

// Makes the output, already open as `outputFd`, standard output, emptied as opening it with
// "w" would, unless it is the input itself (a hard or a symbolic link), which is never cut,
// nor is a file that might be the input. `named` says whether the output was opened by
// name: standard output is neither cut nor bound again, and only a regular file there
// counts as the input (a terminal may be both). `place` gets where the answers start.
// Returns false after saying why on standard error.
bool bindOutput(int outputFd, const InputIdentity& input, bool named, const FileLabels& labels,
                OutputPlace& place);

}  // namespace stable_stretch
