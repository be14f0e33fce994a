// The bytes a FILE has read ahead and not yet handed out, taken straight
// from its buffer: a byte or a block that is already there costs a pointer
// bump instead of a stdio call. The stream's position stays exact, since
// stdio counts it from the same pointer, and stdio is called (and its lock
// taken) only when the buffer cannot serve a request.
//
// On glibc this uses the public FILE fields its own getc_unlocked macro
// reads. Elsewhere, or built with TGA_STREAM_BUFFER_ACCESS=0 (the CMake
// option of that name turned off), the buffer always looks empty and every
// request goes through fgetc and fread.
#ifndef IMAGE_STREAM_BUFFER_H
#define IMAGE_STREAM_BUFFER_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#ifndef TGA_STREAM_BUFFER_ACCESS
#define TGA_STREAM_BUFFER_ACCESS 1
#endif
#if TGA_STREAM_BUFFER_ACCESS && !(defined(__GLIBC__) && !defined(__UCLIBC__))
#undef TGA_STREAM_BUFFER_ACCESS
#define TGA_STREAM_BUFFER_ACCESS 0
#endif

namespace tga_reader::stream_buffer {

// The unread buffered bytes: [begin(file), end(file)).
inline const unsigned char *begin(FILE *file) {
#if TGA_STREAM_BUFFER_ACCESS
    return (const unsigned char *)file->_IO_read_ptr;
#else
    (void)file;
    return nullptr;
#endif
}

inline const unsigned char *end(FILE *file) {
#if TGA_STREAM_BUFFER_ACCESS
    // A stream with output pending has no read-ahead to hand out.
    if (file->_IO_write_ptr > file->_IO_write_base) return begin(file);
    return (const unsigned char *)file->_IO_read_end;
#else
    (void)file;
    return nullptr;
#endif
}

// Marks the buffered bytes before at, which lies in [begin, end], as read.
inline void consume_to(FILE *file, const unsigned char *at) {
#if TGA_STREAM_BUFFER_ACCESS
    file->_IO_read_ptr = (char *)at;
#else
    (void)file;
    (void)at;
#endif
}

// fgetc, from the buffer while it holds a byte.
inline int get_byte(FILE *file) {
    const unsigned char *at = begin(file);
    if (at != end(file)) {
        consume_to(file, at + 1);
        return *at;
    }
    return fgetc(file);
}

// fread(dest, bytes, 1, file) == 1, from the buffer while it holds them all.
inline bool get_bytes(unsigned char *dest, size_t bytes, FILE *file) {
    const unsigned char *at = begin(file);
    if ((size_t)(end(file) - at) >= bytes) {
        memcpy(dest, at, bytes);
        consume_to(file, at + bytes);
        return true;
    }
    return fread(dest, bytes, 1, file) == 1;
}

}  // namespace tga_reader::stream_buffer

#endif
