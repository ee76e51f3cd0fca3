/*
 * Gives each thread its own WindowQueue, reached only through windowQueue().
 */
#include "window/window_queue.hpp"

namespace stable_stretch {

namespace {
constinit thread_local WindowQueue queueOfThisThread;
}  // namespace

WindowQueue& windowQueue() noexcept { return queueOfThisThread; }

}  // namespace stable_stretch
