// Radiance HDR (RGBE), scanline by scanline: header lines (which may end
// in CRLF) up to a blank line, the resolution line, then scanlines, flat or
// run-length encoded per channel. The size is checked from the resolution
// line before any pixel is decoded. EXPOSURE= lines multiplied the stored
// values, so the picture's light is the values divided by their product.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture_decoders.h"

namespace envmap {

namespace {

constexpr size_t kMaxHeaderBytes = 1 << 16;

// The file's bytes, read in blocks.
class Bytes {
public:
    explicit Bytes(FILE *file) : file_(file), block_(1 << 16) {}
    // The next byte, or -1 at the end of the data.
    int next() {
        if (at_ == end_ && !refill()) return -1;
        ++consumed_;
        return block_[at_++];
    }
    // Copies count bytes to out; false when the data ends first.
    bool read(uint8_t *out, size_t count) {
        while (count > 0) {
            if (at_ == end_ && !refill()) return false;
            const size_t n = std::min(count, end_ - at_);
            std::memcpy(out, block_.data() + at_, n);
            at_ += n, out += n, count -= n, consumed_ += n;
        }
        return true;
    }
    size_t consumed() const { return consumed_; }

private:
    bool refill() {
        at_ = 0;
        end_ = std::fread(block_.data(), 1, block_.size(), file_);
        return end_ > 0;
    }
    FILE *file_;
    std::vector<uint8_t> block_;
    size_t at_ = 0, end_ = 0, consumed_ = 0;
};

// The next line without its line end (LF or CRLF); false when the data
// ends first or the line runs past the header's limit.
bool next_line(Bytes &in, std::string &line) {
    line.clear();
    while (in.consumed() <= kMaxHeaderBytes) {
        const int c = in.next();
        if (c < 0) return false;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line += char(c);
    }
    return false;
}

struct Layout {
    int width = 0;
    int height = 0;
    bool bottomUp = false;    // "+Y": the first scanline is the bottom row
    bool rightToLeft = false; // "-X"
    double exposure = 1;      // the product of the EXPOSURE= lines
};

// "-Y H +X W" and its flips; rotated layouts (X first) are refused.
bool parse_resolution(const std::string &line, Layout &layout, std::string &error) {
    char ySign, xSign;
    long long height, width;
    char rest;
    if (std::sscanf(line.c_str(), "%cY %lld %cX %lld %c", &ySign, &height, &xSign, &width, &rest) != 4 ||
        (ySign != '-' && ySign != '+') || (xSign != '-' && xSign != '+')) {
        error = "HDR: unsupported resolution line (only -Y H +X W and its flips)";
        return false;
    }
    if (width < 1 || height < 1) {
        error = "HDR: the resolution line gives no pixels";
        return false;
    }
    error = claim_refusal(uint64_t(width), uint64_t(height));
    if (!error.empty()) return false;
    layout.width = int(width);
    layout.height = int(height);
    layout.bottomUp = ySign == '+';
    layout.rightToLeft = xSign == '-';
    return true;
}

// An EXPOSURE= line's factor; false unless it is a positive finite number.
bool parse_exposure(const std::string &value, double &factor) {
    const char *start = value.c_str();
    char *end = nullptr;
    factor = std::strtod(start, &end);
    while (end != start && (*end == ' ' || *end == '\t')) ++end;
    return end != start && *end == '\0' && std::isfinite(factor) && factor > 0;
}

bool read_header(Bytes &in, Layout &layout, std::string &error) {
    std::string line;
    if (!next_line(in, line) || (line.rfind("#?RADIANCE", 0) != 0 && line.rfind("#?RGBE", 0) != 0)) {
        error = "HDR: not a Radiance picture (no #?RADIANCE line)";
        return false;
    }
    for (;;) {
        const bool gotLine = next_line(in, line);
        if (in.consumed() > kMaxHeaderBytes) {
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
        if (line.rfind("EXPOSURE=", 0) == 0) {
            double factor;
            const bool parsed = parse_exposure(line.substr(9), factor);
            // The pixels are scaled by 1 / the product, in float: it must
            // stay finite and above zero there too.
            const float scale = parsed ? float(1 / (layout.exposure * factor)) : 0;
            if (!parsed || !std::isfinite(scale) || !(scale > 0)) {
                error = "HDR: bad EXPOSURE= line (expected a positive number)";
                return false;
            }
            layout.exposure *= factor;
        }
    }
    if (!next_line(in, line)) {
        error = "HDR: the file is truncated before its resolution line";
        return false;
    }
    return parse_resolution(line, layout, error);
}

const char kTruncated[] = "HDR: the file is truncated";

// One scanline of width RGBE pixels into out (4 bytes each).
bool read_scanline(Bytes &in, int width, uint8_t *out, std::string &error) {
    uint8_t start[4];
    if (!in.read(start, 4)) {
        error = kTruncated;
        return false;
    }
    const bool runLength = width >= 8 && width < 32768 && start[0] == 2 && start[1] == 2 &&
                           (start[2] & 0x80) == 0;
    if (runLength) {
        if (((start[2] << 8) | start[3]) != width) {
            error = "HDR: scanline length does not match the width";
            return false;
        }
        for (int channel = 0; channel < 4; ++channel) {
            for (int x = 0; x < width;) {
                int count = in.next();
                if (count < 0) {
                    error = kTruncated;
                    return false;
                }
                const bool run = count > 128;
                if (run) count -= 128;
                if (count == 0 || count > width - x) {
                    error = "HDR: bad run length in a scanline";
                    return false;
                }
                if (run) {
                    const int value = in.next();
                    if (value < 0) {
                        error = kTruncated;
                        return false;
                    }
                    for (int i = 0; i < count; ++i, ++x) out[4 * x + channel] = uint8_t(value);
                } else {
                    for (int i = 0; i < count; ++i, ++x) {
                        const int value = in.next();
                        if (value < 0) {
                            error = kTruncated;
                            return false;
                        }
                        out[4 * x + channel] = uint8_t(value);
                    }
                }
            }
        }
        return true;
    }
    // Flat pixels, where (1, 1, 1, n) repeats the previous pixel.
    int shift = 0;
    uint8_t p[4];
    std::memcpy(p, start, 4);
    for (int x = 0; x < width;) {
        if (x > 0 && !in.read(p, 4)) {
            error = kTruncated;
            return false;
        }
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            const long long repeat = (long long)p[3] << shift;
            if (x == 0 || shift > 16 || repeat > width - x) {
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

std::string decode_hdr(Source &source, RowSink &sink) {
    Bytes in(source.file);
    Layout layout;
    std::string error;
    if (!read_header(in, layout, error)) return error;
    PictureInfo picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.samples = Samples::Linear;
    picture.format = "Radiance HDR";
    picture.linearScale = 1 / layout.exposure;
    error = sink.begin(picture);
    if (!error.empty()) return error;
    std::vector<uint8_t> scanline(size_t(layout.width) * 4);
    std::vector<float> row(size_t(layout.width) * 4);
    for (int line = 0; line < layout.height; ++line) {
        if (!read_scanline(in, layout.width, scanline.data(), error)) return error;
        for (int x = 0; x < layout.width; ++x) {
            const uint8_t *rgbe = scanline.data() + 4 * x;
            const int column = layout.rightToLeft ? layout.width - 1 - x : x;
            float *pixel = row.data() + 4 * size_t(column);
            const float scale = rgbe[3] == 0 ? 0.0f : std::ldexp(1.0f, int(rgbe[3]) - 136);
            for (int c = 0; c < 3; ++c) pixel[c] = rgbe[3] == 0 ? 0.0f : (rgbe[c] + 0.5f) * scale;
            pixel[3] = 1;
        }
        sink.linear_row(layout.bottomUp ? layout.height - 1 - line : line, row.data());
    }
    return "";
}

}  // namespace envmap
