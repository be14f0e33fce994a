// Conversion of decoded pictures of every kind into the texture's R, G, B, A
// texels. Pixel buffers are sized exactly, so the sanitizer build catches a
// read past them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "texture_pixels.h"

namespace {

using Texel = std::vector<int>;

// The size is widened before multiplying, so the product is computed as size_t and not as int.
constexpr size_t kTextureBytes = size_t(kTextureSize) * kTextureSize * 4;
// Neither 0 nor 255, the bytes that black and opaque texels consist of, so a stray write of those
// is noticed.
constexpr unsigned char kUntouched = 0xAB;

// Owns the buffers that an Image only points to. image() hands out raw pointers into pixels and
// cmap, so the Picture must outlive the Image, and the vectors must not grow while it is in use.
struct Picture {
    int width, height, components;
    GLenum format;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> cmap;  // R, G, B triples
    // Set by hand and not taken from the size of cmap, so a test can claim entries it does not
    // provide.
    int cmapEntries = 0;

    Image image() {
        Image image{};
        image.width = width;
        image.height = height;
        image.components = components;
        image.format = format;
        image.cmapEntries = cmapEntries;
        // An empty vector becomes a null pointer, and for the table also a format of 0; this is
        // how the tests describe a missing table or missing pixels.
        image.cmapFormat = cmap.empty() ? 0 : GL_RGB;
        image.cmap = cmap.empty() ? nullptr : cmap.data();
        image.pixels = pixels.empty() ? nullptr : pixels.data();
        return image;
    }
};

// Converts into a buffer with a guard tail, checks the tail is untouched.
std::vector<unsigned char> convert(const Image &image) {
    // The texture part starts out as 0xAB too, so a texel the conversion skips does not pass for
    // black.
    std::vector<unsigned char> out(kTextureBytes + 16, kUntouched);
    to_texture_pixels(image, out.data());
    for (size_t i = kTextureBytes; i < out.size(); ++i)
        EXPECT_EQ(out[i], kUntouched) << "wrote past the texture at " << i;
    out.resize(kTextureBytes);
    return out;
}

// Texels are stored row by row: with 256 in a row, (1, 2) starts at byte (2 * 256 + 1) * 4 = 2052.
// The channels are returned as ints so that a failure prints numbers and not characters.
Texel texel(const std::vector<unsigned char> &rgba, int x, int y) {
    const unsigned char *p = &rgba[(size_t(y) * kTextureSize + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Takes the first components values of each pixel, so a one-component picture holds just x,
// whichever format it is given.
Picture full_size(int components, GLenum format) {
    Picture p{kTextureSize, kTextureSize, components, format, {}, {}, 0};
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            // The fourth value wraps from x = 249 on: x = 250 gives 257, stored as 1, which the
            // test writes as (x + 7) & 255.
            const unsigned char values[4] = {(unsigned char)x, (unsigned char)y,
                                             (unsigned char)(x ^ y), (unsigned char)(x + 7)};
            p.pixels.insert(p.pixels.end(), values, values + components);
        }
    return p;
}

}  // namespace

// At the texture's own size one pixel becomes one texel, so only the channel order is tested.
// Alpha is the fourth byte for BGRA and 255 for BGR.
TEST(TexturePixels, FullSizeTrueColourIsReorderedToRgba) {
    Picture bgra = full_size(4, GL_BGRA_EXT);
    Picture bgr = full_size(3, GL_BGR_EXT);
    const auto fromBgra = convert(bgra.image());
    const auto fromBgr = convert(bgr.image());
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            // ASSERT stops at the first wrong texel; EXPECT could report each of the many
            // thousands.
            ASSERT_EQ(texel(fromBgra, x, y), (Texel{x ^ y, y, x, (x + 7) & 255})) << x << "," << y;
            ASSERT_EQ(texel(fromBgr, x, y), (Texel{x ^ y, y, x, 255})) << x << "," << y;
        }
}

TEST(TexturePixels, FullSizeGreyAndColourMapped) {
    Picture grey = full_size(1, GL_LUMINANCE);
    Picture indexed = full_size(1, GL_COLOR_INDEX);
    indexed.cmapEntries = 200;  // indices 200 to 255 lie beyond the table
    // Entry i is R i, G 255 - i, B i / 2, so index 100 gives 100, 155, 50; the channels differ, so
    // swapped ones are noticed.
    for (int i = 0; i < indexed.cmapEntries; ++i)
        indexed.cmap.insert(indexed.cmap.end(), {(unsigned char)i, (unsigned char)(255 - i),
                                                 (unsigned char)(i / 2)});
    const auto fromGrey = convert(grey.image());
    const auto fromIndexed = convert(indexed.image());
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            ASSERT_EQ(texel(fromGrey, x, y), (Texel{x, x, x, 255}));
            // Column 199 is the last one with an entry and gives 199, 56, 99; from column 200 on
            // the result is opaque black.
            const Texel mapped = x < 200 ? Texel{x, 255 - x, x / 2, 255} : Texel{0, 0, 0, 255};
            ASSERT_EQ(texel(fromIndexed, x, y), mapped) << x << "," << y;
        }
}

TEST(TexturePixels, IndicesWithoutATableAreBlack) {
    // Both indices, 0 and 5, are below the claimed count of 6, so a check against the count alone
    // would let them through to the null table.
    Picture p{2, 1, 1, GL_COLOR_INDEX, {0, 5}, {}, 6};  // entries claimed, none given
    const auto rgba = convert(p.image());
    EXPECT_EQ(texel(rgba, 0, 0), (Texel{0, 0, 0, 255}));
    EXPECT_EQ(texel(rgba, 255, 255), (Texel{0, 0, 0, 255}));
}

TEST(TexturePixels, SmallPictureFillsEqualBlocksTopRowFirst) {
    // 2 x 2, B, G, R: top-left red, top-right green, bottom-left blue,
    // bottom-right white.
    Picture p{2, 2, 3, GL_BGR_EXT, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}, {}, 0};
    const auto rgba = convert(p.image());
    const Texel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        white{255, 255, 255, 255};
    // Each pixel covers 128 x 128 texels. The checks sit on both sides of the border between 127
    // and 128, where a rounding slip would show first.
    EXPECT_EQ(texel(rgba, 0, 0), red);
    EXPECT_EQ(texel(rgba, 127, 127), red);
    EXPECT_EQ(texel(rgba, 128, 0), green);
    EXPECT_EQ(texel(rgba, 255, 127), green);
    EXPECT_EQ(texel(rgba, 0, 128), blue);
    EXPECT_EQ(texel(rgba, 127, 255), blue);
    EXPECT_EQ(texel(rgba, 128, 128), white);
    EXPECT_EQ(texel(rgba, 255, 255), white);
}

TEST(TexturePixels, LargePictureIsAveragedOverEachTexel) {
    // 512 x 512 grey: every 2 x 2 block holds 0, 100, 50, 150, mean 75; the
    // top-left block is 200 throughout.
    Picture p{512, 512, 1, GL_LUMINANCE, {}, {}, 0};
    // Outside the 200 block an odd column adds 100 and an odd row 50, so (3, 5) holds 150. Picking
    // any single pixel of a block gives 0, 50, 100 or 150, so only a true average can give 75.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            p.pixels.push_back(x < 2 && y < 2 ? 200 : (unsigned char)((x % 2) * 100 + (y % 2) * 50));
    const auto rgba = convert(p.image());
    EXPECT_EQ(texel(rgba, 0, 0), (Texel{200, 200, 200, 255}));
    // This texel covers columns 2 and 3 of rows 0 and 1, right beside the 200 block; 75 shows that
    // nothing of its neighbour is mixed in.
    EXPECT_EQ(texel(rgba, 1, 0), (Texel{75, 75, 75, 255}));
    EXPECT_EQ(texel(rgba, 255, 255), (Texel{75, 75, 75, 255}));
    EXPECT_EQ(texel(rgba, 100, 37), (Texel{75, 75, 75, 255}));
}

struct OddSize {
    int width, height;
};

class TexturePixelsOddSize : public ::testing::TestWithParam<OddSize> {};

TEST_P(TexturePixelsOddSize, KeepsCornersInPlace) {
    // Black but for the first pixel (200) and the last one (250): the first
    // texel starts with the first pixel, the last ends with the last.
    const auto [width, height] = GetParam();
    Picture p{width, height, 1, GL_LUMINANCE,
              std::vector<unsigned char>(size_t(width) * height, 0), {}, 0};
    p.pixels.front() = 200;
    p.pixels.back() = 250;
    const auto rgba = convert(p.image());
    // A shrunk corner is averaged with black pixels, so only some brightness can be expected. At
    // 65535 x 1 a texel covers about 256 pixels, and 200 / 256 is 0.78: the check fails if the
    // mean is cut down to 0.
    EXPECT_GT(texel(rgba, 0, 0)[0], 0);
    EXPECT_GT(texel(rgba, 255, 255)[0], 0);
    // Even at 3 x 2 this texel falls on pixel (1, 0), which is neither the first nor the last.
    EXPECT_EQ(texel(rgba, 128, 100), (Texel{0, 0, 0, 255})) << "an inner texel";
    // With no side to shrink, the corner texels show one pixel each and keep its exact value. Of
    // the sizes below only 3 x 2 gets here.
    if (width <= kTextureSize && height <= kTextureSize) {
        EXPECT_EQ(texel(rgba, 0, 0)[0], 200);
        EXPECT_EQ(texel(rgba, 255, 255)[0], 250);
    }
}

// 257 x 255 shrinks one side and stretches the other. 65535 is the longest side accepted, since
// 65536 is among the broken records further down.
INSTANTIATE_TEST_SUITE_P(Sizes, TexturePixelsOddSize,
                         ::testing::Values(OddSize{300, 7}, OddSize{7, 300}, OddSize{3, 2},
                                           OddSize{257, 255}, OddSize{65535, 1},
                                           OddSize{1, 65535}, OddSize{1000, 3}));

TEST(TexturePixels, OnePixelFillsTheTexture) {
    // The bytes are B 1, G 2, R 3, A 4, so the texels must read 3, 2, 1, 4, with the alpha kept
    // and not replaced by 255.
    Picture p{1, 1, 4, GL_BGRA_EXT, {1, 2, 3, 4}, {}, 0};
    const auto rgba = convert(p.image());
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) ASSERT_EQ(texel(rgba, x, y), (Texel{3, 2, 1, 4}));
}

// pixelBytes is the real length of the buffer, chosen apart from the width, height and components
// the record claims.
struct Broken {
    const char *name;
    int width, height, components;
    GLenum format;
    size_t pixelBytes;
};

class TexturePixelsBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(TexturePixelsBroken, GivesOpaqueBlackWithoutReading) {
    const Broken &b = GetParam();
    // The buffer is filled with 255, so a byte taken from it would show against the expected 0. A
    // length of 0 turns into a null pixel pointer in image().
    Picture p{b.width, b.height, b.components, b.format,
              std::vector<unsigned char>(b.pixelBytes, 255), {}, 0};
    const auto rgba = convert(p.image());
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) ASSERT_EQ(texel(rgba, x, y), (Texel{0, 0, 0, 255}));
}

// The records with a bad size have a buffer of one byte, so reading by the claimed size would run
// past it. The last four have enough bytes for their 2 x 2 pixels, so the format and component
// count alone must lead to black.
INSTANTIATE_TEST_SUITE_P(
    Records, TexturePixelsBroken,
    ::testing::Values(Broken{"NoWidth", 0, 4, 1, GL_LUMINANCE, 1},
                      Broken{"NoHeight", 4, 0, 1, GL_LUMINANCE, 1},
                      Broken{"NegativeWidth", -3, 4, 3, GL_BGR_EXT, 1},
                      Broken{"NegativeHeight", 4, -1, 4, GL_BGRA_EXT, 1},
                      Broken{"TooWide", 65536, 1, 1, GL_LUMINANCE, 1},
                      Broken{"NoPixels", 4, 4, 4, GL_BGRA_EXT, 0},
                      Broken{"UnknownFormat", 2, 2, 4, GL_RGBA, 16},
                      Broken{"BgraWithThreeComponents", 2, 2, 3, GL_BGRA_EXT, 12},
                      Broken{"BgrWithFourComponents", 2, 2, 4, GL_BGR_EXT, 16},
                      Broken{"GreyWithThreeComponents", 2, 2, 3, GL_LUMINANCE, 4}),
    [](const ::testing::TestParamInfo<Broken> &info) { return std::string(info.param.name); });
