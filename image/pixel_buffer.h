// The pixel buffer: one malloc block, its pages faulted in by the rows as
// they are written, and the plain rows read into it a block at a time.
#ifndef IMAGE_PIXEL_BUFFER_H
#define IMAGE_PIXEL_BUFFER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// A block of bytes for the pixels, or null when it does not fit in memory.
unsigned char *allocate_pixel_buffer(uint64_t bytes);

// Reads count plain rows of stride bytes, which lie one after another in
// the file, into rows that lie one after another in the buffer: file row i
// to first + i * stride when forward, else to first + (count - 1 - i) *
// stride. One fread for them all, so a small stdio buffer costs one read
// call per block rather than one per buffer's worth of rows. Returns how
// many whole rows it stored; the stream is left where reading the same
// rows one fread at a time would leave it, at the end of a short file too.
size_t read_plain_rows(FILE *file, unsigned char *first, size_t stride, size_t count,
                       bool forward);

#endif
