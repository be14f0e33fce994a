// Valid files of large pictures decode in memory that follows a row, a
// pass or a chunk, not the picture: a tiled OpenEXR whose tiles are one
// pixel wide, an interlaced PNG and a run-length TGA each decode in under
// 64 MiB; a file whose decoding would need more than its size allows (a
// progressive JPEG's coefficients, an OpenEXR chunk of many long lines)
// is refused from its header, from memory or a pipe alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "decode_cost.h"
#include "tga_writer.h"

namespace make_map_test {
namespace {

using envmap::Bytes;

// A smooth gradient with a little grain, as 8-bit R, G, B.
void gradient_row(int width, int y, uint8_t *out) {
    for (int x = 0; x < width; ++x) {
        const int grain = (x * 7 + y * 13) & 3;
        out[3 * x] = uint8_t((x >> 6) + grain), out[3 * x + 1] = uint8_t((y >> 6) + grain), out[3 * x + 2] = 128;
    }
}

Bytes tiled_exr(int width, int height, int tileWidth, int tileHeight) {
    envmap::ExrOptions options;
    options.tiled = true;
    options.tileWidth = tileWidth, options.tileHeight = tileHeight;
    return envmap::encode_exr_flat({0.5f, 0.25f, 0.125f, 1}, width, height, options);
}

// tile: > 0, tiled in tiles of tile x tile pixels.
Bytes dwa_exr(const char *compression, int width, int height, int tile = 0) {
    envmap::ExrOptions options;
    options.compression = compression;
    options.tiled = tile > 0;
    options.tileWidth = options.tileHeight = tile;
    return envmap::encode_exr_flat({0.5f, 0.25f, 0.125f, 1}, width, height, options);
}

Bytes interlaced_png(int width, int height) {
    envmap::PngOptions options;
    options.interlaced = true;
    return envmap::encode_png_rows_with(width, height, options,
                                        [&](int y, uint8_t *out) { gradient_row(width, y, out); });
}

// grain: the amplitude of noise on the gradient, as a photo's sensor adds.
Bytes progressive_jpeg(int width, int height, int grain = 0) {
    envmap::JpegOptions options;
    options.progressive = true;
    options.quality = 75;
    // No component's coefficients over 256 MiB, which AddressSanitizer's
    // limit in these tests would refuse the encoder.
    options.fullChroma = true;
    return envmap::encode_jpeg_rows(width, height, options, [&](int y, uint8_t *out) {
        gradient_row(width, y, out);
        for (int i = 0; grain > 0 && i < 3 * width; ++i) {
            uint32_t n = uint32_t(i) * 2654435761u ^ uint32_t(y) * 40503u;
            n ^= n >> 13, n *= 0x5bd1e995u, n ^= n >> 15;
            out[i] = uint8_t(std::min(255, out[i] + int(n % uint32_t(grain))));
        }
    });
}

// Runs of 128 pixels, the longest a packet holds, a colour each.
Bytes run_length_tga(int width, int height) {
    tga_writer::TgaFile header;
    header.imageType = 10;
    header.width = uint16_t(width), header.height = uint16_t(height);
    header.bpp = 32;
    Bytes file = tga_writer::serialize(header), row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[4 * size_t(x)] = uint8_t(x / 128), row[4 * size_t(x) + 1] = uint8_t(y / 64),
                           row[4 * size_t(x) + 2] = uint8_t(x / 128 + y), row[4 * size_t(x) + 3] = 255;
        const Bytes packets = tga_writer::rle_encode(row.data(), size_t(width), 4, size_t(width));
        file.insert(file.end(), packets.begin(), packets.end());
    }
    return file;
}

struct Case {
    const char *name;
    Bytes bytes;
    const char *name_of_file;
    Feed feed;
    size_t maxBytes;     // the file is at most this large
    const char *reason;  // the start of the refusal, or "" when it decodes
};

TEST(LargePictures, DecodeInMemoryOfTheirFileOrAreRefusedFromTheHeader) {
    const Bytes progressive = progressive_jpeg(7168, 7168);
    // A pipe's bytes after the end of its PNG are not read.
    Bytes endless = interlaced_png(8192, 4096);
    endless.resize(endless.size() + (96 << 20), 0);
    const Case cases[] = {
        // 16384 x 1024 pixels in tiles of 1 x 1024: 256 MiB in float.
        {"tiled OpenEXR", tiled_exr(16384, 1024, 1, 1024), "tiled.exr", Feed::Memory, 2 << 20, ""},
        {"interlaced PNG", interlaced_png(8192, 4096), "adam7.png", Feed::Memory, 1 << 20, ""},
        {"interlaced PNG from a pipe, 96 MiB after it", endless, "adam7.png", Feed::Pipe, 97 << 20, ""},
        {"run-length TGA", run_length_tga(8192, 4096), "runs.tga", Feed::Memory, 2 << 20, ""},
        {"run-length TGA from a pipe", run_length_tga(8192, 4096), "runs.tga", Feed::Pipe, 2 << 20, ""},
        // One chunk of 256 lines of 65536 pixels: 352 MiB decoded.
        {"DWAB OpenEXR", dwa_exr("dwab", 65536, 256), "lines.exr", Feed::Memory, 64 << 10,
         "OpenEXR: chunks of 65536 x 256 pixels"},
        // Through the library's C++ reader, which decodes DWAA.
        {"DWAA OpenEXR in one huge tile", dwa_exr("dwaa", 64, 32, 4096), "tile.exr", Feed::Memory, 64 << 10, ""},
        // 294 MiB of coefficients, several hundred per byte of the file.
        {"progressive JPEG", progressive, "progressive.jpg", Feed::Memory, 1 << 20,
         "JPEG: the 7168 x 7168 picture in several scans needs 294 MiB"},
        {"progressive JPEG from a pipe", progressive, "progressive.jpg", Feed::Pipe, 1 << 20,
         "JPEG: the 7168 x 7168 picture in several scans needs 294 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_LE(c.bytes.size(), c.maxBytes);
        const Cost cost = decode_in_child(c.bytes, c.name_of_file, c.feed);
        EXPECT_EQ(cost.error.substr(0, std::string(c.reason).size()), c.reason) << cost.error;
        EXPECT_GE(cost.peakGrowthKb, 0);
        EXPECT_LT(cost.peakGrowthKb, 64 * 1024);
        std::printf("%-30s %8zu bytes: %7ld KiB, %7.1f ms: %s\n", c.name, c.bytes.size(), cost.peakGrowthKb,
                    cost.cpuMs, cost.error.c_str());
    }
}

// A progressive photo's coefficients fill some 10 to 40 bytes per byte of
// its file: one of 294 MiB decodes, from memory and from a pipe, in
// little more than its coefficients.
TEST(LargePictures, ProgressivePhotosOverTheFloorDecode) {
    const Bytes photo = progressive_jpeg(7168, 7168, 64);
    ASSERT_GT(photo.size(), (size_t(294) << 20) / 40);
    ASSERT_LT(photo.size(), (size_t(294) << 20) / 10);
    for (const Feed feed : {Feed::Memory, Feed::Pipe}) {
        SCOPED_TRACE(feed == Feed::Pipe ? "from a pipe" : "from memory");
        const Cost cost = decode_in_child(photo, "photo.jpg", feed);
        EXPECT_EQ(cost.error, "");
        EXPECT_LT(cost.peakGrowthKb, (294 + 64) * 1024);
        std::printf("%zu bytes: %ld KiB, %.1f ms\n", photo.size(), cost.peakGrowthKb, cost.cpuMs);
    }
}

}  // namespace
}  // namespace make_map_test
