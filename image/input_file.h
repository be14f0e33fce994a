// How the reader sets up the FILE it decodes a picture from: the loader's
// own buffer, and a stream that reads a seekable one ahead in large blocks.
#ifndef IMAGE_INPUT_FILE_H
#define IMAGE_INPUT_FILE_H

#include <stddef.h>
#include <stdio.h>

namespace tga_reader {

// 64 KiB measured fastest: stdio's usual 4 KiB costs a read call per 4 KiB,
// and buffers of 128 KiB and more fall out of the processor's cache.
const size_t kInputBufferSize = 64 * 1024;

// Gives file the kInputBufferSize bytes at buffer, which must outlive it, as
// its stdio buffer, and turns off stdio's locking of it: only the thread
// that opened the file reads it.
void setup_input_file(FILE *file, char *buffer);

// How much a ReadAhead reads at a time: an eighth of the read calls of a
// plain fopen's 4 KiB, and fewer fresh pages on a first decode than 64 KiB.
const size_t kReadAheadSize = 32 * 1024;

// A stream over the rest of a seekable source that reads it kReadAheadSize
// bytes at a time, so a source with a small stdio buffer (a plain fopen's
// 4 KiB) is read in few calls. The source runs ahead of what get() hands
// out; settle() puts it back where reading the same bytes straight from it
// would have left it.
class ReadAhead {
public:
    // get() is null when source is null, its position unknown or memory
    // short.
    explicit ReadAhead(FILE *source);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    FILE *get() const { return stream_; }

    // Call once, when done with get(). When get() met its end (the source's
    // end or a read error) the source stays there, where the read that met
    // it would have left it; otherwise it moves to just behind the bytes
    // taken. Returns false when that move failed.
    bool settle();

    // What the stream's read and seek functions see.
    struct Cookie {
        FILE *source;
        long delivered;  // bytes handed to the stream so far
    };

private:
    FILE *source_;
    long start_;  // the source's position on entry
    Cookie cookie_;
    char *buffer_;
    FILE *stream_;
};

}  // namespace tga_reader

#endif
