#include "refused_files.h"

namespace hardening {

namespace {

using tga_writer::Bytes;
using tga_writer::TgaFile;

TgaFile true_colour(uint16_t width, uint16_t height, uint8_t bpp, bool rle) {
    TgaFile f;
    f.imageType = rle ? 10 : 2;
    f.width = width;
    f.height = height;
    f.bpp = bpp;
    f.descriptor = tga_writer::kTopFirst;
    return f;
}

// count elements of size bytes as 128-element runs (the last one shorter).
Bytes runs(size_t count, int size, uint8_t value) {
    Bytes out;
    for (size_t done = 0; done < count;) {
        const size_t n = count - done < 128 ? count - done : 128;
        out.push_back(uint8_t(0x80 | (n - 1)));
        out.insert(out.end(), size_t(size), value);
        done += n;
    }
    return out;
}

}  // namespace

Bytes huge_claim(bool rle) {
    TgaFile f = true_colour(65535, 65535, 32, rle);
    f.pixelData.assign(40 - 18, 0x80);  // plain: 22 bytes of pixels; rle: 4 runs and a cut header
    return tga_writer::serialize(f);
}

std::vector<NamedFile> refused_files() {
    std::vector<NamedFile> files;
    auto add = [&](std::string name, const TgaFile &f) {
        files.push_back({std::move(name), tga_writer::serialize(f)});
    };
    files.push_back({"huge_claim_plain", huge_claim(false)});
    files.push_back({"huge_claim_rle", huge_claim(true)});

    // 32768 x 32768 x 4 is 2^32 bytes and 32768 x 32769 x 4 one row more:
    // a 32-bit size would wrap to 0 or to one row, and the second row would
    // land past the buffer. Two real rows follow the header.
    for (uint16_t height : {uint16_t(32768), uint16_t(32769)}) {
        TgaFile plain = true_colour(32768, height, 32, false);
        plain.pixelData.assign(2 * 32768 * 4, 0x11);
        add("wrap32_plain_height_" + std::to_string(height), plain);
        TgaFile rle = true_colour(32768, height, 32, true);
        rle.pixelData = runs(2 * 32768, 4, 0x22);
        add("wrap32_rle_height_" + std::to_string(height), rle);
    }
    {
        // 32768 x 2048 x 4 is exactly 256 MiB, the largest block the fuzz
        // runs let the reader have; one run packet follows the header.
        TgaFile f = true_colour(32768, 2048, 32, true);
        f.pixelData = runs(128, 4, 0x66);
        add("claim_at_fuzz_block_cap", f);
    }
    {
        // 3-byte pixels: 43691 x 32768 x 3 passes 2^32 by 32768 bytes, less than a row.
        TgaFile f = true_colour(43691, 32768, 24, true);
        f.pixelData = runs(2 * 43691, 3, 0x33);
        add("wrap32_rle_24bit", f);
    }
    {
        TgaFile f = true_colour(4, 2, 24, false);
        f.pixelData.assign(4 * 2 * 3 - 1, 0x44);
        f.id = std::string(10, 'x');
        add("plain_one_byte_short", f);
    }
    {
        TgaFile f = true_colour(4, 2, 24, true);
        f.pixelData = {0x83, 1, 2, 3, 0x03, 9, 9, 9};  // a run of 4, then a raw packet cut short
        f.id = std::string(12, 'y');
        add("rle_raw_packet_cut", f);
        f.pixelData = {0x83, 1, 2, 3, 0x83, 9};  // a run header with part of its element
        add("rle_run_element_cut", f);
    }
    {
        TgaFile f;
        f.colorMapType = 1;
        f.imageType = 1;
        f.colorMapLength = 300;
        f.colorMapSize = 24;
        f.width = 2;
        f.height = 2;
        f.bpp = 8;
        f.colorMap.assign(299 * 3, 0x55);  // one entry missing, and no pixels
        add("color_map_cut", f);
    }
    {
        TgaFile f = true_colour(2, 2, 32, false);
        f.id = std::string(200, 'z');
        Bytes bytes = tga_writer::serialize(f);
        bytes.resize(18 + 100);  // the ID field claims 200 bytes, the file has 100
        files.push_back({"id_field_cut", bytes});
    }
    return files;
}

}  // namespace hardening
