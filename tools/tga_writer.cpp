#include "tga_writer.h"

#include "output_file.h"

#include <algorithm>
#include <cstring>

namespace tga_writer {

namespace {

void put16(Bytes &out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

// The bytes before the pixel data: the header, the ID and the colour map.
void append_head(Bytes &out, const TgaFile &f) {
    out.push_back(uint8_t(f.id.size()));
    out.push_back(f.colorMapType);
    out.push_back(f.imageType);
    put16(out, f.colorMapIndex);
    put16(out, f.colorMapLength);
    out.push_back(f.colorMapSize);
    put16(out, f.xOrigin);
    put16(out, f.yOrigin);
    put16(out, f.width);
    put16(out, f.height);
    out.push_back(f.bpp);
    out.push_back(f.descriptor);
    out.insert(out.end(), f.id.begin(), f.id.end());
    append(out, f.colorMap);
}

// The bytes after it: anything trailing, and the footer.
void append_tail(Bytes &out, const TgaFile &f) {
    append(out, f.trailing);
    if (f.footer) {
        static const char signature[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), 8, 0);  // no extension area, no developer directory
        out.insert(out.end(), signature, signature + sizeof signature);  // with its zero
    }
}

size_t outside_pixel_data(const TgaFile &f) { return 18 + f.id.size() + f.colorMap.size() + f.trailing.size() + 26; }

// The picture row (top row first) that file row fileRow stores.
int picture_row(int fileRow, int height, uint8_t descriptor) {
    return (descriptor & kTopFirst) ? fileRow : height - 1 - fileRow;
}

// Appends the run-length packets of count elements of Size bytes (0: size
// bytes, known only at run time), as rle_encode describes.
template <int Size>
void append_rle(Bytes &out, const uint8_t *elements, size_t count, int size, size_t rowLength) {
    const size_t bytes = Size ? size_t(Size) : size_t(size);
    auto same = [&](size_t a, size_t b) { return std::memcmp(elements + a * bytes, elements + b * bytes, bytes) == 0; };
    size_t i = 0;
    while (i < count) {
        size_t limit = std::min<size_t>(128, count - i);
        if (rowLength != 0) limit = std::min(limit, rowLength - i % rowLength);
        size_t run = 1;
        while (run < limit && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), elements + i * bytes, elements + (i + 1) * bytes);
            i += run;
            continue;
        }
        // Raw packet: up to the next pair of equal elements.
        size_t raw = 1;
        while (raw < limit && !(raw + 1 < limit && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), elements + i * bytes, elements + (i + raw) * bytes);
        i += raw;
    }
}

// The same for any element size, the usual ones compared by fixed-size
// memcmp, which compiles to a single load and compare.
void append_rle_any(Bytes &out, const uint8_t *elements, size_t count, int size, size_t rowLength) {
    switch (size) {
    case 1: return append_rle<1>(out, elements, count, size, rowLength);
    case 2: return append_rle<2>(out, elements, count, size, rowLength);
    case 3: return append_rle<3>(out, elements, count, size, rowLength);
    case 4: return append_rle<4>(out, elements, count, size, rowLength);
    default: return append_rle<0>(out, elements, count, size, rowLength);
    }
}

// Every field but the pixel data.
TgaFile header_of(const Picture &p) {
    TgaFile f;
    const bool indexed = !p.colorMap.empty();
    f.imageType = uint8_t((indexed ? 1 : p.bpp == 8 ? 3 : 2) + (p.rle ? 8 : 0));
    if (indexed) {
        f.colorMapType = 1;
        f.colorMapLength = uint16_t(p.colorMap.size() / 3);
        f.colorMapSize = 24;
        f.colorMap = p.colorMap;
    }
    f.width = uint16_t(p.width);
    f.height = uint16_t(p.height);
    f.bpp = uint8_t(p.bpp);
    f.descriptor = p.descriptor;
    f.footer = p.footer;
    return f;
}

}  // namespace

Bytes serialize(const TgaFile &f) {
    Bytes out;
    out.reserve(outside_pixel_data(f) + f.pixelData.size());
    append_head(out, f);
    append(out, f.pixelData);
    append_tail(out, f);
    return out;
}

Bytes to_file_order(const Bytes &picture, int width, int height, int bytesPerPixel,
                    uint8_t descriptor) {
    Bytes out(picture.size());
    const size_t stride = size_t(width) * bytesPerPixel;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const uint8_t *from = &picture[picture_row(fileRow, height, descriptor) * stride];
        uint8_t *to = &out[fileRow * stride];
        if (!(descriptor & kRightToLeft)) {
            std::memcpy(to, from, stride);
            continue;
        }
        for (int fileColumn = 0; fileColumn < width; ++fileColumn)
            std::memcpy(to + size_t(fileColumn) * bytesPerPixel,
                        from + size_t(width - 1 - fileColumn) * bytesPerPixel, size_t(bytesPerPixel));
    }
    return out;
}

Bytes rle_encode(const uint8_t *elements, size_t count, int size, size_t rowLength) {
    Bytes out;
    append_rle_any(out, elements, count, size, rowLength);
    return out;
}

TgaFile make_file(const Picture &p) {
    TgaFile f = header_of(p);
    const int bytesPerPixel = p.bpp / 8;
    Bytes stored = to_file_order(p.pixels, p.width, p.height, bytesPerPixel, p.descriptor);
    if (p.rle)
        f.pixelData = rle_encode(stored.data(), size_t(p.width) * p.height, bytesPerPixel,
                                 p.packetsAcrossRows ? 0 : size_t(p.width));
    else
        f.pixelData = std::move(stored);
    return f;
}

Bytes encode(const Picture &picture) {
    if (!picture.rle || picture.packetsAcrossRows || (picture.descriptor & kRightToLeft))
        return serialize(make_file(picture));
    // Run-length rows, which no packet crosses, encoded straight from the
    // picture into the file's bytes in their stored order.
    const TgaFile f = header_of(picture);
    const int bytesPerPixel = picture.bpp / 8;
    const size_t stride = size_t(picture.width) * bytesPerPixel;
    Bytes out;
    out.reserve(outside_pixel_data(f) + picture.pixels.size() + size_t(picture.height) * (picture.width / 128 + 1));
    append_head(out, f);
    for (int fileRow = 0; fileRow < picture.height; ++fileRow) {
        const int pictureRow = picture_row(fileRow, picture.height, picture.descriptor);
        append_rle_any(out, picture.pixels.data() + size_t(pictureRow) * stride, size_t(picture.width),
                       bytesPerPixel, size_t(picture.width));
    }
    append_tail(out, f);
    return out;
}

bool write_file(const std::string &path, const Bytes &bytes) {
    return write_file_atomically(path, bytes);
}

}  // namespace tga_writer
