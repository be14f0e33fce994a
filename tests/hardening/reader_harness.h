// Drives read_tga over bytes in memory and checks what must hold of any image
// it returns. Shared by the bad-input sweep, the fuzz targets and the replay
// of inputs the fuzzers once found.
#ifndef TESTS_HARDENING_READER_HARNESS_H
#define TESTS_HARDENING_READER_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image_ptr.h"
#include "tga.h"

namespace hardening {

using ::ImagePtr;

// Decodes size bytes through an in-memory FILE at the given verbosity, with
// tgaErrorText cleared first.
ImagePtr read_bytes(const uint8_t *data, size_t size, unsigned verbose, int flip);

// What a returned image must agree with in the file it came from: the
// header's sizes, an accepted type and depth, a file long enough for the
// pixel data, a colour map of index + length entries holding the stored
// entries as R, G, B. Empty when all holds, else the first disagreement.
std::string check_against_file(const Image &image, const uint8_t *data, size_t size);

// Reads every pixel and colour-map byte the record claims, so that a buffer
// shorter than its record is an out-of-bounds read under AddressSanitizer.
unsigned touch_all_bytes(const Image &image);

// One fuzz input: byte 0 picks the verbosity (bits 0-1) and flip (bit 2),
// the rest is the file. Empty when the result is sound, else why not.
std::string exercise_reader(const uint8_t *data, size_t size);

// Sends standard output to /dev/null while it lives (the reader prints
// its diagnostics there at higher verbosity).
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int saved_ = -1;
};

}  // namespace hardening

#endif
