#pragma once
// The loops over the queries: one at a time, each line out before the next tolerance is
// read, or a batch at a time with its sweeps on several threads; the same bytes either way.

#include "driver/batch_io.hpp"
#include "driver/input_locator.hpp"
#include "driver/reading_warning.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch::batch {

// Reads and answers the queries one at a time, each line out before the next tolerance is
// read; false when the run stops (`failures` says why).
bool answerOneByOne(NumberReader& input, ReadingWarning& warning, AnswerFailures& failures);

// Reads and answers the queries a batch at a time, the sweeps of a batch on several
// threads (QueryBatches): the tolerances are read ahead while they are numbers, up to a
// batch, and their lines written in order after. A read that finds none ends the batch, and is
// dealt with after the lines before it, as one query at a time deals with it there, so every byte
// written is the same. A batch is answered early where the next read would wait on `locator`'s
// input, so that the answers found go out meanwhile.
bool answerInBatches(NumberReader& input, const InputLocator& locator, ReadingWarning& warning,
                     AnswerFailures& failures);

}  // namespace stable_stretch::batch
