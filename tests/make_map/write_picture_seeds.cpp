// Writes small pictures of every format make_map reads into a directory,
// each behind the byte the picture fuzzer reads first: its seed corpus.
//   write_picture_seeds DIR
#include <cstdio>
#include <string>

#include "claiming_pictures.h"
#include "direction_pictures.h"
#include "picture_writers.h"
#include "tga_writer.h"

using make_map_test::Layout;

namespace {

// Returns false when the file cannot be opened, is written short or fails to close. An existing
// file of that name is overwritten, and one that fails partway stays on disk.
bool write(const std::string &path, uint8_t first, const envmap::Bytes &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fputc(first, file) != EOF &&
                    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even when a write failed. Its own result
    // counts too, since buffered bytes may reach the disk only here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// Builds the pixel data and encoder options first, then encodes and writes the files in one chain
// at the end. Exits with 2 on wrong usage, 1 when a file could not be written, 0 otherwise.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_picture_seeds DIR\n");
        return 2;
    }
    // The directory must exist already: fopen creates the files but no directories.
    const std::string dir = argv[1];
    // A panorama wide enough that a small map's texels are summed from the
    // picture's side, yet a few KiB as a PNG: flat, with a bright patch.
    const int wideWidth = 256, wideHeight = 128;
    envmap::Bytes wide(size_t(wideWidth) * wideHeight * 3, 90);
    // The patch covers rows 50 to 59 and columns 120 to 139. Its first byte is at (50 * 256 + 120)
    // * 3 = 38760.
    for (int y = 50; y < 60; ++y)
        for (int x = 120; x < 140; ++x)
            for (int c = 0; c < 3; ++c) wide[(size_t(y) * wideWidth + x) * 3 + c] = 250;
    envmap::PngOptions wideTurned;
    wideTurned.interlaced = true;
    // Orientation 3 is a half turn, so the upright picture keeps the stored 256 x 128 shape.
    wideTurned.orientation = 3;
    const auto rgb = [](Layout layout, int w, int h) { return make_map_test::direction_picture_srgb(layout, w, h); };
    tga_writer::Picture tga;
    tga.width = 16;
    tga.height = 8;
    tga.bpp = 24;
    tga.rle = true;
    tga.pixels = rgb(Layout::Equirect, 16, 8);
    const auto linear = make_map_test::direction_picture_linear(Layout::Equirect, 16, 8, 2);
    const auto square = make_map_test::direction_picture_linear(Layout::MirrorBall, 16, 16, 2);
    std::vector<float> rgba;
    // Widens each R, G, B triple to four floats with a partial alpha: 16 x 8 pixels grow from 384
    // floats to 512, the count the EXR pictures below are encoded from.
    for (size_t i = 0; i < linear.size(); i += 3) rgba.insert(rgba.end(), {linear[i], linear[i + 1], linear[i + 2], 0.75f});
    // Also the base that oddTiles is copied from, and through it thinTiles, hugeTile and sky, so a
    // change here reaches those files too.
    envmap::ExrOptions tiledY;
    tiledY.channels = envmap::ExrChannels::Y;
    tiledY.tiled = true;
    tiledY.half = false;
    envmap::ExrOptions parts;
    parts.channels = envmap::ExrChannels::Rgba;
    parts.multiPart = true;
    parts.compression = "piz";
    envmap::PngOptions interlaced;
    interlaced.interlaced = true;
    // Orientation 6 is a quarter turn: the stored 16 x 8 picture is 8 x 16 when upright.
    interlaced.orientation = 6;
    envmap::JpegOptions progressive;
    progressive.progressive = true;
    progressive.orientation = 3;
    envmap::JpegOptions inks;
    inks.inks = envmap::JpegInks::Ycck;
    envmap::Bytes cmyk(16 * 8 * 4);
    // 37 is odd, so the products modulo 256 run through every byte value before repeating; the 512
    // ink samples hold each value twice.
    for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t(i * 37);
    // Tiles of odd sizes, one pixel wide, or one tile far larger than the
    // picture; a display window the data window fills the middle of, or
    // the top of; DWAA, which the library's C++ reader decodes.
    envmap::ExrOptions oddTiles = tiledY;
    // Tiles of 5 x 3 do not divide 16 x 8: there are 4 across and 3 down, the last column 1 pixel
    // wide and the last row 2 high.
    oddTiles.channels = envmap::ExrChannels::Rgba, oddTiles.tileWidth = 5, oddTiles.tileHeight = 3;
    envmap::ExrOptions thinTiles = oddTiles;
    thinTiles.tileWidth = 1, thinTiles.tileHeight = 8, thinTiles.half = true;
    envmap::ExrOptions hugeTile = oddTiles;
    hugeTile.tileWidth = 4096, hugeTile.tileHeight = 4096;
    envmap::ExrOptions middle;
    // The 16 x 8 picture at (8, 4) leaves 8 columns free on each side and 4 rows above and below.
    middle.displayWidth = 32, middle.displayHeight = 16, middle.originX = 8, middle.originY = 4;
    envmap::ExrOptions sky = oddTiles;
    // Four of the 12 display rows stay without data. The tiles are still those of oddTiles.
    sky.displayWidth = 16, sky.displayHeight = 12;
    envmap::ExrOptions dwaa;
    dwaa.compression = "dwaa";
    // EXIF in a second APP1 after an orientation of 1; after a PNG's
    // pixels, behind the prefix some writers add.
    envmap::JpegOptions twoBlocks;
    twoBlocks.orientation = 1, twoBlocks.secondOrientation = 6;
    envmap::PngOptions exifLate;
    exifLate.orientation = 8, exifLate.exifAfterPixels = true, exifLate.exifPrefix = true;
    // TGA headers of large pictures whose data ends early: run-length
    // and colour-mapped.
    const auto large_tga = [](uint8_t type, uint16_t width, uint16_t height, size_t dataBytes) {
        tga_writer::TgaFile header;
        header.imageType = type;
        header.width = width, header.height = height;
        header.bpp = type == 9 ? 8 : 32;
        // Two entries of 24 bits are the 6 bytes inserted after the header below: red, then blue,
        // as TGA stores B, G, R.
        if (type == 9) header.colorMapType = 1, header.colorMapLength = 2, header.colorMapSize = 24;
        envmap::Bytes file = tga_writer::serialize(header);
        if (type == 9) file.insert(file.end(), {0, 0, 255, 255, 0, 0});
        // For type 10 each 0xFF starts a 5-byte packet, a run of 128 pixels and its 4-byte colour.
        // 600 bytes thus give 120 * 128 = 15360 pixels, less than half of the first 32768-pixel
        // row. For type 9 packets have other lengths, so 0xFF also falls among the indices, and
        // many indices lie beyond the two-entry map.
        for (size_t i = 0; i < dataBytes; ++i) file.push_back(uint8_t(i % 5 == 0 ? 0xFF : i));
        return file;
    };
    const envmap::Bytes hdr = envmap::encode_hdr(linear, 16, 8, true);
    const std::string crlfHeader = "#?RADIANCE\r\nEXPOSURE=2\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n";
    envmap::Bytes crlf(crlfHeader.begin(), crlfHeader.end());
    // Keeps the encoded resolution line and pixels and puts them behind the CRLF header, whose
    // empty line ends it. The search result is used unchecked, so encode_hdr must go on writing a
    // line that starts with -Y.
    crlf.insert(crlf.end(), hdr.begin() + long(std::string(hdr.begin(), hdr.end()).find("-Y")), hdr.end());
    // The chain stops at the first failure, leaving the files before it in place and the later
    // ones unwritten.
    bool ok = write(dir + "/equirect.exr", 0x70, envmap::encode_exr(rgba, 16, 8, {})) &&
              write(dir + "/tiled_y.exr", 0x71, envmap::encode_exr(rgba, 16, 8, tiledY)) &&
              write(dir + "/parts.exr", 0x72, envmap::encode_exr(rgba, 16, 8, parts)) &&
              write(dir + "/interlaced.png", 0x80, envmap::encode_png_with(rgb(Layout::Equirect, 16, 8), 16, 8, interlaced)) &&
              write(dir + "/progressive.jpg", 0x81, envmap::encode_jpeg_with(rgb(Layout::Equirect, 16, 8), 16, 8, progressive)) &&
              write(dir + "/ycck.jpg", 0x81, envmap::encode_jpeg_with(cmyk, 16, 8, inks)) &&
              write(dir + "/crlf.hdr", 0x71, crlf) &&
              write(dir + "/equirect.png", 0x80, envmap::encode_png(rgb(Layout::Equirect, 16, 8), 16, 8)) &&
              write(dir + "/wide.png", 0x01, envmap::encode_png(wide, wideWidth, wideHeight)) &&
              write(dir + "/wide_turned.png", 0x81, envmap::encode_png_with(wide, wideWidth, wideHeight, wideTurned)) &&
              write(dir + "/cross.png", 0x82, envmap::encode_png(rgb(Layout::HorizontalCross, 16, 12), 16, 12)) &&
              write(dir + "/ball.jpg", 0x80, envmap::encode_jpeg(rgb(Layout::MirrorBall, 16, 16), 16, 16, 80)) &&
              write(dir + "/angular.jpg", 0x83, envmap::encode_jpeg(rgb(Layout::Angular, 24, 24), 24, 24, 60)) &&
              write(dir + "/rle.hdr", 0x70, envmap::encode_hdr(linear, 16, 8, true)) &&
              write(dir + "/face.hdr", 0x73, envmap::encode_hdr(square, 16, 16, true)) &&
              write(dir + "/flat.hdr", 0x90, envmap::encode_hdr(linear, 16, 8, false)) &&
              write(dir + "/equirect.tga", 0x88, tga_writer::encode(tga)) &&
              write(dir + "/odd_tiles.exr", 0x72, envmap::encode_exr(rgba, 16, 8, oddTiles)) &&
              write(dir + "/thin_tiles.exr", 0x71, envmap::encode_exr(rgba, 16, 8, thinTiles)) &&
              write(dir + "/huge_tile.exr", 0x70, envmap::encode_exr(rgba, 16, 8, hugeTile)) &&
              write(dir + "/display_middle.exr", 0x71, envmap::encode_exr(rgba, 16, 8, middle)) &&
              write(dir + "/display_sky.exr", 0x72, envmap::encode_exr(rgba, 16, 8, sky)) &&
              write(dir + "/dwaa.exr", 0x70, envmap::encode_exr(rgba, 16, 8, dwaa)) &&
              write(dir + "/two_exif.jpg", 0x80, envmap::encode_jpeg_with(rgb(Layout::Equirect, 16, 8), 16, 8, twoBlocks)) &&
              write(dir + "/exif_late.png", 0x81, envmap::encode_png_with(rgb(Layout::Equirect, 16, 8), 16, 8, exifLate)) &&
              write(dir + "/large_rle.tga", 0x88, large_tga(10, 32768, 16384, 600)) &&
              write(dir + "/large_mapped.tga", 0x89, large_tga(9, 65535, 65535, 300)) &&
              write(dir + "/progressive_claim.jpg", 0x80, make_map_test::jpeg_claiming(16384, 16384, true));
    return ok ? 0 : 1;
}
