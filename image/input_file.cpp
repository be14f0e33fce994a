#include "input_file.h"

// __fsetlocking is glibc's (as are the FILE fields stream_buffer.h reads).
#if defined(__GLIBC__) && !defined(__UCLIBC__)
#include <stdio_ext.h>
#endif

namespace tga_reader {

void setup_input_file(FILE *file, char *buffer) {
    setvbuf(file, buffer, _IOFBF, kInputBufferSize);
#if defined(__GLIBC__) && !defined(__UCLIBC__)
    __fsetlocking(file, FSETLOCKING_BYCALLER);
#endif
}

}  // namespace tga_reader
