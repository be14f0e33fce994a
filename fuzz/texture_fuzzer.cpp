// Turns every image read_tga returns for arbitrary bytes into the 256 x 256
// texture. The output goes into a heap block of exactly its size, so writing
// past it, or reading past the image's pixels or colour map, is caught by
// AddressSanitizer. The block is made once: a fresh 256 KiB block per input
// would be an mmap and munmap each time.
#include <cstdio>
#include <cstdlib>

#include "reader_harness.h"
#include "texture_pixels.h"

namespace {
unsigned char *rgba = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    rgba = new unsigned char[kTextureSize * kTextureSize * 4];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const unsigned verbose = data[0] & 3;
    const int flip = (data[0] >> 2) & 1;
    hardening::ImagePtr image = hardening::read_bytes(data + 1, size - 1, verbose, flip);
    if (!image) return 0;
    to_texture_pixels(*image, rgba);
    return 0;
}
