#pragma once
// File descriptors 0 to 2 kept taken before any file is opened, by /dev/null where the
// program was started without them: one fcntl each.

namespace stable_stretch {

// Else an input or output file could be opened in the place of one: binding standard output
// would close the input, or the messages would land in the output file. Returns a bit for
// each that was closed (1 << descriptor): a "-" naming one is refused, not read or written
// as /dev/null.
unsigned keepStandardDescriptorsTaken();

}  // namespace stable_stretch
