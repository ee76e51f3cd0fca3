/*
 * Checks that the output is not the input, then makes the output standard output. identifyInput
 * records the input's device and inode, from its descriptor or, when it did not open, by stat of
 * its name. bindOutput compares them with the output's fstat and refuses a match. It then empties
 * a named regular output, records where the answers start and dup2s the output onto standard
 * output.
 */
#include "driver/output_binding.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace stable_stretch {

namespace {

void reportFileError(const char* fileName, int error) {
    std::fprintf(stderr, "stable_stretch: %s: %s\n", fileName, std::strerror(error));
}

}  // namespace

bool identifyInput(int inputFd, const char* inputName, bool named, const FileLabels& labels,
                   InputIdentity& input) {
    if (inputFd >= 0) {
        input.known = InputIdentity::Known::file;
        if (fstat(inputFd, &input.status) != 0) {
            reportFileError(labels.input, errno);
            return false;
        }
        return true;
    }
    if (!named) {
        input.known = InputIdentity::Known::none;
    } else if (stat(inputName, &input.status) == 0) {
        input.known = InputIdentity::Known::file;
    } else {
        // A name that leads to no file cannot be the output, so it counts as no input. Any other
        // failure, such as a denied search, leaves the input unknown, and an unknown input keeps
        // the output from being cut.
        const bool nowhere =
            errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG;
        input.known = nowhere ? InputIdentity::Known::none : InputIdentity::Known::unknown;
    }
    return true;
}

bool bindOutput(int outputFd, const InputIdentity& input, bool named, const FileLabels& labels,
                OutputPlace& place) {
    struct stat output {};
    if (fstat(outputFd, &output) != 0) {
        reportFileError(labels.output, errno);
        return false;
    }
    // The same device and inode mean the same file. For standard output (not named), only a
    // regular file is compared, so a terminal that is read and written at once passes.
    const bool sameFile =
        input.known == InputIdentity::Known::file && input.status.st_dev == output.st_dev &&
        input.status.st_ino == output.st_ino && (named || S_ISREG(output.st_mode));
    if (sameFile) {
        std::fprintf(stderr, "stable_stretch: %s: is the same file as %s\n", labels.output,
                     labels.input);
        return false;
    }
    if (!named) {
        place = placeOnDescriptor(STDOUT_FILENO, output);
        return true;
    }
    // Only a regular file has a length to cut; nothing is written after an input that did
    // not open, so one that may be the input is left as it is.
    if (S_ISREG(output.st_mode) && input.known != InputIdentity::Known::unknown) {
        if (ftruncate(outputFd, 0) != 0) {
            reportFileError(labels.output, errno);
            return false;
        }
        place = OutputPlace{true, 0};
    }
    if (outputFd != STDOUT_FILENO && dup2(outputFd, STDOUT_FILENO) < 0) {
        reportFileError(labels.output, errno);
        return false;
    }
    return true;
}

}  // namespace stable_stretch
