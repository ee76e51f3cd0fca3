#pragma once
// What the program writes to a standard stream, sent to a scratch file by dup2 while the
// capture lives: two descriptor swaps and a file, no change to the code under test.

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace stable_stretch::testing {

class CapturedStream {
public:
    CapturedStream(FILE* stream, int fd)
        : stream_(stream), fd_(fd), file_(std::tmpfile()), saved_(dup(fd)) {
        std::fflush(stream_);
        if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), fd_) < 0) {
            throw std::runtime_error("cannot capture a standard stream");
        }
    }
    ~CapturedStream() {
        restore();
        std::fclose(file_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    CapturedStream(CapturedStream&&) = delete;
    CapturedStream& operator=(CapturedStream&&) = delete;

    // Everything written so far; the stream goes back where it was.
    std::string text() {
        restore();
        std::string content;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            content += static_cast<char>(c);
        }
        return content;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stream_);
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
        }
    }

    FILE* stream_;
    int fd_;
    FILE* file_;
    int saved_ = -1;
};

}  // namespace stable_stretch::testing
