/*
 * Goes through the text once from the left, taking a printable ASCII byte or a whole UTF-8
 * sequence at a time. A byte that starts neither is written as hex alone, and the scan goes on at
 * the very next byte.
 */
#include "escape.h"

#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence of a code point from U+00A0 up
// starting at text[at], or 0.
size_t utf8_length(const std::string &text, size_t at) {
    const unsigned char lead = text[at];
    size_t length;
    unsigned codePoint;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = text[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Indexed by length, to refuse overlong forms: E0 80 AF decodes to 0x2F, below 0x800. For two
    // bytes the floor is 0xA0 rather than 0x80, which keeps out C1 controls such as C2 85 (0x85).
    const unsigned smallest[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

}  // namespace

std::string escaped(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            ++i;
        } else if (const size_t length = c >= 0x80 ? utf8_length(text, i) : 0) {
            out.append(text, i, length);
            i += length;
        } else {
            // Room for the backslash, x, two digits and the final null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
            ++i;
        }
    }
    return out;
}
