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

}  // namespace

bool answerOneByOne(NumberReader& input, ReadingWarning& warning, AnswerFailures& failures) {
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
    }
    return true;
}

bool answerInBatches(NumberReader& input, ReadingWarning& warning, AnswerFailures& failures) {
    // The batches' own room is one more thing threads need that one thread does not: without
    // it, the queries are answered as one thread answers them.
    std::optional<QueryBatches> held;
    try {
        held.emplace(programAnswererForBatches(), runTeam->team());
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
            outcome = input.read(tolerance);
            if (outcome != ReadOutcome::number) {
                break;
            }
            batches.add(tolerance);
        }
        for (const AnswerPair answer : batches.answer()) {
            progress.tick(j, queryCount);
            if (!writeAnswer(answer, failures)) {
                return false;
            }
            ++j;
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
