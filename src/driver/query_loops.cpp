#include "driver/query_loops.hpp"

#include <new>
#include <optional>

#include "driver/batch_run.hpp"
#include "window/query_answers.hpp"
#include "window/query_batch.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::batch {

namespace {

// Writes the answer line of query `j`; false, with the output's error in `failures`, when
// the output failed: nothing later can reach it.
bool writeAnswer(AnswerPair answer, AnswerFailures& failures) {
    if (answerLines.writePair(answer.first, answer.last)) {
        return true;
    }
    failures.input = false;
    failures.outputError = answerLines.error();
    return false;
}

// Lines found are written out once they have waited LineWriter::kFlushAfter: asked after
// every query that swept (a sweep may take long) and every kFlushCheckEvery queries (a look-up
// is nanoseconds, the clock a few dozen); false, with the output's error in `failures`, when
// the write failed.
constexpr std::int32_t kFlushCheckEvery = 64;
// Bytes left in the reader's fill below which a batch asks whether the input would wait.
constexpr std::size_t kNearTheEnd = 64;

bool keepLinesFlowing(AnswerFailures& failures) {
    if (answerLines.flushIfDue()) {
        return true;
    }
    failures.input = false;
    failures.outputError = answerLines.error();
    return false;
}

}  // namespace

bool answerOneByOne(NumberReader& input, ReadingWarning& warning, AnswerFailures& failures) {
    std::int64_t sweptBefore = programAnswerer().counts().sweeps;
    for (std::int32_t j = 0; j < queryCount; ++j) {
        progress.tick(j, queryCount);
        if (j % kReleaseEvery == 0) {
            input.releaseRead();  // nor the tolerances' text, as it goes by
        }
        // A missing tolerance repeats the last one read, at the cost of a line. Queries
        // count from 1, as the answer lines do.
        const ReadOutcome outcome = input.read(tolerance);
        if (outcome != ReadOutcome::number && !toleranceGoesOn(outcome, input, warning, j)) {
            return false;
        }
        if (!writeAnswer(sequenceLength >= 1 ? answerQuery(tolerance) : AnswerPair{1, 0},
                         failures)) {
            return false;
        }
        const std::int64_t swept = programAnswerer().counts().sweeps;
        if ((swept != sweptBefore || (j + 1) % kFlushCheckEvery == 0) &&
            !keepLinesFlowing(failures)) {
            return false;
        }
        sweptBefore = swept;
    }
    return true;
}

bool answerInBatches(NumberReader& input, const InputLocator& locator, ReadingWarning& warning,
                     AnswerFailures& failures) {
    // The batches' own room is one more thing threads need that one thread does not: without
    // it, the queries are answered as one thread answers them.
    std::optional<QueryBatches> held;
    try {
        held.emplace(programAnswererForBatches(), *runTeam);
    } catch (const std::bad_alloc&) {
        return answerOneByOne(input, warning, failures);
    }
    QueryBatches& batches = *held;
    std::int32_t j = 0;
    while (j < queryCount) {
        ReadOutcome outcome = ReadOutcome::number;
        for (std::int32_t next = j; next < queryCount && !batches.full(); ++next) {
            if (next % kReleaseEvery == 0) {
                input.releaseRead();
            }
            // Near the end of what the input has given, and nothing more to be had now.
            if (next > j && input.buffered().size() < kNearTheEnd && locator.wouldWait()) {
                break;
            }
            outcome = input.read(tolerance);
            if (outcome != ReadOutcome::number) {
                break;
            }
            batches.add(tolerance);
        }
        // The answers the stored ones give go out first, then those of the batch's sweeps.
        for (const bool swept : {false, true}) {
            for (const AnswerPair answer : swept ? batches.answer() : batches.ready()) {
                progress.tick(j, queryCount);
                if (!writeAnswer(answer, failures)) {
                    return false;
                }
                ++j;
            }
            if (!keepLinesFlowing(failures)) {
                return false;
            }
        }
        if (outcome != ReadOutcome::number) {  // query j's read found no number
            progress.tick(j, queryCount);
            if (!toleranceGoesOn(outcome, input, warning, j) ||
                !writeAnswer(answerQuery(tolerance), failures)) {
                return false;
            }
            ++j;
        }
    }
    return true;
}

}  // namespace stable_stretch::batch
