// The colour-map table: entries before colorMapIndex zeroed, stored entries
// turned from B, G, R into R, G, B, indices in the pixels taken unchanged.
#include <gtest/gtest.h>

#include "reader_support.h"

namespace reader_test {
namespace {

using tga_writer::TgaFile;

TgaFile indexed_file(uint16_t colorMapIndex, Bytes stored, Bytes pixels, bool rle) {
    TgaFile f;
    f.imageType = rle ? 9 : 1;
    f.colorMapType = 1;
    f.colorMapIndex = colorMapIndex;
    f.colorMapLength = uint16_t(stored.size() / 3);
    f.colorMapSize = 24;
    f.colorMap = std::move(stored);
    f.width = uint16_t(pixels.size());
    f.height = 1;
    f.bpp = 8;
    f.descriptor = tga_writer::kTopFirst;
    f.pixelData = rle ? tga_writer::rle_encode(pixels.data(), pixels.size(), 1, 0) : pixels;
    f.trailing = Bytes(26, 0xEE);
    return f;
}

struct MapCase {
    const char *name;
    uint16_t colorMapIndex;
    Bytes stored;
    int entries;
    Bytes table;
    const char *line;  // the colour-map diagnostic
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

const MapCase kMaps[] = {
    {"IndexTwo", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5,
     {0, 0, 0, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7}, "TGA: reading color map (2 + 3) * (24 / 8)\n"},
    {"IndexZero", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7},
     "TGA: reading color map (0 + 3) * (24 / 8)\n"},
    {"OneEntry", 0, {0xFF, 0x80, 0x01}, 1, {0x01, 0x80, 0xFF},
     "TGA: reading color map (0 + 1) * (24 / 8)\n"},
};

class ColorMapTest : public testing::TestWithParam<std::tuple<MapCase, bool>> {};

TEST_P(ColorMapTest, BuildsTheTable) {
    const MapCase &c = std::get<0>(GetParam());
    const bool rle = std::get<1>(GetParam());
    // Indices past the table's end are passed through as they are.
    const Bytes pixels = {0, 1, 2, 2, 2, 4, 200, 255};
    Decoded d = decode(tga_writer::serialize(indexed_file(c.colorMapIndex, c.stored, pixels, rle)), 0, 1);
    ASSERT_NE(d.image, nullptr) << d.error;
    EXPECT_EQ(d.image->cmapEntries, c.entries);
    EXPECT_EQ(d.image->cmapFormat, GLenum(GL_RGB));
    EXPECT_EQ(d.image->components, 1);
    EXPECT_EQ(d.image->format, GLenum(GL_COLOR_INDEX));
    EXPECT_EQ(color_map_bytes(*d.image), c.table);
    EXPECT_EQ(pixel_bytes(*d.image), pixels);
    EXPECT_NE(d.out.find(c.line), std::string::npos) << d.out;
}

INSTANTIATE_TEST_SUITE_P(Examples, ColorMapTest,
                         testing::Combine(testing::ValuesIn(kMaps), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<MapCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_RunLength" : "_Plain");
                         });

// The map sits right behind the ID field, whether that is read or skipped.
TEST(ColorMap, FollowsTheIdField) {
    TgaFile f = indexed_file(1, {1, 2, 3, 4, 5, 6}, {1, 2}, false);
    f.id = "identification";
    for (unsigned verbose : {0u, 1u}) {
        Decoded d = decode(tga_writer::serialize(f), 0, verbose);
        ASSERT_NE(d.image, nullptr) << d.error;
        EXPECT_EQ(color_map_bytes(*d.image), Bytes({0, 0, 0, 3, 2, 1, 6, 5, 4}));
        EXPECT_EQ(pixel_bytes(*d.image), Bytes({1, 2}));
    }
}

// The largest table: 65535 zeroed entries in front of 65535 stored ones.
TEST(ColorMap, LargestIndexAndLength) {
    Bytes stored(size_t(65535) * 3);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i % 251);
    TgaFile f = indexed_file(65535, stored, {7}, false);
    Decoded d = decode(tga_writer::serialize(f));
    ASSERT_NE(d.image, nullptr) << d.error;
    ASSERT_EQ(d.image->cmapEntries, 131070);
    const Bytes table = color_map_bytes(*d.image);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 65535 * 3), Bytes(size_t(65535) * 3, 0));
    const size_t last = size_t(131069) * 3;
    EXPECT_EQ(table[last], stored[stored.size() - 1]);
    EXPECT_EQ(table[last + 1], stored[stored.size() - 2]);
    EXPECT_EQ(table[last + 2], stored[stored.size() - 3]);
}

}  // namespace
}  // namespace reader_test
