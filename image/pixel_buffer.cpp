#include "pixel_buffer.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Swaps two rows of stride bytes through a small stack block.
void swap_rows(unsigned char *a, unsigned char *b, size_t stride) {
    unsigned char hold[256];
    for (size_t at = 0; at < stride; at += sizeof hold) {
        const size_t n = stride - at < sizeof hold ? stride - at : sizeof hold;
        memcpy(hold, a + at, n);
        memcpy(a + at, b + at, n);
        memcpy(b + at, hold, n);
    }
}

}  // namespace

unsigned char *allocate_pixel_buffer(uint64_t bytes) {
    if (bytes > SIZE_MAX) return nullptr;
    return (unsigned char *)malloc((size_t)bytes);
}

size_t read_plain_rows(FILE *file, unsigned char *first, size_t stride, size_t count,
                       bool forward) {
    if (stride == 0 || count == 0) return 0;
    const size_t rows = fread(first, 1, stride * count, file) / stride;
    if (!forward && rows == count)
        for (size_t i = 0; i < count / 2; ++i)
            swap_rows(first + i * stride, first + (count - 1 - i) * stride, stride);
    return rows;
}
