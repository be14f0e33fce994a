#include "input_file.h"

// __fsetlocking and fopencookie are glibc's (as are the FILE fields
// stream_buffer.h reads); elsewhere a ReadAhead has no stream and the reader
// reads the file itself.
#if defined(__GLIBC__) && !defined(__UCLIBC__)
#define TGA_GLIBC_STDIO 1
#include <stdio_ext.h>
#else
#define TGA_GLIBC_STDIO 0
#endif
#include <stdint.h>
#include <stdlib.h>

namespace tga_reader {

void setup_input_file(FILE *file, char *buffer) {
    setvbuf(file, buffer, _IOFBF, kInputBufferSize);
#if TGA_GLIBC_STDIO
    __fsetlocking(file, FSETLOCKING_BYCALLER);
#endif
}

#if TGA_GLIBC_STDIO
namespace {

// Reads up to a 4 KiB boundary of the file: stdio hands out what it holds
// (which ends at such a boundary) and reads the whole blocks after it
// straight into out, where a part block would cost a second read call to
// refill the source's own buffer.
ssize_t read_source(void *cookie, char *out, size_t size) {
    ReadAhead::Cookie *c = (ReadAhead::Cookie *)cookie;
    const long at = ftell(c->source);
    const size_t over = at >= 0 ? (size_t)(((uint64_t)at + size) % 4096) : 0;
    const size_t got = fread(out, 1, over < size ? size - over : size, c->source);
    c->delivered += (long)got;
    return (ssize_t)got;
}

// Only tells the position (for ftell): the stream never moves.
int tell_source(void *cookie, off64_t *offset, int whence) {
    if (whence != SEEK_CUR || *offset != 0) return -1;
    *offset = ((ReadAhead::Cookie *)cookie)->delivered;
    return 0;
}

}  // namespace
#endif

ReadAhead::ReadAhead(FILE *source)
    : source_(source), start_(source != nullptr ? ftell(source) : -1), cookie_{source, 0},
      buffer_(nullptr), stream_(nullptr) {
#if TGA_GLIBC_STDIO
    if (start_ < 0) return;
    buffer_ = (char *)malloc(kReadAheadSize);
    if (buffer_ == nullptr) return;
    const cookie_io_functions_t io = {read_source, nullptr, tell_source, nullptr};
    stream_ = fopencookie(&cookie_, "rb", io);
    if (stream_ == nullptr) return;
    setvbuf(stream_, buffer_, _IOFBF, kReadAheadSize);
    __fsetlocking(stream_, FSETLOCKING_BYCALLER);
#endif
}

ReadAhead::~ReadAhead() {
    if (stream_ != nullptr) fclose(stream_);
    free(buffer_);
}

bool ReadAhead::settle() {
    if (stream_ == nullptr || feof(stream_) || ferror(stream_)) return true;
    const long taken = ftell(stream_);
    return taken >= 0 && fseek(source_, start_ + taken, SEEK_SET) == 0;
}

}  // namespace tga_reader
