// Preloaded into the program by a test (LD_PRELOAD): the first time it has a mapped input's
// pages populated, it stops until the test has done something to the file (cut it short,
// say) and taken away the marker that says it waits. A real fault at a known place, at the
// cost of one madvise(2) wrapped.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using Madvise = int (*)(void*, std::size_t, int);

bool paused = false;

// Creates the marker named by STABLE_STRETCH_PAUSE_MARKER and waits while it is there.
void pauseOnce() {
    const char* const marker = std::getenv("STABLE_STRETCH_PAUSE_MARKER");
    if (paused || marker == nullptr) {
        return;
    }
    paused = true;
    const int made = open(marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) {
        return;
    }
    close(made);
    // Up to a minute: a test that never takes the marker away does not hold the run for ever.
    for (int wait = 0; wait < 60000 && access(marker, F_OK) == 0; ++wait) {
        usleep(1000);
    }
}

}  // namespace

// Stands in for the C library's madvise, whose parameters have reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int madvise(void* addr, std::size_t len, int advice) {
    // dlsym gives a function as an object pointer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    static const auto real = reinterpret_cast<Madvise>(dlsym(RTLD_NEXT, "madvise"));
    const int done = real(addr, len, advice);
#ifdef MADV_POPULATE_READ
    if (advice == MADV_POPULATE_READ) {
        pauseOnce();
    }
#endif
    return done;
}
