// Radiance HDR (RGBE): header lines up to a blank line, the resolution line,
// then scanlines, flat or run-length encoded per channel. The size is
// checked from the resolution line before any pixel is decoded.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "load_picture.h"

namespace envmap {

namespace {

constexpr size_t kMaxHeaderBytes = 1 << 16;

// at never passes size, so left() cannot wrap; readers check what is left before they take bytes.
struct Cursor {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    size_t left() const { return size - at; }
};

// The next line without its newline; false when the data ends first or the
// line runs past the header's limit.
bool next_line(Cursor &in, std::string &line) {
    line.clear();
    // The limit counts from the start of the file, not of the line. Stopped by it, at stands at
    // 65537, one past the limit, which is how read_header tells an overlong header from a
    // truncated one.
    while (in.at < in.size && in.at <= kMaxHeaderBytes) {
        const char c = char(in.data[in.at++]);
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

struct Layout {
    int width = 0;
    int height = 0;
    bool bottomUp = false;   // "+Y": the first scanline is the bottom row
    bool rightToLeft = false; // "-X"
};

// "-Y H +X W" and its flips; rotated layouts (X first) are refused.
bool parse_resolution(const std::string &line, Layout &layout, std::string &error) {
    char ySign, xSign;
    long long height, width;
    char rest;
    // rest catches trailing text: "-Y 512 +X 1024" converts four fields, and anything but white
    // space after it makes five. An X-first line fails at the literal Y after one.
    if (std::sscanf(line.c_str(), "%cY %lld %cX %lld %c", &ySign, &height, &xSign, &width, &rest) != 4 ||
        (ySign != '-' && ySign != '+') || (xSign != '-' && xSign != '+')) {
        error = "HDR: unsupported resolution line (only -Y H +X W and its flips)";
        return false;
    }
    // Comes before the casts to uint64_t, where a negative side would turn huge; size_refusal
    // itself lets zero through.
    if (width < 1 || height < 1) {
        error = "HDR: the resolution line gives no pixels";
        return false;
    }
    error = size_refusal(uint64_t(width), uint64_t(height));
    if (!error.empty()) return false;
    layout.width = int(width);
    layout.height = int(height);
    layout.bottomUp = ySign == '+';
    layout.rightToLeft = xSign == '-';
    return true;
}

// Leaves the cursor on the first byte of pixel data. After the first line, header lines other than
// FORMAT are skipped, and a missing FORMAT is accepted.
bool read_header(Cursor &in, Layout &layout, std::string &error) {
    std::string line;
    if (!next_line(in, line) || (line.rfind("#?RADIANCE", 0) != 0 && line.rfind("#?RGBE", 0) != 0)) {
        error = "HDR: not a Radiance picture (no #?RADIANCE line)";
        return false;
    }
    for (;;) {
        const bool gotLine = next_line(in, line);
        if (in.at > kMaxHeaderBytes) {
            error = "HDR: header longer than 64 KiB";
            return false;
        }
        if (!gotLine) {
            error = "HDR: the file is truncated in its header";
            return false;
        }
        if (line.empty()) break;
        if (line.rfind("FORMAT=", 0) == 0 && line != "FORMAT=32-bit_rle_rgbe") {
            error = "HDR: unsupported pixel format (only 32-bit_rle_rgbe)";
            return false;
        }
    }
    if (!next_line(in, line)) {
        error = "HDR: the file is truncated before its resolution line";
        return false;
    }
    return parse_resolution(line, layout, error);
}

// One scanline of width RGBE pixels into out (4 bytes each).
bool read_scanline(Cursor &in, int width, uint8_t *out, std::string &error) {
    // The marker is 2, 2 and a 15-bit length, high byte first, hence the widths below 32768; a
    // scanline without it is read as flat pixels.
    const bool runLength = width >= 8 && width < 32768 && in.left() >= 4 && in.data[in.at] == 2 &&
                           in.data[in.at + 1] == 2 && (in.data[in.at + 2] & 0x80) == 0;
    if (runLength) {
        if (((in.data[in.at + 2] << 8) | in.data[in.at + 3]) != width) {
            error = "HDR: scanline length does not match the width";
            return false;
        }
        in.at += 4;
        // Each channel is stored for the whole line before the next starts, and is written
        // interleaved at 4 * x + channel.
        for (int channel = 0; channel < 4; ++channel) {
            for (int x = 0; x < width;) {
                if (in.left() < 2) {
                    error = "HDR: the file is truncated";
                    return false;
                }
                // A byte above 128 is a run: 131 repeats the next byte 3 times, while 5 is
                // followed by 5 bytes to copy. Zero is refused because x would not advance.
                int count = in.data[in.at++];
                const bool run = count > 128;
                if (run) count -= 128;
                if (count == 0 || count > width - x || (!run && size_t(count) > in.left())) {
                    error = count == 0 || count > width - x ? "HDR: bad run length in a scanline"
                                                            : "HDR: the file is truncated";
                    return false;
                }
                for (int i = 0; i < count; ++i, ++x)
                    out[4 * x + channel] = run ? in.data[in.at] : in.data[in.at + i];
                in.at += run ? 1 : count;
            }
        }
        return true;
    }
    // Flat pixels, where (1, 1, 1, n) repeats the previous pixel.
    int shift = 0;
    for (int x = 0; x < width;) {
        if (in.left() < 4) {
            error = "HDR: the file is truncated";
            return false;
        }
        const uint8_t *p = in.data + in.at;
        in.at += 4;
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            // The first pixel has nothing to repeat, and a fourth repeat in a row is refused.
            if (x == 0 || shift > 16) {
                error = "HDR: bad repeat in a scanline";
                return false;
            }
            // Repeats in a row form one count, low byte first: (1, 1, 1, 5) then (1, 1, 1, 2) adds
            // 5 + (2 << 8) = 517 pixels.
            const long long repeat = (long long)p[3] << shift;
            if (repeat > width - x) {
                error = "HDR: bad repeat in a scanline";
                return false;
            }
            for (long long i = 0; i < repeat; ++i, ++x) std::memcpy(out + 4 * x, out + 4 * (x - 1), 4);
            shift += 8;
        } else {
            std::memcpy(out + 4 * x, p, 4);
            ++x;
            shift = 0;
        }
    }
    return true;
}

}  // namespace

Loaded load_hdr(const uint8_t *data, size_t size) {
    Loaded result;
    Cursor in{data, size};
    Layout layout;
    if (!read_header(in, layout, result.error)) return result;
    Picture &picture = result.picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.linear.resize(size_t(layout.width) * layout.height * 3);
    std::vector<uint8_t> scanline(size_t(layout.width) * 4);
    for (int line = 0; line < layout.height; ++line) {
        if (!read_scanline(in, layout.width, scanline.data(), result.error)) {
            // Drops the rows already decoded, so an error comes with an empty picture.
            result.picture = Picture();
            return result;
        }
        const int row = layout.bottomUp ? layout.height - 1 - line : line;
        float *out = picture.linear.data() + size_t(row) * layout.width * 3;
        for (int x = 0; x < layout.width; ++x) {
            const uint8_t *rgbe = scanline.data() + 4 * x;
            const int column = layout.rightToLeft ? layout.width - 1 - x : x;
            float *pixel = out + 3 * column;
            // The exponent byte is biased by 128 and the mantissas are 256ths, so the power is the
            // exponent - 136. For byte 128 and exponent 129 the value is 128.5 / 128, about 1.004;
            // the half takes the middle of the byte's step. Exponent 0 is black, without the half.
            const float scale = rgbe[3] == 0 ? 0.0f : std::ldexp(1.0f, int(rgbe[3]) - 136);
            for (int c = 0; c < 3; ++c) pixel[c] = rgbe[3] == 0 ? 0.0f : (rgbe[c] + 0.5f) * scale;
        }
    }
    return result;
}

}  // namespace envmap
