// load_image_file and std_fread: the file-level entry point and the row
// reader for plain pixel data.
#include <stdlib.h>

#include "input_file.h"
#include "tga.h"

using namespace tga_reader;

Image *load_image_file(const char *path) {
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        printf("could not open \"%s\"\n", path);
        exit(1);
    }
    // Without its own buffer the file reads in stdio's usual way.
    char *buffer = (char *)malloc(kInputBufferSize);
    if (buffer != nullptr) setup_input_file(file, buffer);
    Image *image = read_tga(file, path, 1);
    fclose(file);
    free(buffer);
    if (image == nullptr) {
        printf("not TGA or PCX image\n");
        exit(1);
    }
    return image;
}

int std_fread(void * /*state*/, unsigned char *dest, int size, int count, FILE *file) {
    if (tgaVerbose >= 2) {
        int bytes = (int)((long long)size * count);
        tgaTotal = (int)((unsigned)tgaTotal + (unsigned)bytes);
        printf("TGA: std_fread %d (total %d)\n", bytes, tgaTotal);
    }
    if (size <= 0 || count <= 0) return 0;
    return (int)fread(dest, (size_t)size, (size_t)count, file);
}
