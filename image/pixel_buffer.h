// The pixel buffer: one malloc block, readied for the rows the file can fill.
#ifndef IMAGE_PIXEL_BUFFER_H
#define IMAGE_PIXEL_BUFFER_H

#include <stddef.h>

// Allocates size bytes with malloc (release with free), or returns null.
// Of a large block, the part [fillFrom, fillTo) that the rows can be
// written to is backed by huge pages where the system offers them; the
// rest stays as malloc gave it.
unsigned char *allocate_pixel_buffer(size_t size, size_t fillFrom, size_t fillTo);

#endif
