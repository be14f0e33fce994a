// Helpers shared by the reader tests: files in memory, decoding with the
// standard output captured, and owning handles for decoded images.
#ifndef TESTS_READER_READER_SUPPORT_H
#define TESTS_READER_READER_SUPPORT_H

#include <cstdio>
#include <memory>
#include <string>

#include "image_ptr.h"
#include "tga.h"
#include "tga_writer.h"

namespace reader_test {

using tga_writer::Bytes;

// A temporary file holding exactly the given bytes, positioned at its start.
class MemoryFile {
public:
    explicit MemoryFile(const Bytes &bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    FILE *get() const { return file_; }

private:
    FILE *file_;
};

// How a stream that is not a plain file misbehaves.
struct StreamFaults {
    long unreadableBelow = 0;  // reads of bytes before this offset fail
    bool seekOnlyWithin = false;  // seeks past the end of the data fail
    size_t chunk = size_t(-1);  // at most this many bytes per read
};

// A read-only stream over the bytes through fopencookie, for failures and
// reading patterns that a regular file never shows.
FILE *open_faulty_stream(const Bytes &bytes, StreamFaults faults);

// Standard output between the two calls, printf's buffer included.
void begin_capture();
std::string end_capture();

// Runs the block with standard output captured; returns what it printed.
template <typename Block>
std::string printed_by(Block block) {
    begin_capture();
    block();
    return end_capture();
}

struct Decoded {
    ImagePtr image;
    std::string out;    // everything printed on standard output
    std::string error;  // tgaErrorText afterwards
};

// Decodes the bytes with read_tga at the given verbosity (restored to 0
// afterwards); tgaErrorText is cleared first.
Decoded decode(const Bytes &bytes, int flip = 0, unsigned verbose = 0,
               const char *path = "pic.tga");
Decoded decode_stream(FILE *stream, int flip = 0, unsigned verbose = 0,
                      const char *path = "pic.tga");

// The pixel bytes of a decoded image: height rows of width pixels.
Bytes pixel_bytes(const Image &image);
Bytes color_map_bytes(const Image &image);

// The smallest valid file: true-colour, 24 bits, width x height, rows stored
// bottom first, pixel bytes counting up from 1.
tga_writer::TgaFile plain_true_colour(int width, int height);

// Bytes 1, 2, 3, ... n.
Bytes counting(size_t n, uint8_t first = 1);

}  // namespace reader_test

#endif
