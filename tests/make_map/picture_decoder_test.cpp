// The picture decoders against pictures our own encoders made: every
// format's layouts come back as stored, top row first, each row once; the
// EXIF orientation, inks, exposure lines and harmless JPEG faults are read
// as their formats define.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "collecting_sink.h"
#include "exif_orientation.h"
#include "picture_writers.h"
#include "tga_writer.h"

namespace make_map_test {
namespace {

using envmap::Bytes;

// R, G from the position, B a hash of it, A a third pattern: no two
// neighbours alike, so a row or column out of place shows.
Bytes pattern_rgba(int width, int height) {
    // The picture is R, G, B, A bytes with the top row first, the same layout that
    // largest_difference expects of the decoded pixels.
    Bytes out(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = out.data() + 4 * (size_t(y) * width + x);
            // The ramp spans the full range, so in a 37-pixel row x = 1 gives 7 and x = 36 gives
            // 255. The max keeps a picture one pixel wide or high from dividing by zero, which the
            // interlaced 1 x 1 case needs.
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = uint8_t((x * 7 + y * 13) % 256);
            // Alpha runs from 56 to 255, so no pixel is fully transparent, and a decoder that
            // fills in 255 instead of reading alpha shows up as a difference.
            p[3] = uint8_t(255 - (x * 3 + y * 5) % 200);
        }
    return out;
}

// A smooth picture for lossy JPEG: R, G ramps, B constant.
Bytes smooth_rgb(int width, int height) {
    Bytes out(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = out.data() + 3 * (size_t(y) * width + x);
            // Width and height must both be at least 2 here, as the ramps divide by one less than
            // each; the smallest picture asked for is 16 x 8.
            p[0] = uint8_t(x * 255 / (width - 1)), p[1] = uint8_t(y * 255 / (height - 1)), p[2] = 96;
        }
    return out;
}

// Copies the first three of each four bytes. The length must be a multiple of 4, because each step
// reads three bytes from its start.
Bytes drop_alpha(const Bytes &rgba) {
    Bytes out;
    for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return out;
}

// The largest channel difference between rgba and the decoded picture
// (alpha compared when withAlpha, else expected 255).
int largest_difference(const Bytes &expected, bool withAlpha, const Decoded &got) {
    int worst = 0;
    const size_t pixels = expected.size() / (withAlpha ? 4 : 3);
    // A wrong size returns 1000, more than two bytes can differ by, so every tolerance in these
    // tests fails and the loop below cannot read past the decoded pixels.
    if (got.srgb.size() != pixels * 4) return 1000;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c) {
            // The expected data steps by 3 or 4 bytes a pixel, the decoded data by 4. Without
            // alpha, pixel 2's green is expected[7] and compares with got.srgb[9], while its
            // fourth channel must be 255.
            const int want = c < 3 || withAlpha ? expected[i * (withAlpha ? 4 : 3) + size_t(c)] : 255;
            worst = std::max(worst, std::abs(want - got.srgb[4 * i + size_t(c)]));
        }
    return worst;
}

// Checks everything but the pixel values, which each test compares itself with a tolerance that
// suits the format. It suits only pictures stored upright, since it demands orientation 1; the
// orientation tests therefore check their fields directly.
void expect_picture(const Decoded &got, int width, int height, const char *format, envmap::Samples samples) {
    EXPECT_EQ(got.error, "");
    EXPECT_TRUE(got.complete()) << got.misuse;
    EXPECT_EQ(got.info.width, width);
    EXPECT_EQ(got.info.height, height);
    EXPECT_EQ(got.info.format, format);
    EXPECT_EQ(got.info.orientation, 1);
    EXPECT_TRUE(got.info.samples == samples);
}

struct PngCase {
    const char *name;
    int width, height;
    envmap::PngOptions options;
};

// PNG is lossless, so the tolerance is 0. The odd sizes matter for the interlaced cases: 37 x 11
// and 13 x 29 are no multiples of the 8 x 8 interlace pattern, so its passes end in partial
// groups.
TEST(PngDecoder, PlainAndInterlacedComeBackExactly) {
    // The first flag of the options is alpha, the second interlacing. In the 3 x 1 picture only
    // passes 1, 4 and 6 hold a pixel each (x = 0, 2 and 1); the other four passes are empty and
    // have no rows in the file.
    const PngCase cases[] = {
        {"rgb", 37, 11, {}},
        {"rgba", 37, 11, {true, false, 0}},
        {"interlaced", 37, 11, {false, true, 0}},
        {"interlaced rgba", 13, 29, {true, true, 0}},
        {"interlaced 1 x 1", 1, 1, {false, true, 0}},
        {"interlaced 3 x 1, empty passes", 3, 1, {true, true, 0}},
    };
    for (const PngCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rgba = pattern_rgba(c.width, c.height);
        // The encoder reads 4 bytes a pixel with alpha and 3 without, so the bytes handed over
        // must match the option.
        const Bytes stored = c.options.alpha ? rgba : drop_alpha(rgba);
        const Decoded got = decode_bytes(envmap::encode_png_with(stored, c.width, c.height, c.options));
        expect_picture(got, c.width, c.height, "PNG", envmap::Samples::Srgb8);
        EXPECT_EQ(largest_difference(stored, c.options.alpha, got), 0);
    }
}

// Each case stores one row of four pixels by hand and lists the sixteen bytes it must become: grey
// is copied to R, G and B, palette entries are looked up, and alpha is 255 where the file gives
// none.
TEST(PngDecoder, EveryColourTypeAndDepthBecomesRgba8) {
    struct Case {
        const char *name;
        int colorType, bitDepth;
        // Depths below 8 are packed from the high bit down: 0xA0 is 1, 0, 1, 0, hence white,
        // black, white, black, and 0x01, 0x23 are the palette indices 0 to 3. 16-bit samples are
        // stored high byte first.
        Bytes rows;  // 4 pixels in 1 row, as stored
        // The palette is R, G, B triples. The alphas belong to its first entries and the rest are
        // opaque, so with {100, 200} the entries 2 and 3 come back with 255.
        Bytes palette, alphas;
        // For 16-bit samples the expected byte is both the high byte and the value divided by 257
        // and rounded: 0xABCD gives 171 either way, so the test accepts either reduction.
        Bytes rgba;  // what the decoder must hand over
    } cases[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, {0xA0}, {}, {},
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, {0, 17, 128, 255}, {}, {},
         {0, 0, 0, 255, 17, 17, 17, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, {0x00, 0x80, 0xAB, 0xCD, 0xFF, 0xFF, 0x01, 0x00}, {}, {},
         {0, 0, 0, 255, 171, 171, 171, 255, 255, 255, 255, 255, 1, 1, 1, 255}},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 30, 40, 50, 60, 70, 80}, {}, {},
         {10, 10, 10, 20, 30, 30, 30, 40, 50, 50, 50, 60, 70, 70, 70, 80}},
        {"palette 4-bit with tRNS", PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {100, 200},
         {1, 2, 3, 100, 4, 5, 6, 200, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16,
         {0xFF, 0xFF, 0, 0, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {},
         {255, 0, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded got = decode_bytes(envmap::encode_png_stored(c.rows, 4, 1, c.colorType, c.bitDepth, c.palette, c.alphas));
        expect_picture(got, 4, 1, "PNG", envmap::Samples::Srgb8);
        EXPECT_EQ(got.srgb, c.rgba);
    }
}

// The same picture goes through a plain file, a progressive one and one asked to have 100 scans.
// All must come back within the same loss, so the number of scans may not change the result
// noticeably or make the decoder refuse the file.
TEST(JpegDecoder, SequentialAndProgressiveComeBackClose) {
    const Bytes rgb = smooth_rgb(48, 40);
    envmap::JpegOptions progressive;
    progressive.progressive = true;
    envmap::JpegOptions hundredScans;
    hundredScans.scans = 100;
    for (const envmap::JpegOptions &options : {envmap::JpegOptions(), progressive, hundredScans}) {
        SCOPED_TRACE(options.scans);
        const Decoded got = decode_bytes(envmap::encode_jpeg_with(rgb, 48, 40, options));
        expect_picture(got, 48, 40, "JPEG", envmap::Samples::Srgb8);
        // JPEG is lossy, so a difference of 12 out of 255 is allowed. That is enough only because
        // the ramps are smooth; pattern_rgba's hash channel would lose far more.
        EXPECT_LE(largest_difference(rgb, false, got), 12);
    }
}

// One pixel list and one expected result serve all four descriptors, so a decoder that ignores
// either direction bit returns a flipped or mirrored picture and fails.
TEST(TgaDecoder, EveryStorageOrderComesBackTopRowFirst) {
    const Bytes rgba = pattern_rgba(19, 7);
    for (const uint8_t descriptor : {uint8_t(0), tga_writer::kTopFirst, tga_writer::kRightToLeft,
                                     uint8_t(tga_writer::kTopFirst | tga_writer::kRightToLeft)}) {
        SCOPED_TRACE(int(descriptor));
        tga_writer::Picture picture;
        picture.width = 19;
        picture.height = 7;
        picture.bpp = 32;
        // The low four bits of a TGA descriptor count the alpha bits, so 8 goes in beside the
        // direction bits.
        picture.descriptor = descriptor | 8;  // 8 alpha bits
        // Run-length packing goes with the two descriptors that store the top row first, so both
        // packings meet both horizontal directions without doubling the cases.
        picture.rle = descriptor & tga_writer::kTopFirst;
        for (size_t i = 0; i < rgba.size(); i += 4)  // B, G, R, A in the file
            picture.pixels.insert(picture.pixels.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
        // A TGA begins with no signature, unlike the other formats here, so this call also passes
        // a file name that ends in .tga.
        const Decoded got = decode_bytes(tga_writer::encode(picture), "picture.tga");
        expect_picture(got, 19, 7, "TGA", envmap::Samples::Srgb8);
        EXPECT_EQ(largest_difference(rgba, true, got), 0);
    }
}

// Linear pixels of a pattern, R, G, B, A, with values beyond 1.
std::vector<float> pattern_linear(int width, int height) {
    std::vector<float> out(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float *p = out.data() + 4 * (size_t(y) * width + x);
            // The 0.01 and 0.02 are not exact in binary, so rounding to half floats shows. B runs
            // from 0 to 4 in steps of 0.25, and its zeros are why largest_relative_difference
            // needs a smallest divisor.
            p[0] = 0.01f + x * 0.5f, p[1] = 0.02f + y * 0.25f, p[2] = float((x * 7 + y * 13) % 17) / 4;
            // Alpha alternates between 0.5 and 1 like a chessboard; both are exact in half and in
            // float.
            p[3] = 0.5f + float((x + y) % 2) / 2;
        }
    return out;
}

// The largest difference in R, G, B (and A when withAlpha; else A must be
// 1), relative to the value, or with sharedExponent to the pixel's largest
// channel (as RGBE stores it).
double largest_relative_difference(const std::vector<float> &expected, bool withAlpha, const Decoded &got,
                                   bool sharedExponent = false) {
    // A wrong number of samples fails any tolerance and keeps the loop within both arrays. The
    // expected data has four channels even when alpha is not compared.
    if (got.linear.size() != expected.size()) return 1e9;
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t pixel = i - i % 4;
        const double want = i % 4 == 3 && !withAlpha ? 1 : expected[i];
        const double largest = std::max({expected[pixel], expected[pixel + 1], expected[pixel + 2]});
        // RGBE gives R, G and B one exponent, so a small channel beside a large one loses its low
        // bits by design. If 0.01 beside 4 comes back as 0, the error counts as 0.01 / 4 = 0.0025
        // instead of 1.
        const double relativeTo = sharedExponent && i % 4 != 3 ? largest : std::abs(want);
        // The divisor is at least 0.01, so an expected 0 causes no division by zero and tiny
        // values are judged by nearly absolute error.
        worst = std::max(worst, std::abs(got.linear[i] - want) / std::max(0.01, relativeTo));
    }
    return worst;
}

// The Radiance header of encode_hdr's file turned into another one.
Bytes with_hdr_header(const Bytes &file, const std::string &from, const std::string &to) {
    // The whole file goes into the string, pixel bytes and zeros included, which the iterator
    // constructor keeps. The first match is the one replaced, and the header stands before the
    // pixels.
    const std::string text(file.begin(), file.end());
    const size_t at = text.find(from);
    // When the text is not there the result is empty, so the case fails in the decoder instead of
    // passing on an unchanged file. This ties the callers to the exact header that encode_hdr
    // writes.
    if (at == std::string::npos) return {};
    std::string changed = text.substr(0, at) + to + text.substr(at + from.size());
    return Bytes(changed.begin(), changed.end());
}

std::vector<float> rgb_of(const std::vector<float> &rgba) {
    std::vector<float> out;
    for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return out;
}

// Each case is the same picture after decoding, whatever its file looks like: the pixels are
// stored flipped and the header says so, or only the header text changes.
TEST(HdrDecoder, FlipsCrlfAndExposureAsTheFormatDefines) {
    // The sides differ, so a decoder that mixes them up fails, and 12 is above 8, the smallest
    // width the run-length form of Radiance rows allows.
    const int w = 12, h = 5;
    const std::vector<float> picture = pattern_linear(w, h);
    // The same picture stored bottom row first, and right to left.
    std::vector<float> upsideDown(picture.size()), mirrored(picture.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                // Row 0 goes to row 4 and back, so a decoder that honours +Y restores the picture.
                // In mirrored, column 0 goes to column 11 in the same way for -X.
                upsideDown[4 * (size_t(h - 1 - y) * w + x) + c] = picture[4 * (size_t(y) * w + x) + c];
                mirrored[4 * (size_t(y) * w + (w - 1 - x)) + c] = picture[4 * (size_t(y) * w + x) + c];
            }
    // With h = 5 and w = 12 this is "5 +X 12", so the cases search for "-Y 5 +X 12" and change
    // only the sign or the X part.
    const std::string size = std::to_string(h) + " +X " + std::to_string(w);
    const Bytes plain = envmap::encode_hdr(rgb_of(picture), w, h);
    struct Case {
        const char *name;
        Bytes file;
        // EXPOSURE lines multiply, and the scale is the reciprocal of their product: 2 and 4 give
        // 1 / 8 = 0.125. The pixels are still compared with the unscaled picture, so the decoder
        // must report the scale and leave the samples as stored.
        double scale;  // linearScale expected
    } cases[] = {
        {"plain", plain, 1},
        {"flat", envmap::encode_hdr(rgb_of(picture), w, h, false), 1},
        {"+Y", with_hdr_header(envmap::encode_hdr(rgb_of(upsideDown), w, h), "-Y " + size, "+Y " + size), 1},
        {"-X", with_hdr_header(envmap::encode_hdr(rgb_of(mirrored), w, h), "-Y " + size,
                               "-Y " + std::to_string(h) + " -X " + std::to_string(w)), 1},
        {"CRLF", with_hdr_header(plain, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + size + "\n",
                                 "#?RADIANCE\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n-Y " + size + "\r\n"), 1},
        {"EXPOSURE", with_hdr_header(plain, "FORMAT=", "EXPOSURE=2\nEXPOSURE= 4.0 \r\nFORMAT="), 0.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded got = decode_bytes(c.file);
        expect_picture(got, w, h, "Radiance HDR", envmap::Samples::Linear);
        EXPECT_DOUBLE_EQ(got.info.linearScale, c.scale);
        // RGBE keeps 8 bits of mantissa for the largest channel.
        EXPECT_LT(largest_relative_difference(picture, false, got, true), 0.01);
    }
}

// Every case encodes the same linear picture and must return it at the same size, whatever the
// part, tile, window or compression layout.
TEST(ExrDecoder, EveryLayoutAndSampleTypeComesBack) {
    // Tiles of 16 cut 21 x 18 into 2 x 2, the right ones 5 pixels wide and the bottom ones 2 high.
    const int w = 21, h = 18;  // tiles of 16 leave partial ones
    const std::vector<float> picture = pattern_linear(w, h);
    struct Case {
        const char *name;
        envmap::ExrOptions options;
        double lossyTolerance = 0;  // for a lossy compression; else the samples' own precision
    };
    using envmap::ExrChannels;
    // The options are, in order: channels, half samples, tiled, multi-part, the data window's
    // origin x and y, the compression, and the tile width and height where given.
    const Case cases[] = {
        {"scanline half RGB", {ExrChannels::Rgb, true, false, false, 0, 0, "zip"}},
        {"scanline float RGBA", {ExrChannels::Rgba, false, false, false, 0, 0, "piz"}},
        {"scanline half Y", {ExrChannels::Y, true, false, false, 0, 0, "none"}},
        {"tiled half RGBA", {ExrChannels::Rgba, true, true, false, 0, 0, "zip"}},
        {"tiled float Y", {ExrChannels::Y, false, true, false, 0, 0, "rle"}},
        {"moved data window", {ExrChannels::Rgba, false, false, false, -7, 300, "zip"}},
        {"multi-part scanline", {ExrChannels::Rgb, true, false, true, 0, 0, "zip"}},
        {"multi-part tiled", {ExrChannels::Rgba, false, true, true, 3, -2, "zip"}},
        // Claimed tiles are not made: each is read as the data window cuts it.
        {"one tile far larger than the picture", {ExrChannels::Rgba, true, true, false, 0, 0, "zip", 4096, 4096}},
        {"tiles one pixel wide", {ExrChannels::Rgb, true, true, false, 0, 0, "zip", 1, 7}},
        // A channel the picture's colours do not use is decoded aside.
        {"scanline half RGB and depth", {ExrChannels::RgbDepth, true, false, false, 0, 0, "zip"}},
        {"tiled float RGB and depth", {ExrChannels::RgbDepth, false, true, false, 0, 0, "none"}},
        // Decoded by the library's C++ reader.
        {"scanline DWAB", {ExrChannels::Rgb, false, false, false, 0, 0, "dwab"}, 0.15},
        {"scanline DWAA", {ExrChannels::Rgb, true, false, false, 0, 0, "dwaa"}, 0.15},
        {"tiled DWAA", {ExrChannels::Rgb, true, true, false, 0, 0, "dwaa"}, 0.15},
        {"scanline PXR24", {ExrChannels::Rgb, true, false, false, 0, 0, "pxr24"}},
        {"tiled ZIPS", {ExrChannels::Rgb, true, true, false, 0, 0, "zips"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = envmap::encode_exr(picture, w, h, c.options);
        // An empty file means the encoder failed. The assertion then ends the whole test, so the
        // later cases do not run.
        ASSERT_FALSE(file.empty());
        const Decoded got = decode_bytes(file);
        expect_picture(got, w, h, "OpenEXR", envmap::Samples::Linear);
        std::vector<float> expected = picture;
        // A file with Y alone keeps only the picture's R values, and the decoder must hand that
        // grey over in all three colours.
        if (c.options.channels == ExrChannels::Y)
            for (size_t i = 0; i < expected.size(); i += 4) expected[i + 1] = expected[i + 2] = expected[i];
        const bool alpha = c.options.channels == ExrChannels::Rgba;
        // A half has 10 stored mantissa bits, so rounding to it costs up to about 0.0005 of a
        // value; 2e-3 leaves room for that. Floats must come back practically unchanged. PXR24
        // needs no tolerance of its own, as it is lossless for the halves stored here.
        const double tolerance = c.lossyTolerance > 0 ? c.lossyTolerance : c.options.half ? 2e-3 : 1e-6;
        EXPECT_LT(largest_relative_difference(expected, alpha, got), tolerance);
    }
}

// The picture is the display window: where the data window covers it, its
// pixels; elsewhere black and transparent; data outside it is dropped.
TEST(ExrDecoder, TheDisplayWindowIsThePicture) {
    struct Case {
        const char *name;
        int displayWidth, displayHeight;
        // The data window's origin is relative to the display window, which starts at 0, 0, and it
        // may be negative or lie outside. At x = -3 with width 14, display columns 0 to 7 show
        // data columns 3 to 10.
        int dataX, dataY, dataWidth, dataHeight;
        bool tiled;
    };
    const Case cases[] = {
        {"the middle of a panorama", 16, 8, 4, 2, 8, 4, false},
        {"a sky, its top rows", 16, 8, 0, 0, 16, 5, false},
        {"the middle, tiled", 16, 8, 3, 1, 9, 5, true},
        {"data beyond the display window", 8, 4, -3, 1, 14, 5, true},
        {"data beside the display window", 8, 4, 8, 0, 4, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> data = pattern_linear(c.dataWidth, c.dataHeight);
        envmap::ExrOptions options;
        options.channels = envmap::ExrChannels::Rgba;
        // Full floats let the comparison below ask for exact equality; as halves, 0.01 would
        // already differ.
        options.half = false;
        options.tiled = c.tiled;
        // Tiles of 4 x 3 do not divide the tiled cases' windows evenly: 9 x 5 makes 3 x 2 tiles,
        // the last one 1 pixel wide and 2 high.
        options.tileWidth = 4, options.tileHeight = 3;
        options.originX = c.dataX, options.originY = c.dataY;
        options.displayWidth = c.displayWidth, options.displayHeight = c.displayHeight;
        const Decoded got = decode_bytes(envmap::encode_exr(data, c.dataWidth, c.dataHeight, options));
        expect_picture(got, c.displayWidth, c.displayHeight, "OpenEXR", envmap::Samples::Linear);
        // Zeros are both black and transparent, so whatever the loop skips already holds its
        // expected value. For the data beside the window the loop skips every pixel and the whole
        // picture stays zero.
        std::vector<float> expected(size_t(c.displayWidth) * c.displayHeight * 4, 0.0f);
        for (int y = 0; y < c.displayHeight; ++y)
            for (int x = 0; x < c.displayWidth; ++x) {
                // u and v are the same pixel counted from the data window's corner; out of range
                // means that no data covers it.
                const int u = x - c.dataX, v = y - c.dataY;
                if (u < 0 || v < 0 || u >= c.dataWidth || v >= c.dataHeight) continue;
                std::copy_n(data.begin() + 4 * (long(v) * c.dataWidth + u), 4,
                            expected.begin() + 4 * (long(y) * c.displayWidth + x));
            }
        EXPECT_EQ(got.linear, expected);
    }
}

// The decoder reports the orientation and leaves the pixels unturned: the width stays 16 even for
// 5 to 8, which swap the sides when applied.
TEST(Orientation, EveryExifValueIsReportedFromJpegAndPng) {
    const Bytes rgb = smooth_rgb(16, 8);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // Exif blocks come in either byte order, and an orientation read in the wrong one would be
        // 256 times too large.
        for (const bool bigEndian : {true, false}) {
            envmap::JpegOptions options;
            options.orientation = orientation;
            options.bigEndianExif = bigEndian;
            const Decoded jpeg = decode_bytes(envmap::encode_jpeg_with(rgb, 16, 8, options));
            EXPECT_EQ(jpeg.error, "");
            EXPECT_EQ(jpeg.info.orientation, orientation);
            EXPECT_EQ(jpeg.info.width, 16);  // as stored
        }
        envmap::PngOptions options;
        options.orientation = orientation;
        const Decoded png = decode_bytes(envmap::encode_png_with(rgb, 16, 8, options));
        EXPECT_EQ(png.error, "");
        EXPECT_EQ(png.info.orientation, orientation);
    }
}

// The first EXIF block tells, even when it says 1 and another follows; a
// PNG's eXIf counts after the pixels too and behind the "Exif\0\0" some
// writers put first.
TEST(Orientation, TheFirstExifBlockCountsWhereverItIs) {
    const Bytes rgb = smooth_rgb(16, 8);
    auto jpeg = [&](int first, int second) {
        envmap::JpegOptions options;
        options.orientation = first, options.secondOrientation = second;
        return envmap::encode_jpeg_with(rgb, 16, 8, options);
    };
    auto png = [&](bool afterPixels, bool prefix, bool interlaced) {
        envmap::PngOptions options;
        options.orientation = 6, options.exifAfterPixels = afterPixels, options.exifPrefix = prefix;
        options.interlaced = interlaced;
        return envmap::encode_png_with(rgb, 16, 8, options);
    };
    // An orientation of 1 equals the answer for a file without Exif, so "1 then 6" tells a decoder
    // that stops at the first block from one that takes the first value other than 1.
    struct Case {
        const char *name;
        Bytes file;
        bool piped;
        int orientation;
    };
    const Case cases[] = {
        {"JPEG, 1 then 6", jpeg(1, 6), false, 1},
        {"JPEG, 1 then 6, from a pipe", jpeg(1, 6), true, 1},
        {"JPEG, 6 then 1", jpeg(6, 1), false, 6},
        {"PNG, after the pixels", png(true, false, false), false, 6},
        {"PNG, after the pixels, from a pipe", png(true, false, false), true, 6},
        {"interlaced PNG, after the pixels", png(true, false, true), false, 6},
        {"PNG, behind Exif", png(false, true, false), false, 6},
        {"PNG, behind Exif, from a pipe", png(false, true, false), true, 6},
        {"PNG, after the pixels, behind Exif", png(true, true, false), false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded got = c.piped ? decode_piped(c.file) : decode_bytes(c.file);
        EXPECT_EQ(got.error, "");
        EXPECT_TRUE(got.complete()) << got.misuse;
        EXPECT_EQ(got.info.orientation, c.orientation);
    }
}

TEST(Orientation, DamagedOrMissingExifMeansAsStored) {
    const Bytes good = envmap::exif_tiff(6, false);
    // The undamaged block must read as 6 first; otherwise the damaged copies below would return 1
    // for the wrong reason.
    ASSERT_EQ(envmap::exif_orientation(good.data(), good.size()), 6);
    // Valid orientations are 1 to 8, so 9 must count as none.
    Bytes outOfRange = envmap::exif_tiff(9, true);
    // The block is little-endian and 38 bytes long: an 8-byte TIFF header with the directory's
    // offset at 4, the entry count at 8, 12-byte entries at 10 and 22, and 4 closing bytes. The
    // second entry is the orientation, with its tag at 22 and its type at 24.
    Bytes farDirectory = good, wrongMagic = good, wrongType = good, manyEntries = good;
    farDirectory[4] = 0xF0;  // IFD0 beyond the block
    wrongMagic[2] = 43;
    wrongType[24] = 4;  // the orientation entry's type: LONG
    manyEntries[8] = 0xFF, manyEntries[9] = 0xFF;  // 65535 entries in a 38-byte block...
    manyEntries[22] = 0x13;                        // ...and none of them the orientation
    // The copy of 25 bytes ends inside the orientation entry's type field, and the empty block may
    // pass a null pointer with size 0. Neither may be read past its end.
    for (const Bytes &block : {outOfRange, farDirectory, manyEntries, wrongMagic, wrongType,
                               Bytes(good.begin(), good.begin() + 25), Bytes()})
        EXPECT_EQ(envmap::exif_orientation(block.data(), block.size()), 1);
    const Bytes app1 = [&] {
        Bytes b{'E', 'x', 'i', 'f', 0, 0};
        b.insert(b.end(), good.begin(), good.end());
        return b;
    }();
    EXPECT_EQ(envmap::jpeg_app1_orientation(app1.data(), app1.size()), 6);
    EXPECT_EQ(envmap::jpeg_app1_orientation(good.data(), good.size()), 1);  // no Exif prefix: XMP or such
}

// Every pixel is stored as four inks, and the decoder must turn them into R, G, B with alpha 255.
// Ink alone on white gives the complement: full cyan becomes 0, 255, 255.
TEST(JpegDecoder, InksBecomeRgb) {
    // Four patches: cyan, magenta, yellow ink alone, then black ink alone.
    const int w = 32, h = 16;
    const uint8_t inks[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}};
    const uint8_t rgb[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
    struct Case {
        const char *name;
        envmap::JpegInks inks;
        // YCCK has no case without the marker, since only Adobe's marker tells it from CMYK; four
        // components without one are taken as CMYK.
        bool adobe;  // Adobe files store inverted inks
    } cases[] = {{"CMYK, Adobe", envmap::JpegInks::Cmyk, true},
                 {"YCCK, Adobe", envmap::JpegInks::Ycck, true},
                 {"CMYK, no Adobe marker", envmap::JpegInks::Cmyk, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Each patch is 8 pixels wide, the width of one JPEG block, so x / 8 picks the
                    // patch and the hard edges fall between blocks.
                    const uint8_t ink = inks[x / 8][k];
                    // Cyan alone is 255, 0, 0, 0 as ink and is stored as 0, 255, 255, 255 in an
                    // Adobe file. The expected colours are the same both ways.
                    pixels[4 * (size_t(y) * w + x) + k] = c.adobe ? uint8_t(255 - ink) : ink;
                }
        envmap::JpegOptions options;
        options.quality = 95;
        options.inks = c.inks;
        options.adobeMarker = c.adobe;
        const Decoded got = decode_bytes(envmap::encode_jpeg_with(pixels, w, h, options));
        expect_picture(got, w, h, "JPEG", envmap::Samples::Srgb8);
        for (int patch = 0; patch < 4; ++patch) {
            // Row 8 and columns 4, 12, 20 and 28 lie away from the patch edges, where compression
            // can blend neighbouring colours.
            const uint8_t *p = got.srgb.data() + 4 * (size_t(8) * w + patch * 8 + 4);  // each patch's middle
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], rgb[patch][ch], 6) << "patch " << patch;
            EXPECT_EQ(p[3], 255);
        }
    }
}

// The bytes with extra inserted before the first marker code marker.
Bytes inserted_before_marker(Bytes jpeg, uint8_t marker, const Bytes &extra) {
    // The search starts behind the two bytes that open every JPEG. The picture is passed by value,
    // so the caller's clean copy stays as it was.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) {
            jpeg.insert(jpeg.begin() + long(i), extra.begin(), extra.end());
            return jpeg;
        }
    // Without the marker the result is empty, and the decode that follows fails instead of passing
    // on an undamaged file.
    return {};
}

TEST(JpegDecoder, HarmlessFaultsAreAcceptedWithOneWarning) {
    const Bytes rgb = smooth_rgb(32, 16);
    const Bytes clean = envmap::encode_jpeg(rgb, 32, 16, 90);
    Bytes jfif3 = clean;
    // The edit below relies on this layout: two bytes of start marker, two of APP0 marker and two
    // of length put "JFIF" at 6, its closing zero at 10 and the version at 11 and 12.
    ASSERT_EQ(std::string(jfif3.begin() + 6, jfif3.begin() + 10), "JFIF");
    jfif3[11] = 3, jfif3[12] = 1;  // version 3.01
    // Two faults at different markers cause two warnings, which must share one line: the first in
    // full, then " (and 1 more)".
    Bytes twice = inserted_before_marker(clean, 0xDA, {1, 2, 3});
    twice = inserted_before_marker(twice, 0xC4, {7});
    struct Case {
        const char *name;
        Bytes file;
        const char *warning;
    } cases[] = {
        {"stray bytes", inserted_before_marker(clean, 0xDA, {0x00, 0x00, 0x00}),
         "warning: JPEG: Corrupt JPEG data: 3 extraneous bytes before marker 0xda\n"},
        {"JFIF 3.01", jfif3, "warning: JPEG: Warning: unknown JFIF revision number 3.01\n"},
        {"stray bytes twice", twice, " (and 1 more)\n"},
    };
    const Decoded reference = decode_bytes(clean);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture covers only the decode and is read before any check, so gtest's own output
        // cannot mix with the warning.
        testing::internal::CaptureStderr();
        const Decoded got = decode_bytes(c.file, "camera.jpg");
        const std::string err = testing::internal::GetCapturedStderr();
        expect_picture(got, 32, 16, "JPEG", envmap::Samples::Srgb8);
        // The faults lie outside the compressed pixels, so the result must equal the clean file's
        // byte for byte, loss included.
        EXPECT_EQ(got.srgb, reference.srgb);
        // Whatever stands before the file name must hold no colon: both searches then find the
        // same first colon. If neither found one they would also agree, and the next check catches
        // that.
        EXPECT_EQ(err.find(": camera.jpg: warning: JPEG: "), err.find(':')) << err;
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(decode_bytes(clean).error, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// One picture of each format but TGA is offered to a sink that refuses it. The decoder must return
// the sink's words unchanged, with no prefix of its own, after announcing the picture exactly
// once.
TEST(Decoders, TheSinksRefusalStopsBeforeAnyRow) {
    const std::vector<float> linear = pattern_linear(16, 8);
    const Bytes files[] = {
        envmap::encode_png(drop_alpha(pattern_rgba(16, 8)), 16, 8),
        envmap::encode_jpeg(smooth_rgb(16, 8), 16, 8, 90),
        envmap::encode_hdr(rgb_of(linear), 16, 8),
        envmap::encode_exr(linear, 16, 8, {}),
    };
    for (const Bytes &file : files) {
        // The sink records into got, so each file needs a fresh one for its count to start at 0.
        Decoded got;
        CollectingSink sink(got);
        sink.refusal = "not this one";
        EXPECT_EQ(envmap::decode_picture_bytes(file.data(), file.size(), "x", sink), "not this one");
        EXPECT_EQ(got.begins, 1);
        EXPECT_TRUE(got.misuse.empty()) << got.misuse;
    }
}

TEST(Decoders, FilesAndPipesReadLikeBytes) {
    // mkdtemp writes the directory's final name over the X's, so this has to be a writable array,
    // not a pointer to a literal.
    char dir[] = "/tmp/decoder_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/picture.exr";
    const std::vector<float> linear = pattern_linear(16, 8);
    const Bytes exr = envmap::encode_exr(linear, 16, 8, {});
    const Bytes png = envmap::encode_png(drop_alpha(pattern_rgba(16, 8)), 16, 8);
    ASSERT_TRUE(tga_writer::write_file(path, exr));
    Decoded fromFile;
    CollectingSink fileSink(fromFile);
    EXPECT_EQ(envmap::decode_picture_file(path, fileSink), "");
    EXPECT_EQ(fromFile.linear, decode_bytes(exr).linear);
    // A pipe: the decoder reads the first bytes to tell the format, then
    // the rest, without seeking.
    const std::string fifo = std::string(dir) + "/pipe";
    // The PNG replaces the EXR under the same path, which is fine only because the file decode is
    // finished. The decoder sees just the name "pipe", which says nothing about the format.
    ASSERT_TRUE(tga_writer::write_file(path, png));
    // Opening a pipe for writing waits for a reader, so cat must run in the background or system
    // would not return before the decode below starts. The 0 therefore shows only that mkfifo
    // worked; a failed cat shows up in the decode.
    ASSERT_EQ(std::system(("mkfifo " + fifo + " && (timeout 20 cat " + path + " > " + fifo + " &)").c_str()), 0);
    Decoded fromPipe;
    CollectingSink pipeSink(fromPipe);
    EXPECT_EQ(envmap::decode_picture_file(fifo, pipeSink), "");
    EXPECT_EQ(fromPipe.srgb, decode_bytes(png).srgb);
    std::error_code ignored;
    // The error code overload does not throw, so trouble in cleaning up cannot fail the test.
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace make_map_test
