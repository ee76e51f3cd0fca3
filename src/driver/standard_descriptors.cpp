/*
 * Fills any of descriptors 0 to 2 left closed at start with /dev/null, returning a bit for each
 * that was closed.
 */
#include "driver/standard_descriptors.hpp"

#include <fcntl.h>

#include <cerrno>

namespace stable_stretch {

unsigned keepStandardDescriptorsTaken() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            closed |= 1U << static_cast<unsigned>(fd);
            // Open takes the lowest free descriptor, which is `fd` here because every lower one is
            // already taken.
            if (open("/dev/null", O_RDWR) == -1) {
                break;
            }
        }
    }
    return closed;
}

}  // namespace stable_stretch
