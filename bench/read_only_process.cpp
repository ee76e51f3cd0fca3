// The floor of a whole run, for the whole-process benchmark only: read(2)s all of "e.in" (or
// of the file named by its one argument, a series) into a 64 KiB buffer, parses nothing, and
// writes one line to "e.out".

#include <fcntl.h>
#include <unistd.h>

namespace {

char buffer[1 << 16];

}  // namespace

int main(int argc, char** argv) {
    const int input = open(argc > 1 ? argv[1] : "e.in", O_RDONLY | O_CLOEXEC);
    const int output = open("e.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (input < 0 || output < 0) {
        return 1;
    }
    long total = 0;
    for (ssize_t got = 0; (got = read(input, buffer, sizeof buffer)) > 0;) {
        total += got;
    }
    const char line[] = "1 1\n";
    return total > 0 && write(output, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1;
}
