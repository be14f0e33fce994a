// read_tga: header, ID field, colour map, then the pixel rows through a row
// reader, each row written straight into its final place in the buffer.
#include "tga.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "input_file.h"
#include "pixel_buffer.h"
#include "tga_messages.h"

using namespace tga_reader;

unsigned int tgaVerbose = 0;
char tgaErrorText[256];
int tgaTotal = 0;

namespace {

const size_t kFooterSize = 26;
const size_t kHeaderSize = 18;
// Plain rows stored in the other order than the buffer's, mirrored, or
// with pages readied ahead are read in blocks of about this size, so the
// block is still in the cache when its rows are turned round or written.
const uint64_t kRowBlockBytes = 256 * 1024;

struct Header {
    unsigned idLength, colorMapType, imageType;
    unsigned colorMapIndex, colorMapLength, colorMapSize;
    unsigned width, height, bpp, descriptor;
};

unsigned le16(const unsigned char *p) { return p[0] + 256u * p[1]; }

Header parse_header(const unsigned char *b) {
    Header h;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    h.colorMapIndex = le16(b + 3);
    h.colorMapLength = le16(b + 5);
    h.colorMapSize = b[7];
    h.width = le16(b + 12);
    h.height = le16(b + 14);
    h.bpp = b[16];
    h.descriptor = b[17];
    return h;
}

void diagnostic(const char *format, ...) __attribute__((format(printf, 1, 2)));
void diagnostic(const char *format, ...) {
    if (tgaVerbose < 1) return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

// Everything a failing call has to release; free(nullptr) is a no-op.
struct Allocations {
    unsigned char *cmap = nullptr;
    unsigned char *pixels = nullptr;
    RleState rle = {nullptr, 0, 0};

    Image *fail() {
        free(cmap);
        free(pixels);
        free(rle.carry);
        return nullptr;
    }
};

// Mirrors one row in place: pixel k and pixel width-1-k change places.
void reverse_row(unsigned char *row, unsigned width, unsigned bytesPerPixel) {
    unsigned char *left = row;
    unsigned char *right = row + (size_t)(width - 1) * bytesPerPixel;
    for (unsigned k = 0; k < width / 2; ++k) {
        for (unsigned b = 0; b < bytesPerPixel; ++b) {
            unsigned char t = left[b];
            left[b] = right[b];
            right[b] = t;
        }
        left += bytesPerPixel;
        right -= bytesPerPixel;
    }
}

// Reads the ID field: shown as one line while verbose, skipped otherwise.
// Returns false only when the record cannot go on (skip or allocation failed).
bool read_id_field(FILE *file, const char *path, unsigned idLength) {
    if (tgaVerbose < 1) {
        if (fseek(file, (long)idLength, SEEK_CUR) != 0) {
            tga_fail_with_path("TGA: Cannot skip ID field in ", path);
            return false;
        }
        return true;
    }
    unsigned char *scratch = (unsigned char *)malloc(idLength);
    if (scratch == nullptr) {
        tga_fail_with_path("TGA: Cannot allocate ID field of ", path);
        return false;
    }
    if (fread(scratch, 1, idLength, file) < idLength) {
        tga_fail_with_path("TGA: Cannot read ID field in ", path);
    } else {
        // The text ends at the first zero byte, right-aligned to idLength.
        const size_t textLength = strnlen((const char *)scratch, idLength);
        printf("TGA: ID field: \"%*s", (int)(idLength - textLength), "");
        print_escaped(scratch, textLength);
        printf("\"\n");
    }
    free(scratch);
    return true;
}

// Validates the image type against depth and colour-map type and fills in
// components and format. Returns false after recording the failure.
bool check_image_type(const Header &h, bool *rle, int *components, GLenum *format) {
    unsigned baseType = h.imageType;
    *rle = h.imageType >= 9 && h.imageType <= 11;
    if (*rle) {
        diagnostic("TGA: run-length encoded\n");
        baseType -= 8;
    }
    switch (baseType) {
    case 1:
        *components = 1;
        *format = GL_COLOR_INDEX;
        diagnostic("TGA: %u bit indexed image (%u bit palette)\n", h.bpp, h.colorMapSize);
        if (h.bpp != 8) return tga_fail("TGA: channel sizes other than 8 bits are unimplemented");
        if (h.colorMapType != 1)
            return tga_fail("TGA: indexed image has invalid color map type %u\n", h.colorMapType);
        return true;
    case 2:
        if (h.bpp == 32) {
            *components = 4;
            *format = GL_BGRA_EXT;
            diagnostic("TGA: %u bit color image with alpha channel\n", h.bpp);
        } else {
            *components = 3;
            *format = GL_BGR_EXT;
            diagnostic("TGA: %u bit color image\n", h.bpp);
            if (h.bpp != 24)
                return tga_fail("TGA: channel sizes other than 8 bits are unimplemented");
        }
        break;
    case 3:
        *components = 1;
        *format = GL_LUMINANCE;
        diagnostic("TGA: %u bit grayscale image\n", h.bpp);
        if (h.bpp != 8) return tga_fail("TGA: channel sizes other than 8 bits are unimplemented");
        break;
    default:
        return tga_fail("TGA: unrecognized image type %u\n", h.imageType);
    }
    if (h.colorMapType != 0)
        return tga_fail("TGA: non-indexed image has invalid color map type %u\n", h.colorMapType);
    return true;
}

// Reads the stored colour-map entries behind colorMapIndex zeroed entries and
// turns them from B, G, R into R, G, B. Returns null after recording a failure.
unsigned char *read_color_map(FILE *file, const Header &h) {
    diagnostic("TGA: reading color map (%u + %u) * (%u / 8)\n", h.colorMapIndex,
               h.colorMapLength, h.colorMapSize);
    if (h.colorMapLength == 0) {
        tga_fail("TGA: invalid color map length %u", h.colorMapLength);
        return nullptr;
    }
    if (h.colorMapSize != 24) {
        tga_fail("TGA: channel sizes other than 8 bits are unimplemented");
        return nullptr;
    }
    size_t entries = (size_t)h.colorMapIndex + h.colorMapLength;
    unsigned char *cmap = (unsigned char *)malloc(entries * 3);
    if (cmap == nullptr) {
        tga_fail("TGA: Cannot allocate %zu color map entries", entries);
        return nullptr;
    }
    memset(cmap, 0, (size_t)h.colorMapIndex * 3);
    unsigned char *stored = cmap + (size_t)h.colorMapIndex * 3;
    if (fread(stored, 3, h.colorMapLength, file) < h.colorMapLength) {
        tga_fail("TGA: error reading colormap (ftell == %ld)\n", ftell(file));
        free(cmap);
        return nullptr;
    }
    for (unsigned char *e = stored; e < cmap + entries * 3; e += 3) {
        unsigned char t = e[0];
        e[0] = e[2];
        e[2] = t;
    }
    return cmap;
}

}  // namespace

Image *read_tga(FILE *file, const char *path, int flip) {
    Allocations owned;

    unsigned char footer[kFooterSize];
    if (fseek(file, -(long)kFooterSize, SEEK_END) != 0 ||
        fread(footer, 1, kFooterSize, file) != kFooterSize) {
        tga_fail_with_path("TGA: Cannot read footer from ", path);
        return nullptr;
    }
    if (memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0)
        diagnostic("TGA: found New TGA\n");
    else
        diagnostic("TGA: found Original TGA\n");

    unsigned char headerBytes[kHeaderSize];
    if (fseek(file, 0, SEEK_SET) != 0 ||
        fread(headerBytes, 1, kHeaderSize, file) != kHeaderSize) {
        tga_fail_with_path("TGA: Cannot read header from ", path);
        return nullptr;
    }
    const Header h = parse_header(headerBytes);
    diagnostic("TGA: idLength=%u, colorMapType=%u\n", h.idLength, h.colorMapType);

    if (h.idLength != 0 && !read_id_field(file, path, h.idLength)) return nullptr;

    diagnostic("TGA: width=%u, height=%u, bpp=%u\n", h.width, h.height, h.bpp);
    if (h.width == 0 || h.height == 0 || h.bpp == 0) {
        tga_fail_with_path("TGA: width, height, or bpp is zero in ", path);
        return nullptr;
    }

    const bool horizontalReversed = (h.descriptor & 0x10) != 0;
    if (horizontalReversed) diagnostic("TGA: horizontal reversed\n");
    bool bottomUp = (h.descriptor & 0x20) == 0;
    if (bottomUp) diagnostic("TGA: vertical reversed\n");
    if (flip) {
        diagnostic("TGA: vertical flip requested\n");
        bottomUp = !bottomUp;
    }

    bool rle = false;
    int components = 0;
    GLenum format = 0;
    if (!check_image_type(h, &rle, &components, &format)) return nullptr;

    int cmapEntries = 0;
    if (format == GL_COLOR_INDEX) {
        owned.cmap = read_color_map(file, h);
        if (owned.cmap == nullptr) return nullptr;
        cmapEntries = (int)(h.colorMapIndex + h.colorMapLength);
    }

    // 64-bit sizes: 65535 x 65535 x 4 bytes does not fit in 32 bits.
    const unsigned bytesPerPixel = h.bpp / 8;
    const uint64_t stride = (uint64_t)h.width * bytesPerPixel;
    const uint64_t size = stride * h.height;
    if ((owned.pixels = allocate_pixel_buffer(size)) == nullptr) {
        tga_fail("TGA: Cannot allocate %llu bytes of pixel data", (unsigned long long)size);
        return owned.fail();
    }

    PagesAhead pages(owned.pixels, (size_t)size, bottomUp);
    // Plain rows go in blocks of rows, all at once where nothing is done
    // between blocks; std_fread's line per row at tgaVerbose 2 and up, and
    // run-length rows, go one row at a time.
    const bool inBlocks = !rle && tgaVerbose < 2;
    const size_t rowsPerBlock = bottomUp && !horizontalReversed && !pages.active() ? h.height
                                : stride >= kRowBlockBytes ? 1
                                                           : (size_t)(kRowBlockBytes / stride);
    // Run-length rows come through a stream that reads the file ahead in
    // large blocks, the file put back behind the packets afterwards.
    ReadAhead ahead(rle ? file : nullptr);
    FILE *input = ahead.get() != nullptr ? ahead.get() : file;
    RowReader reader = rle ? rle_fread : std_fread;
    void *state = rle ? &owned.rle : nullptr;
    bool complete = true;
    for (unsigned i = 0; i < h.height && complete;) {
        const size_t left = h.height - i;
        const size_t count = !inBlocks ? 1 : left < rowsPerBlock ? left : rowsPerBlock;
        // The block's lowest row in the buffer.
        const size_t low = bottomUp ? i : h.height - i - count;
        unsigned char *dest = owned.pixels + low * (size_t)stride;
        pages.before(dest, count * (size_t)stride);
        complete = inBlocks ? read_plain_rows(input, dest, (size_t)stride, count, bottomUp) == count
                            : reader(state, dest, (int)bytesPerPixel, (int)h.width, input) ==
                                  (int)h.width;
        if (complete && horizontalReversed)
            for (size_t r = 0; r < count; ++r)
                reverse_row(dest + r * (size_t)stride, h.width, bytesPerPixel);
        i += (unsigned)count;
    }
    const bool settled = ahead.settle();
    if (!complete || !settled) {
        long position = ftell(file);
        snprintf(tgaErrorText, sizeof tgaErrorText,
                 "TGA: error reading (ftell == %ld, width=%u)\n", position, h.width);
        if (tgaVerbose >= 1) fputs(tgaErrorText, stdout);
        return owned.fail();
    }
    free(owned.rle.carry);
    owned.rle.carry = nullptr;

    if (fgetc(file) != EOF) diagnostic("TGA: too much input data, ignoring extra...\n");

    Image *image = (Image *)malloc(sizeof(Image));
    if (image == nullptr) {
        tga_fail("TGA: Cannot allocate the image record");
        return owned.fail();
    }
    image->width = (int32_t)h.width;
    image->height = (int32_t)h.height;
    image->components = components;
    image->format = format;
    image->cmapEntries = cmapEntries;
    image->cmapFormat = owned.cmap != nullptr ? GL_RGB : 0;
    image->cmap = owned.cmap;
    image->pixels = owned.pixels;
    return image;
}
