/*
 * Supplies the reader tests with input and collects what decoding yields. Bytes become either a
 * temporary file or a cookie stream with chosen faults; decode_stream runs read_tga on such a
 * stream and gathers image, printed text and error text. It works through the globals tgaVerbose
 * and tgaErrorText and redirects the process's standard output, so calls must not overlap.
 */
#include "reader_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace reader_test {

MemoryFile::MemoryFile(const Bytes &bytes) : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw std::runtime_error("tmpfile write failed");
    // Reading after writing on one stream needs a reposition in between, and readers expect offset
    // 0.
    std::rewind(file_);
}

MemoryFile::~MemoryFile() { std::fclose(file_); }

namespace {

struct FaultyStream {
    Bytes bytes;
    StreamFaults faults;
    long position = 0;
};

ssize_t faulty_read(void *cookie, char *buffer, size_t size) {
    auto *s = static_cast<FaultyStream *>(cookie);
    // Only the starting position counts: a read beginning below the limit fails even if it would
    // extend beyond it.
    if (s->position < s->faults.unreadableBelow) return -1;
    const long left = long(s->bytes.size()) - s->position;
    // With 10 bytes, position 8 and an unlimited chunk, a request for 4096 yields 2; at or past
    // the end it yields 0, which stdio takes as end of file.
    const size_t n = left > 0 ? std::min({size, size_t(left), s->faults.chunk}) : 0;
    std::memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += long(n);
    return ssize_t(n);
}

int faulty_seek(void *cookie, off64_t *offset, int whence) {
    auto *s = static_cast<FaultyStream *>(cookie);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : long(s->bytes.size());
    const long target = base + long(*offset);
    // Seeking exactly to the end is allowed even with seekOnlyWithin.
    if (target < 0 || (s->faults.seekOnlyWithin && target > long(s->bytes.size()))) return -1;
    s->position = target;
    *offset = target;
    return 0;
}

int faulty_close(void *cookie) {
    delete static_cast<FaultyStream *>(cookie);
    return 0;
}

}  // namespace

FILE *open_faulty_stream(const Bytes &bytes, StreamFaults faults) {
    // The stream owns this copy; fclose frees it through faulty_close.
    auto *stream = new FaultyStream{bytes, faults};
    cookie_io_functions_t functions = {faulty_read, nullptr, faulty_seek, faulty_close};
    return fopencookie(stream, "rb", functions);
}

void begin_capture() {
    // Text buffered earlier must go out before the redirection, or it could count as captured.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

std::string end_capture() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

Decoded decode_stream(FILE *stream, int flip, unsigned verbose, const char *path) {
    Decoded result;
    // Otherwise an earlier decode's message could show up in this result.
    tgaErrorText[0] = '\0';
    tgaVerbose = verbose;
    result.out = printed_by([&] { result.image.reset(read_tga(stream, path, flip)); });
    tgaVerbose = 0;
    result.error = tgaErrorText;
    return result;
}

Decoded decode(const Bytes &bytes, int flip, unsigned verbose, const char *path) {
    MemoryFile file(bytes);
    return decode_stream(file.get(), flip, verbose, path);
}

Bytes pixel_bytes(const Image &image) {
    const int bytesPerPixel = image.components;
    // Widening before multiplying keeps the product out of int arithmetic.
    const size_t n = size_t(image.width) * size_t(image.height) * size_t(bytesPerPixel);
    return Bytes(image.pixels, image.pixels + n);
}

Bytes color_map_bytes(const Image &image) {
    if (image.cmap == nullptr) return {};
    return Bytes(image.cmap, image.cmap + size_t(image.cmapEntries) * 3);
}

tga_writer::TgaFile plain_true_colour(int width, int height) {
    tga_writer::TgaFile f;
    f.imageType = 2;
    f.width = uint16_t(width);
    f.height = uint16_t(height);
    f.bpp = 24;
    f.pixelData = counting(size_t(width) * size_t(height) * 3);
    return f;
}

Bytes counting(size_t n, uint8_t first) {
    Bytes out(n);
    // Values wrap after 255: counting(3, 255) gives 255, 0, 1.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + i);
    return out;
}

}  // namespace reader_test
