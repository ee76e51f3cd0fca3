#pragma once
// Termination signals caught for the run: the handler takes the progress line off the
// terminal with write(2) alone, then ends the process by the same signal; four sigactions.

namespace stable_stretch {

class ProgressLine;

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE take `line` off its terminal, then end the
// process as their default action does, so the exit status is still the signal's. A signal
// ignored at start stays ignored (as under nohup). A signal that is caught also never cuts a
// write to a regular file short, as a fatal one may, so the output ends at a whole line.
void clearOnTermination(ProgressLine& line);

}  // namespace stable_stretch
