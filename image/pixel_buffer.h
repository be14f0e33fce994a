// The pixel buffer: one malloc block, its pages faulted in by the rows as
// they are written (or, in a mapping of its own, readied just ahead of
// them), and the plain rows read into it a block at a time.
#ifndef IMAGE_PIXEL_BUFFER_H
#define IMAGE_PIXEL_BUFFER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace tga_reader {

// A block of bytes for the pixels, or null when it does not fit in memory.
unsigned char *allocate_pixel_buffer(uint64_t bytes);

// Readies the pages of a pixel buffer just ahead of the rows written into
// it, in one call per chunk (MADV_POPULATE_WRITE) rather than a fault per
// page, when the buffer is large and a mapping of its own (as glibc gives
// large blocks); otherwise does nothing and the rows fault their pages in.
// Never readies a page outside the buffer nor more than kChunk beyond the
// rows asked for, so a file that ends early makes no more resident.
class PagesAhead {
public:
    static const size_t kChunk = 256 * 1024;
    PagesAhead(unsigned char *buffer, size_t bytes, bool forward);
    bool active() const { return active_; }
    // Call before writing [rows, rows + bytes).
    void before(unsigned char *rows, size_t bytes) {
        if (active_ && (forward_ ? rows + bytes > ready_ : rows < ready_)) ready_more(rows, bytes);
    }

private:
    void ready_more(unsigned char *rows, size_t bytes);
    unsigned char *from_, *to_;
    unsigned char *ready_;  // the edge of the part readied so far
    bool forward_;
    bool active_;
};

// Reads count plain rows of stride bytes, which lie one after another in
// the file, into rows that lie one after another in the buffer: file row i
// to first + i * stride when forward, else to first + (count - 1 - i) *
// stride. One fread for them all, so a small stdio buffer costs one read
// call per block rather than one per buffer's worth of rows. Returns how
// many whole rows it stored; the stream is left where reading the same
// rows one fread at a time would leave it, at the end of a short file too.
size_t read_plain_rows(FILE *file, unsigned char *first, size_t stride, size_t count,
                       bool forward);

}  // namespace tga_reader

#endif
