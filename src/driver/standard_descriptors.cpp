#include "driver/standard_descriptors.hpp"

#include <fcntl.h>

#include <cerrno>

namespace stable_stretch {

void keepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) == -1) {
            return;
        }
    }
}

}  // namespace stable_stretch
