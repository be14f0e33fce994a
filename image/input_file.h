// How the loader sets up the FILE it decodes a picture from.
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

}  // namespace tga_reader

#endif
