// The tests' way to read a whole TGA file.
#ifndef TESTS_SUPPORT_READ_TGA_FILE_H
#define TESTS_SUPPORT_READ_TGA_FILE_H

#include <cstdio>
#include <string>

#include "image_ptr.h"

// Decodes the TGA file at path, top row first; null when the file cannot be
// opened or decoded.
inline ImagePtr read_tga_file(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    ImagePtr image(read_tga(file, path.c_str(), 1));
    std::fclose(file);
    return image;
}

#endif
