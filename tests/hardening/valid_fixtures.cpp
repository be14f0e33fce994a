/*
 * Builds complete TGA files in memory, together with the pixels and colour map that a reader
 * should decode from them. recipes() lists what to make, build() turns a recipe into a Fixture
 * through tga_writer, and valid_fixtures() returns the results in list order. The expected values
 * are computed from the recipe and not read back from the file. A recipe that gives too short a
 * file throws std::logic_error, which ends the whole call.
 */
#include "valid_fixtures.h"

#include <functional>
#include <stdexcept>

namespace hardening {

namespace {

using tga_writer::Bytes;

enum class Kind { Indexed, Grey, Rgb24, Rgba32 };
enum class Encoding { Plain, RlePerRow, RleAcrossRows };

// A value per pixel; equal values give equal pixels, so the pattern decides
// where run-length packets and raw packets fall.
using Pattern = std::function<int(int x, int y)>;

// Left part of each row one repeated value, the rest all different.
int runs_then_raw(int width, int x, int y) {
    // With the default width of 5, row 0 gives 1, 1, 1, 38, 49: x <= 2 is the run and the last two
    // pixels differ. A width of 1 leaves just the run pixel.
    return x <= width / 2 ? y * 7 + 1 : x * 11 + y * 3 + 5;
}

int bytes_per_pixel(Kind kind) {
    switch (kind) {
    case Kind::Rgb24: return 3;
    case Kind::Rgba32: return 4;
    default: return 1;
    }
}

const char *kind_name(Kind kind) {
    switch (kind) {
    case Kind::Indexed: return "indexed8";
    case Kind::Grey: return "grey8";
    case Kind::Rgb24: return "rgb24";
    default: return "rgba32";
    }
}

const char *encoding_name(Encoding encoding) {
    switch (encoding) {
    case Encoding::Plain: return "plain";
    case Encoding::RlePerRow: return "rle";
    default: return "rle_across_rows";
    }
}

const char *order_name(uint8_t descriptor) {
    const bool top = descriptor & tga_writer::kTopFirst;
    const bool rightToLeft = descriptor & tga_writer::kRightToLeft;
    if (top) return rightToLeft ? "top_right" : "top_left";
    return rightToLeft ? "bottom_right" : "bottom_left";
}

struct Recipe {
    std::string name;
    Kind kind = Kind::Rgb24;
    Encoding encoding = Encoding::Plain;
    uint8_t descriptor = tga_writer::kTopFirst;
    int width = 5;
    int height = 3;
    Pattern pattern;              // null: runs_then_raw
    // colorMapIndex plus storedEntries must stay from 1 to 256, as build() takes indices modulo
    // the sum and stores them in one byte.
    int colorMapIndex = 0;        // first stored entry (indexed only)
    int storedEntries = 6;        // entries stored in the file (indexed only)
    std::string id;
    bool footer = false;
    Bytes trailing;
};

Fixture build(const Recipe &recipe) {
    const int bpp = bytes_per_pixel(recipe.kind);
    const int tableSize = recipe.colorMapIndex + recipe.storedEntries;

    tga_writer::Picture picture;
    picture.width = recipe.width;
    picture.height = recipe.height;
    picture.bpp = bpp * 8;
    picture.descriptor = recipe.descriptor;
    picture.rle = recipe.encoding != Encoding::Plain;
    picture.packetsAcrossRows = recipe.encoding == Encoding::RleAcrossRows;
    for (int y = 0; y < recipe.height; ++y) {
        for (int x = 0; x < recipe.width; ++x) {
            const int v = recipe.pattern ? recipe.pattern(x, y) : runs_then_raw(recipe.width, x, y);
            if (recipe.kind == Kind::Indexed) {
                // The modulus also counts the entries skipped before the stored ones: with
                // colorMapIndex 2 and 6 stored, value 38 gives index 6 and value 1 gives index 1,
                // below the first stored entry. A pattern must not return negative values here,
                // since % would keep the sign.
                picture.pixels.push_back(uint8_t(v % tableSize));
            } else {
                // Each component has its own multiplier and offset, so swapped channels show:
                // value 1 gives 37, 91, 145. The cast keeps the low 8 bits; as 37 is odd, values
                // that differ modulo 256 still differ in the first byte.
                for (int c = 0; c < bpp; ++c)
                    picture.pixels.push_back(uint8_t(v * (c + 1) * 37 + c * 17));
            }
        }
    }

    Fixture fixture;
    fixture.name = recipe.name;
    fixture.rle = picture.rle;
    fixture.width = recipe.width;
    fixture.height = recipe.height;
    fixture.bytesPerPixel = bpp;
    // The pixels are top row first, left to right, whatever the descriptor says, so they serve
    // unchanged as the expected result.
    fixture.topFirst = picture.pixels;

    if (recipe.kind == Kind::Indexed) {
        for (int e = 0; e < recipe.storedEntries; ++e)
            for (int c = 0; c < 3; ++c) picture.colorMap.push_back(uint8_t(40 * e + 3 * c + 9));
        // Entries below colorMapIndex are expected as zeros, so that a pixel's index finds its
        // colour without an offset. Stored entries are reversed from file order: entry 1 is 49,
        // 52, 55 in the file and 55, 52, 49 here.
        fixture.colorMapRgb.assign(size_t(recipe.colorMapIndex) * 3, 0);
        for (int e = 0; e < recipe.storedEntries; ++e)
            for (int c = 2; c >= 0; --c) fixture.colorMapRgb.push_back(picture.colorMap[3 * e + c]);
    }

    tga_writer::TgaFile file = tga_writer::make_file(picture);
    file.colorMapIndex = uint16_t(recipe.colorMapIndex);
    file.id = recipe.id;
    file.footer = recipe.footer;
    file.trailing = recipe.trailing;
    fixture.bytes = tga_writer::serialize(file);
    // 18 is the size of the TGA header; footer and trailing bytes are left out. A plain 5 x 3 grey
    // picture with a 5-byte ID ends at 18 + 5 + 15 = 38.
    fixture.pixelDataEnd = 18 + file.id.size() + file.colorMap.size() + file.pixelData.size();
    // The reader first reads the last 26 bytes; a shorter file is never valid.
    if (fixture.bytes.size() < 26) throw std::logic_error(recipe.name + " is shorter than 26 bytes");
    return fixture;
}

std::vector<Recipe> recipes() {
    std::vector<Recipe> all;
    const Kind kinds[] = {Kind::Indexed, Kind::Grey, Kind::Rgb24, Kind::Rgba32};
    const uint8_t orders[] = {0, tga_writer::kTopFirst, tga_writer::kRightToLeft,
                              tga_writer::kTopFirst | tga_writer::kRightToLeft};
    const Encoding encodings[] = {Encoding::Plain, Encoding::RlePerRow, Encoding::RleAcrossRows};
    for (Kind kind : kinds)
        for (uint8_t order : orders)
            for (Encoding encoding : encodings) {
                Recipe s;
                s.kind = kind;
                s.descriptor = order;
                s.encoding = encoding;
                s.name = std::string(kind_name(kind)) + "_" + order_name(order) + "_" +
                         encoding_name(encoding);
                all.push_back(s);
            }

    for (Kind kind : kinds)
        for (Encoding encoding : {Encoding::Plain, Encoding::RlePerRow}) {
            Recipe s;
            s.kind = kind;
            s.encoding = encoding;
            s.width = s.height = 1;
            s.footer = true;  // 1 x 1 alone is shorter than the footer the reader looks for
            s.name = std::string(kind_name(kind)) + "_1x1_" + encoding_name(encoding);
            all.push_back(s);
        }

    // add takes a copy, so the blocks below can go on changing the same s. A field set for one
    // recipe carries over to the next unless it is set again.
    auto add = [&](Recipe s) { all.push_back(std::move(s)); };
    {
        Recipe s;
        s.name = "rgba32_alpha_bits_plain";
        s.kind = Kind::Rgba32;
        s.descriptor = 0x08;
        add(s);
        s.name = "rgba32_alpha_bits_top_rle";
        // 0x20 puts the top row first; the low four bits still state 8 alpha bits.
        s.descriptor = 0x28;
        s.encoding = Encoding::RlePerRow;
        add(s);
    }
    {
        Recipe s;
        s.name = "grey8_short_id_plain";
        s.kind = Kind::Grey;
        s.id = "hello";
        add(s);
        s.name = "rgb24_long_id_rle";
        s.kind = Kind::Rgb24;
        s.encoding = Encoding::RlePerRow;
        // 255 is the longest ID that the header's single length byte can state.
        s.id = std::string(255, 'i');
        s.id[100] = '\0';  // shown up to its first zero byte
        add(s);
    }
    {
        Recipe s;
        s.name = "rgb24_footer_plain";
        s.footer = true;
        add(s);
        s.name = "indexed8_footer_trailing_rle_across_rows";
        s.kind = Kind::Indexed;
        s.encoding = Encoding::RleAcrossRows;
        s.trailing = {1, 2, 3, 4, 5, 6, 7};
        add(s);
    }
    for (Encoding encoding : {Encoding::Plain, Encoding::RleAcrossRows}) {
        Recipe s;
        s.name = std::string("indexed8_map_from_entry_2_") + encoding_name(encoding);
        s.kind = Kind::Indexed;
        s.encoding = encoding;
        s.colorMapIndex = 2;
        add(s);
    }
    {
        // Runs of 130 pixels: packets of 128 that cross the ends of 300-pixel rows.
        Recipe s;
        s.name = "rgba32_wide_runs_rle_across_rows";
        s.kind = Kind::Rgba32;
        s.encoding = Encoding::RleAcrossRows;
        s.width = 300;
        s.height = 2;
        s.pattern = [](int x, int y) { return (x + 300 * y) / 130; };
        add(s);
        // One packet of 128 one-byte pixels that serves 128 rows of one pixel.
        s.name = "grey8_tall_run_rle_across_rows";
        s.kind = Kind::Grey;
        s.width = 1;
        s.height = 130;
        // Rows 0 to 128 give 0 and row 129 gives 1: 129 equal pixels, one more than a packet
        // holds.
        s.pattern = [](int, int y) { return y / 129; };
        s.footer = true;  // two packets alone are shorter than the 26 bytes read first
        add(s);
        s.footer = false;
        // Raw packets only, each crossing a row end.
        s.name = "rgb24_raw_rle_across_rows";
        s.kind = Kind::Rgb24;
        s.width = 7;
        s.height = 3;
        s.pattern = [](int x, int y) { return x + 7 * y; };
        add(s);
    }
    return all;
}

}  // namespace

std::vector<Fixture> valid_fixtures() {
    std::vector<Fixture> fixtures;
    for (const Recipe &recipe : recipes()) fixtures.push_back(build(recipe));
    return fixtures;
}

}  // namespace hardening
