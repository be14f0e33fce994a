#include "input_file.h"

#include <stdio_ext.h>

void setup_input_file(FILE *file, char *buffer) {
    setvbuf(file, buffer, _IOFBF, kInputBufferSize);
    __fsetlocking(file, FSETLOCKING_BYCALLER);
}
