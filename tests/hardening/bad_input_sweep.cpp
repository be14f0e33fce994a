// Damages every valid fixture in every way a broken or hostile file can be
// damaged: cut at each byte, each header field set to its boundary values,
// run-length packets that overrun the image, colour-map indices past the
// table. Every result must be null with a reason, or an image that agrees
// with its file; under the sanitizers any out-of-bounds access or leak on the
// way fails the run as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "reader_harness.h"
#include "refused_files.h"
#include "valid_fixtures.h"

namespace {

using hardening::Fixture;
using hardening::ImagePtr;
using tga_writer::Bytes;

ImagePtr read_quietly(const Bytes &bytes, unsigned verbose, int flip) {
    hardening::QuietStdout quiet;
    return hardening::read_bytes(bytes.data(), bytes.size(), verbose, flip);
}

// Reads bytes and fails the test unless the result is null with a text or an
// image that agrees with the file. Returns the image, if any.
ImagePtr read_sound(const Bytes &bytes, unsigned verbose, int flip, const std::string &context) {
    ImagePtr image = read_quietly(bytes, verbose, flip);
    if (!image) {
        EXPECT_NE(tgaErrorText[0], '\0') << context << ": null without a reason";
        return image;
    }
    EXPECT_EQ(hardening::check_against_file(*image, bytes.data(), bytes.size()), "") << context;
    hardening::touch_all_bytes(*image);
    return image;
}

Bytes pixel_bytes(const Image &image, int bytesPerPixel) {
    return Bytes(image.pixels,
                 image.pixels + size_t(image.width) * image.height * size_t(bytesPerPixel));
}

// The picture as the reader should deliver it: top row first for a nonzero
// flip, bottom row first otherwise, optionally mirrored top-bottom or
// left-right first (as when a descriptor bit is toggled).
Bytes expected_pixels(const Fixture &f, int flip, bool swapRows = false, bool mirror = false) {
    const size_t stride = size_t(f.width) * f.bytesPerPixel;
    Bytes out(f.topFirst.size());
    for (int y = 0; y < f.height; ++y) {
        const int fromRow = swapRows != (flip == 0) ? f.height - 1 - y : y;
        for (int x = 0; x < f.width; ++x) {
            const int fromColumn = mirror ? f.width - 1 - x : x;
            std::memcpy(&out[y * stride + size_t(x) * f.bytesPerPixel],
                        &f.topFirst[fromRow * stride + size_t(fromColumn) * f.bytesPerPixel],
                        size_t(f.bytesPerPixel));
        }
    }
    return out;
}

unsigned le16(const Bytes &b, size_t at) { return b[at] + 256u * b[at + 1]; }

size_t pixel_data_start(const Bytes &b) { return 18 + b[0] + (b[1] == 1 ? le16(b, 5) * 3 : 0); }

// Offsets of the packet headers in a run-length fixture.
std::vector<size_t> packet_headers(const Fixture &f) {
    std::vector<size_t> headers;
    for (size_t at = pixel_data_start(f.bytes); at < f.pixelDataEnd;) {
        headers.push_back(at);
        const unsigned header = f.bytes[at];
        const size_t elements = (header & 0x7F) + 1;
        at += 1 + size_t(f.bytesPerPixel) * ((header & 0x80) ? 1 : elements);
    }
    return headers;
}

const std::vector<Fixture> &fixtures() {
    static const std::vector<Fixture> all = hardening::valid_fixtures();
    return all;
}

TEST(ValidFixtures, DecodeToTheirPicturesInBothOrders) {
    for (const Fixture &f : fixtures()) {
        for (int flip : {0, 1}) {
            ImagePtr image = read_sound(f.bytes, 0, flip, f.name);
            ASSERT_TRUE(image) << f.name << ": " << tgaErrorText;
            EXPECT_EQ(pixel_bytes(*image, f.bytesPerPixel), expected_pixels(f, flip)) << f.name;
            const Bytes table(image->cmap, image->cmap + size_t(image->cmapEntries) * 3);
            EXPECT_EQ(table, f.colorMapRgb) << f.name;
        }
    }
}

TEST(Truncation, EveryCutBeforeThePixelDataEndsIsRefused) {
    for (const Fixture &f : fixtures()) {
        for (size_t cut = 0; cut < f.bytes.size(); ++cut) {
            const Bytes head(f.bytes.begin(), f.bytes.begin() + cut);
            // Rotate through the verbosity levels (the ID field is read, not
            // skipped, from level 1 on) and both orders.
            const unsigned verbose = cut % 4;
            const int flip = int(cut / 4 % 2);
            const std::string context = f.name + " cut at " + std::to_string(cut);
            ImagePtr image = read_sound(head, verbose, flip, context);
            if (cut < f.pixelDataEnd || cut < 26) {
                EXPECT_FALSE(image) << context;
            } else {
                ASSERT_TRUE(image) << context << ": " << tgaErrorText;
                EXPECT_EQ(pixel_bytes(*image, f.bytesPerPixel), expected_pixels(f, flip)) << context;
            }
        }
    }
}

struct Field {
    const char *name;
    size_t offset;
    bool wide;  // 16 bits
    std::vector<unsigned> values;
};

// Boundary values of every header field, next to the neighbours of the
// accepted values; each fixture's own value and its neighbours are added.
const std::vector<Field> &header_fields() {
    static const std::vector<Field> fields = {
        {"idLength", 0, false, {0, 1, 254, 255}},
        {"colorMapType", 1, false, {0, 1, 2, 255}},
        {"imageType", 2, false, {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 255}},
        {"colorMapIndex", 3, true, {0, 1, 65534, 65535}},
        {"colorMapLength", 5, true, {0, 1, 65534, 65535}},
        {"colorMapSize", 7, false, {0, 1, 8, 15, 16, 23, 24, 25, 32, 255}},
        {"width", 12, true, {0, 1, 2, 127, 128, 129, 32767, 32768, 65534, 65535}},
        {"height", 14, true, {0, 1, 2, 32767, 32768, 65534, 65535}},
        {"bpp", 16, false, {0, 1, 7, 8, 9, 15, 16, 23, 24, 25, 31, 32, 33, 255}},
    };
    return fields;
}

void set_field(Bytes &b, const Field &field, unsigned value) {
    b[field.offset] = uint8_t(value);
    if (field.wide) b[field.offset + 1] = uint8_t(value >> 8);
}

TEST(HeaderFields, BoundaryValuesGiveNullOrAnImageThatAgrees) {
    for (const Fixture &f : fixtures()) {
        for (const Field &field : header_fields()) {
            const unsigned original = field.wide ? le16(f.bytes, field.offset) : f.bytes[field.offset];
            const unsigned top = field.wide ? 65535 : 255;
            std::set<unsigned> values(field.values.begin(), field.values.end());
            values.insert(original);
            if (original > 0) values.insert(original - 1);
            if (original < top) values.insert(original + 1);
            for (unsigned value : values) {
                Bytes changed = f.bytes;
                set_field(changed, field, value);
                const std::string context =
                    f.name + " with " + field.name + " " + std::to_string(value);
                const unsigned verbose = value % 4;
                const int flip = int(value / 4 % 2);
                ImagePtr image = read_sound(changed, verbose, flip, context);
                // Fewer rows or narrower rows than the data holds still decode.
                const bool fewerPixels = (field.offset == 12 || field.offset == 14) &&
                                         value >= 1 && value <= original;
                if (fewerPixels) {
                    EXPECT_TRUE(image) << context << ": " << tgaErrorText;
                }
            }
        }
    }
}

TEST(HeaderFields, OriginsAndUnusedDescriptorBitsChangeNothing) {
    for (const Fixture &f : fixtures()) {
        for (size_t offset : {size_t(8), size_t(10)})
            for (unsigned value : {1u, 255u, 65535u}) {
                Bytes changed = f.bytes;
                changed[offset] = uint8_t(value);
                changed[offset + 1] = uint8_t(value >> 8);
                ImagePtr image = read_sound(changed, 1, 1, f.name);
                ASSERT_TRUE(image) << f.name << ": origin at " << offset << " = " << value;
                EXPECT_EQ(pixel_bytes(*image, f.bytesPerPixel), expected_pixels(f, 1)) << f.name;
            }
        const unsigned original = f.bytes[17];
        for (unsigned descriptor = 0; descriptor < 256; ++descriptor) {
            Bytes changed = f.bytes;
            changed[17] = uint8_t(descriptor);
            const int flip = int(descriptor & 1);
            const std::string context = f.name + " with descriptor " + std::to_string(descriptor);
            ImagePtr image = read_sound(changed, descriptor % 4, flip, context);
            ASSERT_TRUE(image) << context << ": " << tgaErrorText;
            const bool swapRows = ((descriptor ^ original) & tga_writer::kTopFirst) != 0;
            const bool mirror = ((descriptor ^ original) & tga_writer::kRightToLeft) != 0;
            EXPECT_EQ(pixel_bytes(*image, f.bytesPerPixel), expected_pixels(f, flip, swapRows, mirror))
                << context;
        }
    }
}

TEST(RunLength, PacketsThatOverrunTheImage) {
    for (const Fixture &f : fixtures()) {
        if (!f.rle) continue;
        const std::vector<size_t> headers = packet_headers(f);
        ASSERT_FALSE(headers.empty()) << f.name;

        // The last packet made as long as a packet can be: a run only adds
        // pixels past the image's end, which are dropped.
        Bytes longLast = f.bytes;
        longLast[headers.back()] |= 0x7F;
        ImagePtr image = read_sound(longLast, 3, 1, f.name + " last packet of 128");
        if (f.bytes[headers.back()] & 0x80) {
            ASSERT_TRUE(image) << f.name << ": " << tgaErrorText;
            EXPECT_EQ(pixel_bytes(*image, f.bytesPerPixel), expected_pixels(f, 1)) << f.name;
        }

        // Every header turned into a 128-pixel run, into a 128-pixel raw
        // packet, and the first one made one pixel longer.
        for (uint8_t header : {uint8_t(0xFF), uint8_t(0x7F)}) {
            Bytes changed = f.bytes;
            for (size_t at : headers) changed[at] = header;
            read_sound(changed, 2, 0, f.name + " every header " + std::to_string(header));
        }
        Bytes longerFirst = f.bytes;
        longerFirst[headers.front()] = uint8_t((longerFirst[headers.front()] & 0x80) |
                                               std::min(0x7F, (longerFirst[headers.front()] & 0x7F) + 1));
        read_sound(longerFirst, 1, 1, f.name + " first packet one longer");
    }
}

TEST(RunLength, OneRunServesTheWholeImageAndMore) {
    // A 3 x 2 picture from a single 128-pixel run, and one row of 1 pixel
    // from a 128-pixel raw packet: the excess is dropped.
    tga_writer::TgaFile f;
    f.imageType = 10;
    f.width = 3;
    f.height = 2;
    f.bpp = 32;
    f.pixelData = {0xFF, 1, 2, 3, 4};
    f.trailing.assign(30, 0);
    ImagePtr image = read_sound(tga_writer::serialize(f), 3, 1, "one run");
    ASSERT_TRUE(image) << tgaErrorText;
    const Bytes pixel = {1, 2, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Bytes(image->pixels + 4 * i, image->pixels + 4 * i + 4), pixel) << "pixel " << i;

    f.width = 1;
    f.height = 1;
    f.imageType = 11;
    f.bpp = 8;
    f.pixelData = {0x7F};
    for (int i = 0; i < 128; ++i) f.pixelData.push_back(uint8_t(200 + i));
    f.trailing.clear();
    image = read_sound(tga_writer::serialize(f), 3, 0, "one raw packet");
    ASSERT_TRUE(image) << tgaErrorText;
    EXPECT_EQ(image->pixels[0], 200);
}

// An indexed file whose table has mapLength entries from mapIndex on, and
// 16 x 16 pixels with every index 0 to 255.
tga_writer::TgaFile indexed_every_index(uint16_t mapIndex, uint16_t mapLength, bool rle) {
    tga_writer::TgaFile f;
    f.colorMapType = 1;
    f.imageType = rle ? 9 : 1;
    f.colorMapIndex = mapIndex;
    f.colorMapLength = mapLength;
    f.colorMapSize = 24;
    f.width = 16;
    f.height = 16;
    f.bpp = 8;
    f.descriptor = tga_writer::kTopFirst;
    for (unsigned e = 0; e < mapLength; ++e)
        for (unsigned c = 0; c < 3; ++c) f.colorMap.push_back(uint8_t(e * 3 + c + 1));
    Bytes indices;
    for (int i = 0; i < 256; ++i) indices.push_back(uint8_t(i));
    f.pixelData = rle ? tga_writer::rle_encode(indices.data(), indices.size(), 1, 0) : indices;
    return f;
}

TEST(ColorMap, IndicesBeyondTheTablePassThrough) {
    struct Case {
        uint16_t mapIndex, mapLength;
        int entries;
    };
    // Tables smaller than the indices, and index + length past 16 bits.
    const Case cases[] = {{0, 1, 1}, {0, 2, 2}, {3, 2, 5}, {65535, 1, 65536},
                          {65535, 65535, 131070}, {40000, 40000, 80000}};
    for (const Case &c : cases)
        for (bool rle : {false, true}) {
            const Bytes bytes = tga_writer::serialize(indexed_every_index(c.mapIndex, c.mapLength, rle));
            const std::string context = "map " + std::to_string(c.mapIndex) + " + " +
                                        std::to_string(c.mapLength) + (rle ? " rle" : " plain");
            ImagePtr image = read_sound(bytes, 1, 1, context);
            ASSERT_TRUE(image) << context << ": " << tgaErrorText;
            EXPECT_EQ(image->cmapEntries, c.entries) << context;
            for (int i = 0; i < 256; ++i) ASSERT_EQ(image->pixels[i], i) << context;
        }
}

TEST(RefusedFiles, AreNullWithAReasonAtEveryLevel) {
    for (const hardening::NamedFile &file : hardening::refused_files())
        for (unsigned verbose = 0; verbose < 4; ++verbose)
            for (int flip : {0, 1}) {
                ImagePtr image = read_sound(file.bytes, verbose, flip, file.name);
                EXPECT_FALSE(image) << file.name << " at level " << verbose;
            }
}

}  // namespace
