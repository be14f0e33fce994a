// Each accepted image type and depth, plain and run-length encoded (packets
// ending on rows and packets running across them): the record's fields and
// the pixel bytes exactly as stored, colour-map entries turned into R, G, B.
#include <gtest/gtest.h>

#include "reader_support.h"

namespace reader_test {
namespace {

using tga_writer::Picture;

// Pixels with a run that crosses a row end, so that run-length files hold
// both kinds of packet and, when allowed, packets spanning rows.
Bytes picture_pixels(int width, int height, int bytesPerPixel) {
    Bytes out;
    const int count = width * height;
    for (int k = 0; k < count; ++k) {
        const bool inRun = k >= width - 2 && k < width + 3;
        for (int b = 0; b < bytesPerPixel; ++b)
            out.push_back(uint8_t(inRun ? 0xA0 + b : 16 * b + 3 * k + 1));
    }
    return out;
}

enum class Storage { Plain, RunsWithinRows, RunsAcrossRows };

struct TypeCase {
    const char *name;
    int imageType;  // 1, 2 or 3; run-length storage adds 8
    int bpp;
    uint8_t descriptor;
    int components;
    GLenum format;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TypeCase &c, std::ostream *os) { *os << c.name; }

const TypeCase kTypes[] = {
    {"Indexed8", 1, 8, tga_writer::kTopFirst, 1, GL_COLOR_INDEX},
    {"TrueColour24", 2, 24, tga_writer::kTopFirst, 3, GL_BGR_EXT},
    {"TrueColour32", 2, 32, tga_writer::kTopFirst | 8, 4, GL_BGRA_EXT},
    {"TrueColour32NoAlphaBits", 2, 32, tga_writer::kTopFirst, 4, GL_BGRA_EXT},
    {"Grey8", 3, 8, tga_writer::kTopFirst, 1, GL_LUMINANCE},
};

using TypeParam = std::tuple<TypeCase, Storage, int>;

class ImageTypeTest : public testing::TestWithParam<TypeParam> {};

TEST_P(ImageTypeTest, DecodesToTheStoredBytes) {
    const TypeCase &t = std::get<0>(GetParam());
    const Storage storage = std::get<1>(GetParam());
    const int width = std::get<2>(GetParam());
    const int height = 3;

    Picture p;
    p.width = width;
    p.height = height;
    p.bpp = t.bpp;
    p.descriptor = t.descriptor;
    p.pixels = picture_pixels(width, height, t.bpp / 8);
    if (t.imageType == 1) p.colorMap = {10, 20, 30, 11, 21, 31, 12, 22, 32};
    p.rle = storage != Storage::Plain;
    p.packetsAcrossRows = storage == Storage::RunsAcrossRows;
    p.footer = true;  // the smallest files would be shorter than a footer
    tga_writer::TgaFile file = tga_writer::make_file(p);
    ASSERT_EQ(file.imageType, t.imageType + (p.rle ? 8 : 0));

    Decoded d = decode(tga_writer::serialize(file), 1);
    ASSERT_NE(d.image, nullptr) << d.error;
    const Image &im = *d.image;
    EXPECT_EQ(im.width, width);
    EXPECT_EQ(im.height, height);
    EXPECT_EQ(im.components, t.components);
    EXPECT_EQ(im.format, t.format);
    EXPECT_EQ(pixel_bytes(im), p.pixels);
    if (t.imageType == 1) {
        EXPECT_EQ(im.cmapEntries, 3);
        EXPECT_EQ(im.cmapFormat, GLenum(GL_RGB));
        EXPECT_EQ(color_map_bytes(im), Bytes({30, 20, 10, 31, 21, 11, 32, 22, 12}));
    } else {
        EXPECT_EQ(im.cmapEntries, 0);
        EXPECT_EQ(im.cmapFormat, 0u);
        EXPECT_EQ(im.cmap, nullptr);
    }
}

std::string type_case_name(const testing::TestParamInfo<TypeParam> &info) {
    static const char *const storage[] = {"Plain", "RunsWithinRows", "RunsAcrossRows"};
    return std::string(std::get<0>(info.param).name) + "_" +
           storage[int(std::get<1>(info.param))] + "_Width" + std::to_string(std::get<2>(info.param));
}

// Width 1 makes every row a single pixel; 150 needs more than one packet of
// the largest size per row.
INSTANTIATE_TEST_SUITE_P(AllTypes, ImageTypeTest,
                         testing::Combine(testing::ValuesIn(kTypes),
                                          testing::Values(Storage::Plain, Storage::RunsWithinRows,
                                                          Storage::RunsAcrossRows),
                                          testing::Values(1, 5, 150)),
                         type_case_name);

// The footer decides only the first diagnostic line.
TEST(Footer, SignatureChangesOnlyTheFirstLine) {
    tga_writer::TgaFile withFooter = plain_true_colour(2, 2);
    withFooter.footer = true;
    const Bytes newer = tga_writer::serialize(withFooter);
    Bytes older = newer;
    older[older.size() - 10] = 'x';  // inside "TRUEVISION-XFILE"

    Decoded n = decode(newer, 0, 1);
    Decoded o = decode(older, 0, 1);
    ASSERT_NE(n.image, nullptr);
    ASSERT_NE(o.image, nullptr);
    EXPECT_EQ(pixel_bytes(*n.image), pixel_bytes(*o.image));
    const std::string rest =
        "TGA: idLength=0, colorMapType=0\n"
        "TGA: width=2, height=2, bpp=24\n"
        "TGA: vertical reversed\n"
        "TGA: 24 bit color image\n"
        "TGA: too much input data, ignoring extra...\n";
    EXPECT_EQ(n.out, "TGA: found New TGA\n" + rest);
    EXPECT_EQ(o.out, "TGA: found Original TGA\n" + rest);
}

TEST(Footer, FullStopAndZeroAreNotCompared) {
    tga_writer::TgaFile withFooter = plain_true_colour(2, 2);
    withFooter.footer = true;
    Bytes bytes = tga_writer::serialize(withFooter);
    bytes[bytes.size() - 2] = '!';
    bytes[bytes.size() - 1] = 'z';
    Decoded d = decode(bytes, 0, 1);
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(d.out.rfind("TGA: found New TGA\n", 0), 0u) << d.out;
}

}  // namespace
}  // namespace reader_test
