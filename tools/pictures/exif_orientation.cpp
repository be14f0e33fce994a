/*
 * Looks up the orientation in a TIFF block by following the header's offset to the first directory
 * and scanning its entries; numbers are read through a bounds-checked reader set to the block's
 * byte order, and a failed read gives 1.
 */
#include "exif_orientation.h"

#include <cstring>

namespace envmap {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

struct Tiff {
    const uint8_t *data;
    size_t size;
    bool bigEndian;

    bool u16(size_t at, uint16_t &value) const {
        // The first test keeps size - at from wrapping below zero.
        if (at > size || size - at < 2) return false;
        value = bigEndian ? uint16_t(data[at] << 8 | data[at + 1]) : uint16_t(data[at + 1] << 8 | data[at]);
        return true;
    }
    bool u32(size_t at, uint32_t &value) const {
        // The more significant half comes first in big-endian data and second in little-endian.
        uint16_t high, low;
        if (!u16(bigEndian ? at : at + 2, high) || !u16(bigEndian ? at + 2 : at, low)) return false;
        value = uint32_t(high) << 16 | low;
        return true;
    }
};

}  // namespace

int exif_orientation(const uint8_t *tiff, size_t size) {
    if (size < 8) return 1;
    Tiff in{tiff, size, false};
    if (std::memcmp(tiff, "MM", 2) == 0) in.bigEndian = true;
    else if (std::memcmp(tiff, "II", 2) != 0) return 1;
    uint16_t magic, entries;
    uint32_t directory;
    if (!in.u16(2, magic) || magic != 42 || !in.u32(4, directory) || !in.u16(directory, entries))
        return 1;
    // Each entry: tag, type, count (4 bytes), value or its offset (4 bytes).
    for (uint32_t i = 0; i < entries; ++i) {
        // The entries follow the 2-byte count, 12 bytes each: with the directory at 8, entry 1
        // starts at 22.
        const size_t entry = size_t(directory) + 2 + 12 * size_t(i);
        uint16_t tag, type, value;
        uint32_t count;
        if (!in.u16(entry, tag) || !in.u16(entry + 2, type) || !in.u32(entry + 4, count) ||
            !in.u16(entry + 8, value))
            return 1;
        if (tag != kOrientationTag) continue;
        // The first matching entry decides, even when its value is unusable.
        return type == kShortType && count == 1 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

int jpeg_app1_orientation(const uint8_t *payload, size_t size) {
    if (size < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0) return 1;
    // Offsets count from the byte order mark, so the 6-byte prefix is dropped.
    return exif_orientation(payload + 6, size - 6);
}

}  // namespace envmap
