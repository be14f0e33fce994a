// Every kind of file the reader accepts, made with our own writer: each image
// type, depth and row/pixel order, plain and run-length encoded (packets
// ending on rows and packets running across rows), with ID fields, colour
// maps that start past entry 0, footers and trailing bytes.
#ifndef TESTS_HARDENING_VALID_FIXTURES_H
#define TESTS_HARDENING_VALID_FIXTURES_H

#include <cstddef>
#include <string>
#include <vector>

#include "tga_writer.h"

namespace hardening {

struct Fixture {
    std::string name;          // also usable as a file name
    tga_writer::Bytes bytes;   // the whole file
    size_t pixelDataEnd = 0;   // offset just past the last pixel byte or packet
    bool rle = false;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    tga_writer::Bytes topFirst;    // decoded pixels, top row first, left to right
    tga_writer::Bytes colorMapRgb; // decoded colour map (R, G, B), empty without one
};

std::vector<Fixture> valid_fixtures();

}  // namespace hardening

#endif
