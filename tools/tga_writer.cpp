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

}  // namespace

Bytes serialize(const TgaFile &f) {
    Bytes out;
    out.reserve(18 + f.id.size() + f.colorMap.size() + f.pixelData.size() + f.trailing.size() + 26);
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
    append(out, f.pixelData);
    append(out, f.trailing);
    if (f.footer) {
        static const char signature[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), 8, 0);  // no extension area, no developer directory
        out.insert(out.end(), signature, signature + sizeof signature);  // with its zero
    }
    return out;
}

Bytes to_file_order(const Bytes &picture, int width, int height, int bytesPerPixel,
                    uint8_t descriptor) {
    Bytes out(picture.size());
    const size_t stride = size_t(width) * bytesPerPixel;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int pictureRow = (descriptor & kTopFirst) ? fileRow : height - 1 - fileRow;
        for (int fileColumn = 0; fileColumn < width; ++fileColumn) {
            const int column = (descriptor & kRightToLeft) ? width - 1 - fileColumn : fileColumn;
            std::memcpy(&out[fileRow * stride + size_t(fileColumn) * bytesPerPixel],
                        &picture[pictureRow * stride + size_t(column) * bytesPerPixel],
                        size_t(bytesPerPixel));
        }
    }
    return out;
}

Bytes rle_encode(const uint8_t *elements, size_t count, int size, size_t rowLength) {
    Bytes out;
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(elements + a * size, elements + b * size, size_t(size)) == 0;
    };
    size_t i = 0;
    while (i < count) {
        size_t limit = std::min<size_t>(128, count - i);
        if (rowLength != 0) limit = std::min(limit, rowLength - i % rowLength);
        size_t run = 1;
        while (run < limit && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), elements + i * size, elements + (i + 1) * size);
            i += run;
            continue;
        }
        // Raw packet: up to the next pair of equal elements.
        size_t raw = 1;
        while (raw < limit && !(raw + 1 < limit && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), elements + i * size, elements + (i + raw) * size);
        i += raw;
    }
    return out;
}

TgaFile make_file(const Picture &p) {
    TgaFile f;
    const int bytesPerPixel = p.bpp / 8;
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
    Bytes stored = to_file_order(p.pixels, p.width, p.height, bytesPerPixel, p.descriptor);
    if (p.rle)
        f.pixelData = rle_encode(stored.data(), size_t(p.width) * p.height, bytesPerPixel,
                                 p.packetsAcrossRows ? 0 : size_t(p.width));
    else
        f.pixelData = std::move(stored);
    return f;
}

Bytes encode(const Picture &picture) { return serialize(make_file(picture)); }

bool write_file(const std::string &path, const Bytes &bytes) {
    return write_file_atomically(path, bytes);
}

}  // namespace tga_writer
