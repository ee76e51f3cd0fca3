#include "reader/decimal_parse_dispatch.hpp"

#include <algorithm>
#include <iterator>

#include "processor/supported_variants.hpp"

namespace stable_stretch {

// One parser per instruction set the build compiled the kernel for (decimal_parse_variant.cpp).
extern const DecimalParser kDecimalParser_plain;
#if defined(STABLE_STRETCH_HAVE_DECIMAL_AVX2)
extern const DecimalParser kDecimalParser_avx2;
#endif
#if defined(STABLE_STRETCH_HAVE_DECIMAL_AVX512)
extern const DecimalParser kDecimalParser_avx512;
#endif
#if defined(STABLE_STRETCH_HAVE_DECIMAL_AVX512VBMI2)
extern const DecimalParser kDecimalParser_avx512vbmi2;
#endif

namespace {

// Every variant this build compiled, plain C++ first.
constexpr const DecimalParser* kBuilt[] = {
    &kDecimalParser_plain,
#if defined(STABLE_STRETCH_HAVE_DECIMAL_AVX2)
    &kDecimalParser_avx2,
#endif
#if defined(STABLE_STRETCH_HAVE_DECIMAL_AVX512)
    &kDecimalParser_avx512,
#endif
#if defined(STABLE_STRETCH_HAVE_DECIMAL_AVX512VBMI2)
    &kDecimalParser_avx512vbmi2,
#endif
};

// The decimal variants need the instructions of the block parse of the same name, and are
// compiled with the same flags: this processor runs those the block parse's choice kept.
const SupportedVariants<DecimalParser, std::size(kBuilt)>& supportedParsers() {
    static const SupportedVariants<DecimalParser, std::size(kBuilt)> supported(
        kBuilt, [](const DecimalParser& parser) {
            const auto readers = supportedBlockReaders();
            return std::any_of(readers.begin(), readers.end(), [&](const BlockReader* reader) {
                return reader->variant == parser.variant;
            });
        });
    return supported;
}

}  // namespace

std::span<const DecimalParser* const> supportedDecimalParsers() { return supportedParsers().all(); }

const DecimalParser& activeDecimalParser() { return supportedParsers().fastest(); }

}  // namespace stable_stretch
