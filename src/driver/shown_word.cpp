#include "driver/shown_word.hpp"

#include <cstdint>
#include <cstdio>

namespace stable_stretch {

namespace {

// The length of the UTF-8 character that `bytes` starts with, 0 when it is none (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF) or is cut off; its code
// point goes to `codePoint`.
std::size_t utf8Length(std::string_view bytes, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        lowest = 0x80;
        codePoint = first & 0x1FU;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        lowest = 0x800;
        codePoint = first & 0x0FU;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        codePoint = first & 0x07U;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0U) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6U) | (byte(i) & 0x3FU);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < lowest || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

// Whether `bytes` is a UTF-8 lead byte and fewer continuation bytes than it announces.
bool splitAtTheEnd(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = first >= 0xF0 ? 4 : (first >= 0xE0 ? 3 : 2);
    if (first < 0xC2 || first > 0xF4 || bytes.size() >= length) {
        return false;
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0U) != 0x80) {
            return false;
        }
    }
    return true;
}

// Characters a terminal would act on or that hide or reorder the text around them: the C1
// controls, the byte-order mark, the line and paragraph separators and the bidirectional
// embeddings, overrides and isolates; and those that show as a space or as nothing, which
// would make a word look like two words or like another (the no-break and other spaces of
// Unicode, the soft hyphen, the zero-width characters and the word joiner).
bool hides(char32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0xA0) || codePoint == 0xAD || codePoint == 0x1680 ||
           codePoint == 0x180E || (codePoint >= 0x2000 && codePoint <= 0x200F) ||
           (codePoint >= 0x2028 && codePoint <= 0x202F) ||
           (codePoint >= 0x205F && codePoint <= 0x2064) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x3000 ||
           codePoint == 0xFEFF;
}

class Output {
public:
    Output(char* out, std::size_t size) : out_(out), size_(size) {}
    void put(std::string_view text) {
        for (const char c : text) {
            if (used_ + 1 < size_) {
                out_[used_++] = c;
            }
        }
        out_[used_] = '\0';
    }
    void escape(unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, byte == 0 ? "\\0" : "\\x%02X",
                      static_cast<unsigned>(byte));
        put(escaped);
    }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace

void showWord(std::string_view word, bool cut, char* out, std::size_t size) {
    if (size == 0) {
        return;
    }
    Output shown(out, size);
    shown.put("'");
    for (std::size_t at = 0; at < word.size();) {
        const auto byte = static_cast<unsigned char>(word[at]);
        if (byte == '\\' || byte == '\'') {
            const char escaped[] = {'\\', static_cast<char>(byte), '\0'};
            shown.put(escaped);
            ++at;
            continue;
        }
        if (byte >= 0x20 && byte < 0x7F) {
            shown.put(word.substr(at, 1));
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = byte >= 0x80 ? utf8Length(word.substr(at), codePoint) : 0;
        if (length > 0 && !hides(codePoint)) {
            shown.put(word.substr(at, length));
            at += length;
            continue;
        }
        // A character the cut split: the rest of it is past the bytes kept.
        if (cut && length == 0 && splitAtTheEnd(word.substr(at))) {
            break;
        }
        const std::size_t escaped = length > 0 ? length : 1;
        for (std::size_t i = 0; i < escaped; ++i) {
            shown.escape(static_cast<unsigned char>(word[at + i]));
        }
        at += escaped;
    }
    shown.put(cut ? "...'" : "'");
}

}  // namespace stable_stretch
