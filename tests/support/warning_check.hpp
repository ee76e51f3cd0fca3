#pragma once
// The driver's one warning about an input, from a regular file and through a pipe, against
// an independent count: the place the fscanf walk finds, its line and column counted one
// byte at a time. Two in-process runs and a walk, O(input + answers).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/driver_run.hpp"
#include "support/reading_walk.hpp"

namespace stable_stretch::testing {

// "LINE:COLUMN" of byte `offset`, both from 1, the column in bytes.
inline std::string lineAndColumn(std::string_view bytes, std::size_t offset) {
    const std::string_view before = bytes.substr(0, offset);
    const std::size_t lastLineEnd = before.rfind('\n');
    const auto lines = std::count(before.begin(), before.end(), '\n');
    const std::size_t column =
        lastLineEnd == std::string_view::npos ? offset + 1 : offset - lastLineEnd;
    return std::to_string(lines + 1) + ":" + std::to_string(column);
}

// The warning line of a run's messages ("" when there is none); `error` is set to what is
// wrong with them (more than one warning, one not first, a line broken by a control byte).
inline std::string warningLine(const std::string& messages, std::string& error) {
    const std::size_t first = messages.find(": warning: ");
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t end = messages.find('\n');
    if (messages.find(": warning: ", end) != std::string::npos) {
        error = "more than one warning";
    } else if (first > end) {
        error = "the warning is not the first message";
    }
    std::string line = messages.substr(0, end == std::string::npos ? end : end + 1);
    if (line.empty() || line.back() != '\n' ||
        std::any_of(line.begin(), line.end() - 1,
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        error = "the warning is not one line of text";
    }
    return line;
}

// How the driver reads the input in checkWarning.
struct WarningRunShape {
    std::vector<std::size_t> chunks;             // the pipe's chunks, in turn
    std::size_t bufferSize = 65536;              // the reader's buffer
    std::size_t mapLeast = MappedInput::kLeast;  // the file is mapped from this size on
};

// Inputs asking for more queries than this, or for more values times queries, are not
// run: their answers take too long.
constexpr std::int32_t kMostQueriesChecked = 20000;
constexpr std::int64_t kMostSweepChecked = 50000000;

// "" when the file and the pipe each give the warning the walk calls for, pointing at the
// line and column counted here, on one line, the same line from both (a pipe gives none
// about text after the last number needed), with the same answers; else what differs.
inline std::string checkWarning(std::string_view bytes, const WarningRunShape& shape) {
    const ReadingWalk walk = walkReading(bytes);
    if (walk.unwalked || walk.queries > kMostQueriesChecked ||
        std::int64_t{walk.length} * walk.queries > kMostSweepChecked) {
        return "";
    }
    std::string expected;
    std::size_t offset = 0;
    if (walk.failed) {
        offset = walk.failed->offset;
    } else if (walk.trailing && !walk.refused) {
        offset = *walk.trailing;
    }
    if (walk.failed || (walk.trailing && !walk.refused)) {
        expected = "stable_stretch: e.in:" + lineAndColumn(bytes, offset) + ": warning: ";
    }
    const DriverRun file = runOnFile(bytes, shape.bufferSize, shape.mapLeast);
    const DriverRun piped = runThroughPipe(bytes, shape.chunks, shape.bufferSize);
    const std::string where = "input \"" + visibleBytes(bytes) + "\" (" +
                              std::to_string(bytes.size()) + " bytes), buffer " +
                              std::to_string(shape.bufferSize) + ": ";
    std::string error;
    const std::string fileLine = warningLine(file.messages, error);
    const std::string pipeLine = warningLine(piped.messages, error);
    if (!error.empty()) {
        return where + error + "; file: \"" + visibleBytes(file.messages) + "\"; pipe: \"" +
               visibleBytes(piped.messages) + "\"";
    }
    if (fileLine.compare(0, expected.size(), expected) != 0 ||
        (expected.empty() && !fileLine.empty())) {
        return where + "file warning \"" + visibleBytes(fileLine) + "\", expected it to start \"" +
               visibleBytes(expected) + "\"";
    }
    const std::string pipeExpected = walk.failed ? fileLine : "";
    if (pipeLine != pipeExpected) {
        return where + "pipe warning \"" + visibleBytes(pipeLine) + "\", file warning \"" +
               visibleBytes(fileLine) + "\"";
    }
    if (piped.answers != file.answers || piped.inputFailed != file.inputFailed ||
        file.inputFailed != walk.refused) {
        return where + "the answers or the outcome differ between file, pipe and walk";
    }
    return "";
}

}  // namespace stable_stretch::testing
