// The practised programmer's program, for the whole-process benchmark only: a buffered
// reader of its own, the sequence and two monotonic deques of positions in arrays sized from
// the length (12 bytes a value), one sweep per query.

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// Reads "e.in" through stdin as a count n, n values, a query count, then one tolerance per query,
// and writes one line per query to "e.out". nextByte refills the shared buffer and readNumber
// parses numbers from it, in input order. Each query sweeps the values once with two monotonic
// deques of positions held in arrays of n entries. The sweep keeps the first longest window whose
// largest minus smallest value is within the tolerance.
char buffer[1 << 16];
std::size_t bufferLength = 0;
std::size_t bufferAt = 0;

int nextByte() {
    if (bufferAt == bufferLength) {
        bufferLength = std::fread(buffer, 1, sizeof buffer, stdin);
        bufferAt = 0;
        if (bufferLength == 0) {
            return -1;
        }
    }
    // The cast keeps bytes above 127 positive, so none is taken for the -1 end of input.
    return static_cast<unsigned char>(buffer[bufferAt++]);
}

std::int32_t readNumber() {
    int c = nextByte();
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        c = nextByte();
    }
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = nextByte();
    }
    std::int64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        c = nextByte();
    }
    // With no digits, as at end of input, the result is 0.
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

int main() {
    if (std::freopen("e.in", "r", stdin) == nullptr ||
        std::freopen("e.out", "w", stdout) == nullptr) {
        return 1;
    }
    const std::int32_t length = readNumber();
    // At least one entry, so new[] never gets a size of zero when n is zero or negative.
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 1;
    const std::unique_ptr<std::int32_t[]> valuesTable(new std::int32_t[size]);
    const std::unique_ptr<std::int32_t[]> maxTable(new std::int32_t[size]);
    const std::unique_ptr<std::int32_t[]> minTable(new std::int32_t[size]);
    std::int32_t* const values = valuesTable.get();
    std::int32_t* const maxDeque = maxTable.get();
    std::int32_t* const minDeque = minTable.get();
    for (std::int32_t i = 0; i < length; ++i) {
        values[i] = readNumber();
    }
    const std::int32_t queries = readNumber();
    for (std::int32_t query = 0; query < queries; ++query) {
        const std::int64_t tolerance = readNumber();
        // The deques start empty each query; each position enters once per sweep, so tails never
        // pass n.
        int maxHead = 0;
        int maxTail = 0;
        int minHead = 0;
        int minTail = 0;
        std::int32_t left = 0;
        std::int32_t bestFirst = 0;
        std::int32_t bestLength = 0;
        for (std::int32_t right = 0; right < length; ++right) {
            while (maxTail > maxHead && values[maxDeque[maxTail - 1]] <= values[right]) {
                --maxTail;
            }
            maxDeque[maxTail++] = right;
            while (minTail > minHead && values[minDeque[minTail - 1]] >= values[right]) {
                --minTail;
            }
            minDeque[minTail++] = right;
            // The difference is taken in 64 bits: 2147483647 - (-2147483648) would overflow int32.
            // Once left passes a head position, that position leaves its deque.
            while (left <= right && static_cast<std::int64_t>(values[maxDeque[maxHead]]) -
                                            values[minDeque[minHead]] >
                                        tolerance) {
                ++left;
                if (maxDeque[maxHead] < left) {
                    ++maxHead;
                }
                if (minDeque[minHead] < left) {
                    ++minHead;
                }
            }
            // Strict > keeps the earliest of equally long windows.
            if (right - left + 1 > bestLength) {
                bestLength = right - left + 1;
                bestFirst = left;
            }
        }
        // Prints a 1-based first and last position: bestFirst 3 and bestLength 4 give "4 7"; with
        // no values it prints "1 0".
        std::printf("%d %d\n", bestLength > 0 ? bestFirst + 1 : 1, bestFirst + bestLength);
    }
    return 0;
}
