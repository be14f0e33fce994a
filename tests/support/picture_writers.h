// Encoders for the pictures make_map reads, used to make the pictures the
// tests, fuzzer and benchmark convert.
#ifndef TESTS_SUPPORT_PICTURE_WRITERS_H
#define TESTS_SUPPORT_PICTURE_WRITERS_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "png_writer.h"

namespace envmap {

using Bytes = std::vector<uint8_t>;
using png_writer::encode_png_rows;

// rgb: width x height pixels of R, G, B bytes, top row first. Empty on
// failure.
Bytes encode_png(const Bytes &rgb, int width, int height);

Bytes encode_jpeg(const Bytes &rgb, int width, int height, int quality);

// A 24-bit run-length TGA, top row first.
Bytes encode_tga(const Bytes &rgb, int width, int height);

// linear: R, G, B floats per pixel, top row first; scanlines run-length
// encoded when runLength is set (and the width allows it), flat otherwise.
Bytes encode_hdr(const std::vector<float> &linear, int width, int height, bool runLength = true);

// A TIFF block as EXIF holds it, in either byte order: IFD0 with an image
// width entry, then the orientation entry (1 to 8).
Bytes exif_tiff(int orientation, bool bigEndian);

struct PngOptions {
    bool alpha = false;            // pixels are R, G, B, A (else R, G, B)
    bool interlaced = false;       // Adam7
    int orientation = 0;           // 1 to 8: an eXIf chunk before the image data
    bool exifAfterPixels = false;  // the eXIf chunk after the image data instead
    bool exifPrefix = false;       // the eXIf chunk's TIFF behind "Exif\0\0", as some writers do
};
Bytes encode_png_with(const Bytes &pixels, int width, int height, const PngOptions &options);
// The same, row(y, out) filling row y, top row first; an interlaced
// picture's rows are asked for once for each pass.
Bytes encode_png_rows_with(int width, int height, const PngOptions &options,
                           const std::function<void(int y, uint8_t *out)> &row);

// A PNG of any colour type (PNG_COLOR_TYPE_*) and bit depth, its rows as
// stored (samples packed, 16-bit ones big-endian); for palette pictures
// the R, G, B entries and the tRNS alpha of the first ones.
Bytes encode_png_stored(const Bytes &rows, int width, int height, int colorType, int bitDepth,
                        const Bytes &palette = {}, const Bytes &alphas = {});

enum class JpegInks {
    None,  // pixels are R, G, B
    Cmyk,  // pixels are C, M, Y, K, stored as they are
    Ycck,  // pixels are C, M, Y, K, stored transformed to YCCK
};

struct JpegOptions {
    int quality = 90;
    int orientation = 0;         // 1 to 8: an EXIF APP1 marker
    int secondOrientation = 0;   // 1 to 8: a second EXIF APP1 marker after it
    bool bigEndianExif = true;
    bool progressive = false;    // the library's usual progression
    int scans = 0;               // > 0: progressive in this many scans (4 to 190)
    bool fullChroma = false;     // every component at full resolution (4:4:4)
    JpegInks inks = JpegInks::None;
    bool adobeMarker = true;     // with inks: the Adobe marker (which says the inks are inverted)
};
Bytes encode_jpeg_with(const Bytes &pixels, int width, int height, const JpegOptions &options);
// The same, row(y, out) filling row y, top row first, each once.
Bytes encode_jpeg_rows(int width, int height, const JpegOptions &options,
                       const std::function<void(int y, uint8_t *out)> &row);

// RgbDepth: R, G, B and a depth channel Z (from A), which make_map does not read.
enum class ExrChannels { Rgb, Rgba, Y, RgbDepth };

struct ExrOptions {
    ExrChannels channels = ExrChannels::Rgb;
    bool half = true;            // else 32-bit float
    bool tiled = false;          // 16 x 16 tiles, else scanlines
    bool multiPart = false;      // the picture as the first part, a 3 x 2 picture after it
    int originX = 0;             // the data window's corner
    int originY = 0;
    std::string compression = "zip";  // "none", "zip", "zips", "piz", "rle", "pxr24", "dwaa" or "dwab"
    int tileWidth = 16;          // when tiled
    int tileHeight = 16;
    int displayWidth = 0;        // > 0: the display window (0, 0) to (displayWidth - 1, displayHeight - 1),
    int displayHeight = 0;       // else the data window
};
// rgba: R, G, B, A floats per pixel, top row first (Y is taken from R).
Bytes encode_exr(const std::vector<float> &rgba, int width, int height, const ExrOptions &options);
// A picture of one colour, however large, written without its pixels in memory.
Bytes encode_exr_flat(const std::array<float, 4> &rgba, int width, int height, const ExrOptions &options);

}  // namespace envmap

#endif
