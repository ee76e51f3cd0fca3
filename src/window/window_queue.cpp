#include "window/window_queue.hpp"

namespace stable_stretch {

constinit thread_local WindowQueue windowQueue;

}  // namespace stable_stretch
