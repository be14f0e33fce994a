// Row order from descriptor bit 5 and the flip argument, the in-place
// mirroring of rows for descriptor bit 4, and the writer's files in every
// storage order read back as the picture they were made from.
#include <gtest/gtest.h>

#include "reader_support.h"

namespace reader_test {
namespace {

using tga_writer::TgaFile;

// Grey rows of two pixels whose bytes name the file row: 10 11, 20 21, 30 31.
TgaFile three_grey_rows(uint8_t descriptor, bool rle) {
    TgaFile f;
    f.imageType = rle ? 11 : 3;
    f.width = 2;
    f.height = 3;
    f.bpp = 8;
    f.descriptor = descriptor;
    const Bytes rows = {10, 11, 20, 21, 30, 31};
    f.pixelData = rle ? tga_writer::rle_encode(rows.data(), 6, 1, 0) : rows;
    f.trailing = Bytes(26, 0);  // room for the footer read
    return f;
}

struct OrderCase {
    const char *name;
    uint8_t descriptor;
    int flip;
    Bytes buffer;        // the rows as they end up in the buffer
    const char *lines;   // the orientation lines at verbosity 1
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

const OrderCase kOrders[] = {
    {"BottomFirstNoFlip", 0x00, 0, {10, 11, 20, 21, 30, 31}, "TGA: vertical reversed\n"},
    {"TopFirstNoFlip", 0x20, 0, {30, 31, 20, 21, 10, 11}, ""},
    {"BottomFirstFlip", 0x00, 1, {30, 31, 20, 21, 10, 11},
     "TGA: vertical reversed\nTGA: vertical flip requested\n"},
    {"TopFirstFlip", 0x20, 1, {10, 11, 20, 21, 30, 31}, "TGA: vertical flip requested\n"},
    {"AnyNonzeroFlip", 0x20, -7, {10, 11, 20, 21, 30, 31}, "TGA: vertical flip requested\n"},
    {"UnusedBitsIgnored", 0xCF, 0, {10, 11, 20, 21, 30, 31}, "TGA: vertical reversed\n"},
};

class RowOrderTest : public testing::TestWithParam<std::tuple<OrderCase, bool>> {};

TEST_P(RowOrderTest, PlacesFileRowsAsTheTableSays) {
    const OrderCase &c = std::get<0>(GetParam());
    const bool rle = std::get<1>(GetParam());
    Decoded d = decode(tga_writer::serialize(three_grey_rows(c.descriptor, rle)), c.flip, 1);
    ASSERT_NE(d.image, nullptr) << d.error;
    EXPECT_EQ(pixel_bytes(*d.image), c.buffer);
    const std::string expected = std::string("TGA: found Original TGA\n"
                                             "TGA: idLength=0, colorMapType=0\n"
                                             "TGA: width=2, height=3, bpp=8\n") +
                                 c.lines + (rle ? "TGA: run-length encoded\n" : "") +
                                 "TGA: 8 bit grayscale image\n"
                                 "TGA: too much input data, ignoring extra...\n";
    EXPECT_EQ(d.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RowOrderTest,
                         testing::Combine(testing::ValuesIn(kOrders), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<OrderCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_RunLength" : "_Plain");
                         });

// Mirroring: pixel k and pixel width-1-k change places, bytes inside a pixel
// keep their order.
struct MirrorCase {
    int width;
    int bytesPerPixel;
};

void PrintTo(const MirrorCase &c, std::ostream *os) {
    *os << c.width << " pixels of " << c.bytesPerPixel << " bytes";
}

class MirrorTest : public testing::TestWithParam<std::tuple<MirrorCase, bool>> {};

TEST_P(MirrorTest, ReversesEachRowInPlace) {
    const MirrorCase c = std::get<0>(GetParam());
    const bool rle = std::get<1>(GetParam());
    const int height = 2;
    const size_t stride = size_t(c.width) * c.bytesPerPixel;
    const Bytes stored = counting(stride * height);

    TgaFile f;
    f.imageType = uint8_t((c.bytesPerPixel == 1 ? 3 : 2) + (rle ? 8 : 0));
    f.width = uint16_t(c.width);
    f.height = uint16_t(height);
    f.bpp = uint8_t(8 * c.bytesPerPixel);
    f.descriptor = tga_writer::kRightToLeft;  // and bottom row first
    f.pixelData = rle ? tga_writer::rle_encode(stored.data(), size_t(c.width) * height,
                                               c.bytesPerPixel, 0)
                      : stored;
    f.trailing = Bytes(26, 0);

    Bytes expected(stored.size());
    for (size_t row = 0; row < size_t(height); ++row)
        for (size_t k = 0; k < size_t(c.width); ++k)
            for (size_t b = 0; b < size_t(c.bytesPerPixel); ++b)
                expected[row * stride + k * c.bytesPerPixel + b] =
                    stored[row * stride + (c.width - 1 - k) * c.bytesPerPixel + b];

    Decoded d = decode(tga_writer::serialize(f), 0, 1);
    ASSERT_NE(d.image, nullptr) << d.error;
    EXPECT_EQ(pixel_bytes(*d.image), expected);
    EXPECT_NE(d.out.find("TGA: horizontal reversed\nTGA: vertical reversed\n"), std::string::npos)
        << d.out;
}

INSTANTIATE_TEST_SUITE_P(Widths, MirrorTest,
                         testing::Combine(testing::Values(MirrorCase{1, 3}, MirrorCase{2, 1},
                                                          MirrorCase{3, 3}, MirrorCase{4, 3},
                                                          MirrorCase{5, 4}, MirrorCase{4, 1}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<MirrorCase, bool>> &info) {
                             const MirrorCase c = std::get<0>(info.param);
                             return "Width" + std::to_string(c.width) + "_Bytes" +
                                    std::to_string(c.bytesPerPixel) +
                                    (std::get<1>(info.param) ? "_RunLength" : "_Plain");
                         });

// The worked example: a b c becomes c b a, a b c d becomes d c b a.
TEST(Mirror, ThreeAndFourPixelRows) {
    const Bytes abc = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes abcd = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::pair<Bytes, Bytes> cases[] = {
        {abc, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {abcd, {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        TgaFile f;
        f.imageType = 2;
        f.width = uint16_t(c.first.size() / 3);
        f.height = 1;
        f.bpp = 24;
        f.descriptor = tga_writer::kRightToLeft | tga_writer::kTopFirst;
        f.pixelData = c.first;
        f.trailing = Bytes(26, 0);
        Decoded d = decode(tga_writer::serialize(f), 1);
        ASSERT_NE(d.image, nullptr) << d.error;
        EXPECT_EQ(pixel_bytes(*d.image), c.second);
    }
}

// Both orderings together: a picture stored right to left and bottom first,
// read with flip, comes out top row first, left to right.
TEST(Mirror, WithVerticalOrderGivesThePicture) {
    tga_writer::Picture p;
    p.width = 3;
    p.height = 2;
    p.bpp = 24;
    p.pixels = counting(18);
    p.descriptor = tga_writer::kRightToLeft;
    for (bool rle : {false, true}) {
        p.rle = rle;
        p.packetsAcrossRows = rle;
        Decoded d = decode(tga_writer::encode(p), 1);
        ASSERT_NE(d.image, nullptr) << d.error;
        EXPECT_EQ(pixel_bytes(*d.image), p.pixels) << "rle " << rle;
    }
}

// Rows of 130 pixels (two packets at least) with runs and changing
// stretches, in every pixel size, storage order and packing the writer
// takes: each file reads back, with flip, as the picture, and the writer's
// shorter way for run-length rows gives the same bytes as its general one.
TEST(Writer, EveryStorageOrderReadsBackAsThePicture) {
    for (const int bpp : {8, 24, 32})
        for (const uint8_t descriptor : {0, 0x10, 0x20, 0x30})
            for (const int packing : {0, 1, 2}) {  // plain, run-length by rows, across rows
                SCOPED_TRACE(testing::Message() << bpp << " bits, descriptor " << int(descriptor) << ", packing " << packing);
                tga_writer::Picture p;
                p.width = 130;
                p.height = 3;
                p.bpp = bpp;
                p.descriptor = descriptor;
                p.rle = packing > 0;
                p.packetsAcrossRows = packing == 2;
                const int bytes = bpp / 8;
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x)
                        for (int c = 0; c < bytes; ++c)
                            p.pixels.push_back(uint8_t(x % 40 < 20 ? y * 50 + c : x * 7 + y + c));
                const Bytes file = tga_writer::encode(p);
                EXPECT_EQ(file, tga_writer::serialize(tga_writer::make_file(p)));
                Decoded d = decode(file, 1);
                ASSERT_NE(d.image, nullptr) << d.error;
                EXPECT_EQ(pixel_bytes(*d.image), p.pixels);
            }
}

}  // namespace
}  // namespace reader_test
