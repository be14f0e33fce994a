/*
 * Runs the reader on a byte buffer and judges the result against a second, independent parse of
 * the same bytes. exercise_reader ties the steps together: read_bytes decodes, check_against_file
 * compares the record with the header and colour map, and touch_all_bytes then walks the buffers.
 * The reader's verbosity and error text are globals, so calls must not overlap, and the text must
 * be looked at before the next read clears it. Pixel values are not compared here, only sizes,
 * formats and the map.
 */
#include "reader_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hardening {

ImagePtr read_bytes(const uint8_t *data, size_t size, unsigned verbose, int flip) {
    // fmemopen wants a buffer even for an empty file, and a writable one.
    static uint8_t empty[1];
    FILE *file = fmemopen(size ? const_cast<uint8_t *>(data) : empty, size, "rb");
    // Aborts instead of returning null, because callers take null to mean that the reader refused
    // the file.
    if (file == nullptr) {
        std::perror("fmemopen");
        std::abort();
    }
    tgaVerbose = verbose;
    // Without this, text left by an earlier refusal would pass as the reason for a null that gave
    // none.
    tgaErrorText[0] = '\0';
    ImagePtr image(read_tga(file, "memory.tga", flip));
    std::fclose(file);
    tgaVerbose = 0;
    return image;
}

namespace {

unsigned le16(const uint8_t *p) { return p[0] + 256u * p[1]; }

std::string mismatch(const char *what, long long got, long long want) {
    return std::string(what) + " is " + std::to_string(got) + ", the file says " +
           std::to_string(want);
}

}  // namespace

std::string check_against_file(const Image &image, const uint8_t *data, size_t size) {
    // Must come first: the header reads below go up to data[16].
    if (size < 26) return "an image from a file of " + std::to_string(size) + " bytes";
    const unsigned idLength = data[0], colorMapType = data[1], imageType = data[2];
    const unsigned mapIndex = le16(data + 3), mapLength = le16(data + 5), mapSize = data[7];
    const unsigned width = le16(data + 12), height = le16(data + 14), bpp = data[16];

    if (image.width != int(width)) return mismatch("width", image.width, width);
    if (image.height != int(height)) return mismatch("height", image.height, height);
    if (width == 0 || height == 0) return "an image with no pixels";

    // Types 9 to 11 fold onto 1 to 3, so 10 is checked as 2; any other type keeps its number and,
    // unless it is 1 to 3, ends in the refusal branch.
    const bool rle = imageType >= 9 && imageType <= 11;
    const unsigned base = rle ? imageType - 8 : imageType;
    const bool indexed = base == 1;
    int components = 1;
    GLenum format = 0;
    if (base == 1 && bpp == 8 && colorMapType == 1 && mapLength != 0 && mapSize == 24) {
        format = GL_COLOR_INDEX;
    } else if (base == 3 && bpp == 8 && colorMapType == 0) {
        format = GL_LUMINANCE;
    } else if (base == 2 && (bpp == 24 || bpp == 32) && colorMapType == 0) {
        components = bpp / 8;
        format = bpp == 32 ? GL_BGRA_EXT : GL_BGR_EXT;
    } else {
        return "an image from a refused header (type " + std::to_string(imageType) + ", bpp " +
               std::to_string(bpp) + ", map type " + std::to_string(colorMapType) +
               ", map length " + std::to_string(mapLength) + ", map entry size " +
               std::to_string(mapSize) + ")";
    }
    if (image.components != components) return mismatch("components", image.components, components);
    if (image.format != format) return mismatch("format", image.format, format);

    // The least the file must hold: header, ID field, stored map entries and
    // the pixel data (plain), or one 128-pixel packet per 128 pixels (run-length).
    const uint64_t bytesPerPixel = bpp / 8;
    // 64 bits are needed: 65535 x 65535 pixels of 4 bytes come to 17179344900.
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t mapBytes = indexed ? uint64_t(mapLength) * 3 : 0;
    // The run-length figure is only a lower bound: 129 pixels of 3 bytes need two packets, so 2 x
    // (1 + 3) = 8 bytes.
    const uint64_t pixelBytes = rle ? (pixels + 127) / 128 * (1 + bytesPerPixel) : pixels * bytesPerPixel;
    const uint64_t least = 18 + idLength + mapBytes + pixelBytes;
    // Also keeps the map comparison below inside data, since least includes the ID field and every
    // stored entry.
    if (size < least)
        return "an image from " + std::to_string(size) + " bytes where at least " +
               std::to_string(least) + " are needed";

    if (!indexed) {
        if (image.cmap != nullptr || image.cmapEntries != 0 || image.cmapFormat != 0)
            return "a colour map on an image without one";
    } else {
        // The sum is taken in unsigned, not 16 bits, so 65535 + 65535 gives 131070 entries.
        if (image.cmapEntries != int(mapIndex + mapLength))
            return mismatch("cmapEntries", image.cmapEntries, mapIndex + mapLength);
        if (image.cmap == nullptr || image.cmapFormat != GL_RGB) return "no colour map table";
        for (size_t i = 0; i < size_t(mapIndex) * 3; ++i)
            if (image.cmap[i] != 0) return "a nonzero entry below the first stored one";
        const uint8_t *stored = data + 18 + idLength;
        const unsigned char *table = image.cmap + size_t(mapIndex) * 3;
        for (size_t e = 0; e < mapLength; ++e)
            for (int c = 0; c < 3; ++c)
                if (table[3 * e + c] != stored[3 * e + 2 - c])
                    return "colour-map entry " + std::to_string(mapIndex + e) +
                           " is not the stored entry as R, G, B";
    }
    if (image.pixels == nullptr) return "no pixel buffer";
    return "";
}

unsigned touch_all_bytes(const Image &image) {
    const int bytesPerPixel = image.format == GL_COLOR_INDEX ? 1 : image.components;
    const size_t bytes = size_t(image.width) * size_t(image.height) * size_t(bytesPerPixel);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += image.pixels[i];
    if (image.cmap != nullptr)
        for (size_t i = 0; i < size_t(image.cmapEntries) * 3; ++i) sum += image.cmap[i];
    return sum;
}

std::string exercise_reader(const uint8_t *data, size_t size) {
    if (size == 0) return "";
    // A first byte of 6 gives verbosity 2 and flip 1.
    const unsigned verbose = data[0] & 3;
    const int flip = (data[0] >> 2) & 1;
    ImagePtr image = read_bytes(data + 1, size - 1, verbose, flip);
    if (!image) return tgaErrorText[0] ? "" : "null without a text in tgaErrorText";
    std::string problem = check_against_file(*image, data + 1, size - 1);
    // volatile keeps the compiler from dropping the reads along with their unused sum.
    volatile unsigned sum = touch_all_bytes(*image);
    (void)sum;
    return problem;
}

QuietStdout::QuietStdout() {
    // Text already buffered belongs to the real output, so it has to leave before the descriptor
    // changes.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
}

QuietStdout::~QuietStdout() {
    // Flushed while the descriptor still points at /dev/null; after the restore, the buffered
    // diagnostics would reach the real output.
    std::fflush(stdout);
    if (saved_ >= 0) {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
}

}  // namespace hardening
