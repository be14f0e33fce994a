/*
 * Makes small picture files whose headers claim dimensions of the caller's choice, whatever data
 * follows. The PNG, JPEG and EXR makers encode a real small picture and then overwrite its size
 * fields in place, while the HDR and TGA makers write the claim into the header from the start. If
 * the JPEG or EXR field is not found, the picture is returned unpatched.
 */
#include "claiming_pictures.h"

#include <zlib.h>

#include <cstring>

#include "direction_pictures.h"
#include "tga_writer.h"

namespace make_map_test {

namespace {

void put_be32(envmap::Bytes &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

envmap::Bytes png_claiming(uint32_t width, uint32_t height, int w, int h, bool interlaced) {
    envmap::PngOptions options;
    options.interlaced = interlaced;
    envmap::Bytes png = envmap::encode_png_with(direction_picture_srgb(Layout::Equirect, w, h), w, h, options);
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, so it has to be
    // computed after width and height are set; otherwise the file would be refused as damaged and
    // not for its size.
    put_be32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

envmap::Bytes jpeg_claiming(uint16_t width, uint16_t height, bool progressive) {
    envmap::JpegOptions options;
    options.progressive = progressive;
    envmap::Bytes jpeg = envmap::encode_jpeg_with(direction_picture_srgb(Layout::Equirect, 128, 64), 128, 64, options);
    const uint8_t frame = progressive ? 0xC2 : 0xC0;
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == frame) {
            // After the marker come a 2-byte length and a precision byte, then height before
            // width, high byte first.
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

envmap::Bytes exr_claiming(int32_t width, int32_t height, bool tiled) {
    std::vector<float> rgba(16 * 8 * 4, 0.5f);
    envmap::ExrOptions options;
    options.tiled = tiled;
    envmap::Bytes exr = envmap::encode_exr(rgba, 16, 8, options);
    // dataWindow: name, type, a 4-byte size, then min x, min y, max x, max y.
    static const char name[] = "dataWindow\0box2i\0\x10\0\0\0";
    const size_t nameLength = sizeof name - 1;
    for (size_t i = 0; i + nameLength + 16 <= exr.size(); ++i)
        if (std::memcmp(exr.data() + i, name, nameLength) == 0) {
            // The window's corners are inclusive, so a width of 50000 becomes a maximum x of
            // 49999; the 8 bytes skipped are the minimum corner.
            const int32_t max[2] = {width - 1, height - 1};
            std::memcpy(exr.data() + i + nameLength + 8, max, 8);  // little-endian, as the host
            break;
        }
    return exr;
}

envmap::Bytes hdr_claiming(const std::string &width, const std::string &height, size_t size) {
    const std::string header = "#?RADIANCE\n\n-Y " + height + " +X " + width + "\n";
    envmap::Bytes bytes(header.begin(), header.end());
    if (bytes.size() < size) bytes.resize(size, 0x42);
    return bytes;
}

envmap::Bytes tga_claiming(uint16_t width, uint16_t height, int bpp, size_t dataBytes) {
    tga_writer::TgaFile file;
    file.width = width;
    file.height = height;
    file.bpp = uint8_t(bpp);
    file.pixelData.assign(dataBytes, 0x55);
    return tga_writer::serialize(file);
}

}  // namespace make_map_test
