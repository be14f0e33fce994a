/*
 * Draws the benchmark's pictures, encodes them with tga_writer and notes where the pixel data of
 * each begins. make_bench_inputs draws one photo, converts it to several pixel layouts, adds
 * streams built for particular run lengths, and passes them to make_input. input_from_file fills
 * the same struct from the header of a ready-made file, but leaves the picture's pixels and colour
 * map alone. packet_stats then walks the encoded bytes of either kind, relying on pixelDataOffset,
 * bpp and the picture's size being set.
 */
#include "bench_inputs.h"

#include <cmath>
#include <cstdint>

using tga_writer::Bytes;
using tga_writer::Picture;

namespace {

// Both sides of each generated picture: 16,777,216 pixels, so 64 MiB of pixel data at 32 bits.
const int kSize = 4096;

struct Rgba {
    uint8_t r, g, b, a;
};

// xorshift64*: a fixed seed gives the same pictures on every run.
class Random {
public:
    // The seed must not be 0, because shifts and xors turn 0 into 0 and next would then return 0
    // for ever.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // The high half of the product is returned because its low bits depend on the low bits of
        // the state alone.
        return uint32_t((state_ * 0x2545F4914F6CDD1DULL) >> 32);
    }
    // The remainder runs from 0 to 2 * amplitude, so both ends are included: 14 takes a remainder
    // by 29 and gives -14 to 14. The amplitude must not be negative.
    int around(int amplitude) { return int(next() % uint32_t(2 * amplitude + 1)) - amplitude; }

private:
    uint64_t state_;
};

// Limits before narrowing, since a bare cast would wrap 260 round to 4 and turn a bright pixel
// dark.
uint8_t clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A landscape-like picture: a smooth sky, a sun and a wall of flat colour,
// textured ground with noise, and a softly graded foreground.
std::vector<Rgba> photo(int width, int height) {
    std::vector<Rgba> out(size_t(width) * height);
    Random random(20240611);
    const double pi = 3.14159265358979;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            // Three whole waves across the width, swinging between 0.37 and 0.47 of the height.
            const double horizon = 0.42 + 0.05 * std::sin(fx * 2 * pi * 3);
            const double sunX = fx - 0.75, sunY = fy - 0.15;
            Rgba p{0, 0, 0, 255};
            // The distance is measured in fractions of width and height, so the sun is round only
            // in a square picture. Its radius is about 0.077 of a side.
            if (sunX * sunX + sunY * sunY < 0.006) {
                p = {250, 236, 180, 255};
            } else if (fy < horizon) {
                // t stays at or below 120, so the largest sums are 210, 200 and 250 and need no
                // clamping.
                const int t = int(fy / horizon * 120);
                p = {uint8_t(90 + t), uint8_t(140 + t / 2), uint8_t(220 + t / 4), 255};
            } else if (fx > 0.1 && fx < 0.35 && fy > 0.55 && fy < 0.8) {
                p = {150, 60, 50, 255};
            } else if (fy < 0.85) {
                const int base = int((fy - horizon) * 200);
                // One draw is shared by the three channels, so the noise changes brightness more
                // than hue.
                const int n = random.around(14);
                p = {clamp8(60 + base + n), clamp8(110 + base / 2 + n), clamp8(40 + n / 2), 255};
            } else {
                // Grain of one level, drawn for each channel on its own.
                p = {clamp8(int(120 + 80 * fx) + random.around(1)),
                     clamp8(int(100 + 60 * fy) + random.around(1)),
                     clamp8(int(70 + 40 * fx * fy) + random.around(1)), 255};
            }
            out[size_t(y) * width + x] = p;
        }
    }
    return out;
}

// TGA stores blue first, then green, red and, at 32 bits, alpha, so the colour order of Rgba is
// turned round here.
Bytes to_bgr(const std::vector<Rgba> &in, bool alpha) {
    Bytes out;
    out.reserve(in.size() * (alpha ? 4 : 3));
    for (const Rgba &p : in) {
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
        if (alpha) out.push_back(p.a);
    }
    return out;
}

Bytes to_grey(const std::vector<Rgba> &in) {
    Bytes out;
    out.reserve(in.size());
    // The weights add up to 256, so the shift by 8 brings the sum back to a byte and white stays
    // 255.
    for (const Rgba &p : in) out.push_back(uint8_t((77 * p.r + 150 * p.g + 29 * p.b) >> 8));
    return out;
}

// 3 bits of red, 3 of green, 2 of blue: index and palette of 256 colours.
Bytes to_indices(const std::vector<Rgba> &in) {
    Bytes out;
    out.reserve(in.size());
    // The sun's 250, 236, 180 becomes 7 << 5 | 7 << 2 | 2, which is 254.
    for (const Rgba &p : in) out.push_back(uint8_t((p.r >> 5) << 5 | (p.g >> 5) << 2 | p.b >> 6));
    return out;
}

// The counterpart of to_indices, and bound to its bit layout: each entry is the middle of the
// colour range that maps to its index, in blue, green, red order. Entry 254 gives blue 160, green
// 240, red 240.
Bytes palette_bgr() {
    Bytes out;
    for (int i = 0; i < 256; ++i) {
        out.push_back(uint8_t((i & 3) * 64 + 32));
        out.push_back(uint8_t(((i >> 2) & 7) * 32 + 16));
        out.push_back(uint8_t((i >> 5) * 32 + 16));
    }
    return out;
}

// Neighbouring pixels made of such bytes are hardly ever equal, so a run-length encoder finds next
// to no runs.
Bytes noise_bytes(size_t count) {
    Bytes out(count);
    Random random(7);
    for (auto &b : out) b = uint8_t(random.next());
    return out;
}

Bytes flat_bytes(size_t pixels) {
    Bytes out;
    out.reserve(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) out.insert(out.end(), {160, 90, 40, 255});
    return out;
}

// In pixel order across rows: runs of 97 equal pixels, then 53 noisy ones.
// 4096 is no multiple of 150, so packets end at ever other places in a row.
Bytes across_rows_bytes(size_t pixels) {
    Bytes out;
    out.reserve(pixels * 4);
    Random random(99);
    for (size_t i = 0; i < pixels; ++i) {
        // Gives each run its own colour: pixel 310 is in segment 2 and gets 74, 22, 2. The
        // products wrap in a byte, but 37 steps never return to the colour just before.
        const size_t segment = i / 150;
        if (i % 150 < 97)
            out.insert(out.end(),
                       {uint8_t(segment * 37), uint8_t(segment * 11), uint8_t(segment), 255});
        else
            out.insert(out.end(), {uint8_t(random.next()), uint8_t(random.next()), 7, 255});
    }
    return out;
}

// 8-bit levels as in a grainy photo: runs of 2 to 10 equal pixels between
// stretches of 1 to 10 that each differ from the one before, over a slow
// gradient. Its packets average about 6 pixels.
Bytes grainy_levels(int width, int height) {
    Bytes out;
    out.reserve(size_t(width) * height);
    Random random(424242);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        // Each row starts afresh from the gradient, at 40 for the top row and 189 for the bottom
        // one when height is 4096.
        uint8_t level = uint8_t(40 + y * 150 / height);
        while (x < width) {
            const int run = 2 + int(random.next() % 9);
            // Both inner loops also stop at the width, so a row gets exactly width bytes however
            // long the last stretch was drawn.
            for (int i = 0; i < run && x < width; ++i, ++x) out.push_back(level);
            const int raw = 1 + int(random.next() % 10);
            for (int i = 0; i < raw && x < width; ++i, ++x) {
                // The step is 1 to 5, never 0, so the level differs from the one before even when
                // it wraps past 255.
                level = uint8_t(level + 1 + random.next() % 5);
                out.push_back(level);
            }
        }
    }
    return out;
}

BenchInput make_input(const std::string &name, int width, int height, int bpp, Bytes pixels,
                      bool rle, Bytes colorMap = {}, bool packetsAcrossRows = false) {
    BenchInput input;
    input.name = name;
    Picture &p = input.picture;
    p.width = width;
    p.height = height;
    p.bpp = bpp;
    p.pixels = std::move(pixels);
    p.colorMap = std::move(colorMap);
    p.rle = rle;
    p.packetsAcrossRows = packetsAcrossRows;
    // Must come after all the fields above are set, as the encoder is given the whole picture.
    input.file = tga_writer::encode(p);
    // The 18-byte TGA header and the colour map come before the pixels; the sum holds as long as
    // the encoder writes no image ID. It reads p.colorMap because the parameter has been moved
    // from.
    input.pixelDataOffset = 18 + p.colorMap.size();
    input.fileSize = input.file.size();
    return input;
}

}  // namespace

std::vector<BenchInput> make_bench_inputs() {
    std::vector<BenchInput> inputs;
    const std::vector<Rgba> picture = photo(kSize, kSize);
    const size_t pixels = picture.size();
    inputs.push_back(
        make_input("photo 32-bit plain", kSize, kSize, 32, to_bgr(picture, true), false));
    inputs.push_back(make_input("photo 32-bit rle", kSize, kSize, 32, to_bgr(picture, true), true));
    inputs.push_back(
        make_input("photo 24-bit plain", kSize, kSize, 24, to_bgr(picture, false), false));
    inputs.push_back(
        make_input("photo 24-bit rle", kSize, kSize, 24, to_bgr(picture, false), true));
    inputs.push_back(make_input("photo grey 8-bit rle", kSize, kSize, 8, to_grey(picture), true));
    inputs.push_back(make_input("photo mapped 8-bit plain", kSize, kSize, 8, to_indices(picture),
                                false, palette_bgr()));
    inputs.push_back(make_input("photo mapped 8-bit rle", kSize, kSize, 8, to_indices(picture),
                                true, palette_bgr()));
    // The same bytes serve below as grey levels and as palette indices, so those two inputs differ
    // in colour lookup and not in pixel data.
    const Bytes grain = grainy_levels(kSize, kSize);
    inputs.push_back(make_input("grainy grey 8-bit rle", kSize, kSize, 8, grain, true));
    inputs.push_back(
        make_input("grainy mapped 8-bit rle", kSize, kSize, 8, grain, true, palette_bgr()));
    inputs.push_back(make_input("flat 32-bit rle", kSize, kSize, 32, flat_bytes(pixels), true));
    inputs.push_back(
        make_input("noise 32-bit rle", kSize, kSize, 32, noise_bytes(pixels * 4), true));
    inputs.push_back(make_input("across rows 32-bit rle", kSize, kSize, 32,
                                across_rows_bytes(pixels), true, {}, true));
    return inputs;
}

// The checks come before the first write, so input is untouched when this returns false.
bool input_from_file(const std::string &name, Bytes file, BenchInput *input) {
    if (file.size() < 18) return false;
    const uint8_t *h = file.data();
    const int type = h[2];
    // Types 1, 2 and 3 are colour-mapped, true-colour and grey; adding 8 gives the run-length form
    // of each.
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    input->name = name;
    Picture &p = input->picture;
    // TGA's 16-bit numbers are little-endian: bytes 0x00, 0x10 make 4096.
    p.width = h[12] | h[13] << 8;
    p.height = h[14] | h[15] << 8;
    p.bpp = h[16];
    p.descriptor = h[17];
    p.rle = type >= 9;
    // Skips the header, the image ID and the colour map, if there is one. With no ID and 256
    // entries of 24 bits that is 18 + 0 + 768 = 786.
    input->pixelDataOffset = 18 + h[0] + (h[1] == 1 ? size_t(h[5] | h[6] << 8) * (h[7] / 8) : 0);
    input->fileSize = file.size();
    // Moved last, because the lines above still read the bytes and the size of file.
    input->file = std::move(file);
    return true;
}

// Meant for run-length inputs, since every packet's first byte is taken as a header. An input
// without pixels never enters the loop, so a width of 0 is not divided by.
PacketStats packet_stats(const BenchInput &input) {
    const Bytes &f = input.file;
    const size_t size = size_t(input.bytesPerPixel());
    const size_t width = size_t(input.picture.width);
    PacketStats stats;
    size_t element = 0, at = input.pixelDataOffset;
    while (element < input.pixels() && at < f.size()) {
        const size_t header = f[at++];
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels. 0x83 is
        // a run of 4 with one pixel stored, 0x03 is 4 stored pixels.
        const size_t count = (header & 0x7F) + 1;
        at += (header & 0x80) ? size : count * size;
        // With width 100, a packet over elements 95 to 104 has one row end inside, 104 / 100 - 95
        // / 100; one over 90 to 99 ends with the row and adds 0.
        const size_t end = element + count;
        // Row ends strictly inside (element, end): multiples of width there.
        stats.rowEndsInside += (end - 1) / width - element / width;
        ++stats.packets;
        element = end;
    }
    return stats;
}
