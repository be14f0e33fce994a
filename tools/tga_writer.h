// A small TGA writer of our own: the test fixtures, the environment map and
// the benchmark inputs are all made with it. It writes exactly what it is
// given, so tests can also build files that are wrong on purpose.
#ifndef TOOLS_TGA_WRITER_H
#define TOOLS_TGA_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tga_writer {

using Bytes = std::vector<uint8_t>;

// Every field of the 18-byte header, then the parts that follow it in order.
struct TgaFile {
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t colorMapIndex = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapSize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bpp = 0;
    uint8_t descriptor = 0;
    std::string id;      // ID field; its length goes into the header
    Bytes colorMap;      // entries as stored: B, G, R
    Bytes pixelData;     // plain rows or run-length packets, as stored
    Bytes trailing;      // anything after the pixel data
    bool footer = false; // end with the newer revision's 26-byte footer
};

Bytes serialize(const TgaFile &file);

// Descriptor bits for the storage order of rows and pixels.
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopFirst = 0x20;

// Reorders a picture given top row first, left to right, into the order the
// descriptor says the file stores it.
Bytes to_file_order(const Bytes &picture, int width, int height, int bytesPerPixel,
                    uint8_t descriptor);

// Run-length packets for count elements of size bytes. With a nonzero
// rowLength no packet crosses a multiple of rowLength elements; with 0,
// packets run across row ends wherever that is shorter.
Bytes rle_encode(const uint8_t *elements, size_t count, int size, size_t rowLength);

// The usual file: a picture (top row first) of type 1, 2 or 3, stored in the
// descriptor's order, run-length encoded when rle is set. For type 1 the
// colour map is given as stored (B, G, R entries).
struct Picture {
    int width = 0;
    int height = 0;
    int bpp = 32;
    Bytes pixels;        // top row first, bytes per pixel in file order
    Bytes colorMap;      // B, G, R entries, type 1 only
    uint8_t descriptor = kTopFirst;
    bool rle = false;
    bool packetsAcrossRows = false;
    bool footer = false;
};

TgaFile make_file(const Picture &picture);
Bytes encode(const Picture &picture);

// Writes bytes to path, whole or not at all (see output_file.h); returns
// false when the file cannot be written.
bool write_file(const std::string &path, const Bytes &bytes);

}  // namespace tga_writer

#endif
