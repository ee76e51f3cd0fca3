#pragma once
// Termination signals caught for the run: the handler writes out the answer lines found so far
// and takes the progress line off with write(2) and poll(2) alone, then ends the process by
// the same signal; a write under way finishes its line first. Four sigactions.

namespace stable_stretch {

class LineWriter;
class ProgressLine;

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE end the process as their default action
// does, so the exit status is still the signal's, after taking `line` off its terminal. A
// signal ignored at start stays ignored (as under nohup). Threads started after this take
// none of them (WorkTeam blocks them), so the handler runs on the run's own thread.
void clearOnTermination(ProgressLine& line);

// The answer lines a termination writes out first (keepLinesOnTermination(nullptr): none): a
// regular file gets every line found, a pipe those it has room for, whole. A signal that
// comes while `lines` is inside a write is left pending for the writer, which finishes the
// line it was writing and then calls endByPendingTermination().
void keepLinesOnTermination(LineWriter* lines);

// The signal left pending for a writer, or 0.
int terminationPending();

// Ends the process by the pending signal, as its default action does.
[[noreturn]] void endByPendingTermination();

}  // namespace stable_stretch
