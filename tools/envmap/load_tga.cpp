// TGA through our own reader, top row first. The header's size is checked
// before the reader allocates anything.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "image_ptr.h"
#include "load_picture.h"
#include "tga.h"

namespace envmap {

namespace {

// The reader's last failure text on one line.
std::string reader_reason() {
    // load_tga empties tgaErrorText before it reads, so an empty text here means that read failed
    // without giving a reason.
    std::string reason = tgaErrorText[0] ? tgaErrorText : "TGA: unreadable";
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    // Trailing newlines are gone by now, so a text of two lines "a" and "b" comes out as "a;b",
    // with no semicolon at the end.
    for (char &c : reason)
        if (c == '\n') c = ';';
    return reason;
}

// out must hold 3 bytes per pixel. load_tga lets only four layouts through, so the default case is
// left with BGR and BGRA.
void to_rgb(const Image &image, uint8_t *out) {
    const size_t count = size_t(image.width) * image.height;
    const uint8_t *in = image.pixels;
    const uint8_t black[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i, out += 3) {
        switch (image.format) {
        case GL_COLOR_INDEX: {
            const int index = in[i];
            // An index past the map's entries, or a picture without a map, gives black instead of
            // a read beyond the map.
            const uint8_t *entry =
                image.cmap != nullptr && index < image.cmapEntries ? image.cmap + 3 * index : black;
            out[0] = entry[0], out[1] = entry[1], out[2] = entry[2];
            break;
        }
        case GL_LUMINANCE:
            out[0] = out[1] = out[2] = in[i];
            break;
        default: {
            // components is the pixel stride, so the fourth byte of BGRA is stepped over and
            // dropped.
            const uint8_t *p = in + i * image.components;
            out[0] = p[2], out[1] = p[1], out[2] = p[0];
        }
        }
    }
}

}  // namespace

Loaded load_tga(const uint8_t *data, size_t size, const std::string &name) {
    Loaded result;
    if (size >= 18) {
        // Both sides are stored low byte first: bytes 0x00, 0x04 make 1024. Data shorter than the
        // 18-byte header skip this check and go on to the reader.
        result.error = size_refusal(data[12] | data[13] << 8, data[14] | data[15] << 8);
        if (!result.error.empty()) return result;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> file(fmemopen(const_cast<uint8_t *>(data), size, "rb"),
                                                &std::fclose);
    if (!file) {
        result.error = "TGA: cannot open the bytes";
        return result;
    }
    tgaVerbose = 0;
    tgaErrorText[0] = '\0';
    ImagePtr image(read_tga(file.get(), name.c_str(), 1));
    if (!image) {
        result.error = reader_reason();
        return result;
    }
    // to_rgb picks its case by format but steps by components, so the two must agree before it
    // runs.
    const bool knownLayout = (image->format == GL_COLOR_INDEX && image->components == 1) ||
                             (image->format == GL_LUMINANCE && image->components == 1) ||
                             (image->format == GL_BGR_EXT && image->components == 3) ||
                             (image->format == GL_BGRA_EXT && image->components == 4);
    if (!knownLayout) {
        result.error = "TGA: unexpected pixel layout";
        return result;
    }
    result.picture.width = image->width;
    result.picture.height = image->height;
    result.picture.srgb.resize(size_t(image->width) * image->height * 3);
    to_rgb(*image, result.picture.srgb.data());
    return result;
}

}  // namespace envmap
