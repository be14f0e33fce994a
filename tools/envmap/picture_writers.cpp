/*
 * Turns pixels held in memory into the bytes of a PNG, JPEG or Radiance HDR picture. encode_png is
 * a thin layer over encode_png_rows, which asks a callback for one row at a time while libpng
 * hands its output to append_png. encode_jpeg lets libjpeg fill a buffer of its own, then copies
 * and frees it. encode_hdr writes the format by hand: rgbe_of packs each pixel into four bytes,
 * and append_channel_runs compresses a scanline one channel at a time.
 */
#include "picture_writers.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace envmap {

namespace {

// Called by libpng with each piece of output; the io pointer is the Bytes that encode_png_rows
// registers with png_set_write_fn.
void append_png(png_structp png, png_bytep data, png_size_t length) {
    Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void rgbe_of(const float *rgb, uint8_t *out) {
    const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    // Written as a negation so that a largest of NaN also ends as four zero bytes; it keeps zero
    // out of the division below.
    if (!(largest > 1e-32f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int exponent;
    // frexp's fraction lies in [0.5, 1), so the largest channel lands in 128 to 255 and fits its
    // byte.
    const float scale = std::frexp(largest, &exponent) * 256.0f / largest;
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::max(0.0f, rgb[c]) * scale);
    out[3] = uint8_t(exponent + 128);
}

// One channel of a scanline as runs (count > 128) and literal stretches.
void append_channel_runs(const uint8_t *values, int count, Bytes &out) {
    // Values 7 7 7 7 1 2 become 132 7 (a run of four), then 2 1 2 (two literals).
    for (int x = 0; x < count;) {
        int run = 1;
        while (x + run < count && run < 127 && values[x + run] == values[x]) ++run;
        // A run of two saves nothing over literals, so it is left to the literal stretch.
        if (run >= 3) {
            out.push_back(uint8_t(128 + run));
            out.push_back(values[x]);
            x += run;
            continue;
        }
        // The stretch ends just before three equal values, which the next round takes as a run. It
        // holds at least one value, since three equal ones at x were taken above, so x moves on
        // and no zero count is written.
        int literal = 0;
        while (x + literal < count && literal < 128) {
            if (x + literal + 2 < count && values[x + literal] == values[x + literal + 1] &&
                values[x + literal] == values[x + literal + 2])
                break;
            ++literal;
        }
        out.push_back(uint8_t(literal));
        out.insert(out.end(), values + x, values + x + literal);
        x += literal;
    }
}

int png_color_type(int channels) {
    switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 3: return PNG_COLOR_TYPE_RGB;
    case 4: return PNG_COLOR_TYPE_RGBA;
    default: return -1;
    }
}

}  // namespace

Bytes encode_png_rows(int width, int height, int channels,
                      const std::function<void(int y, uint8_t *out)> &row) {
    if (png_color_type(channels) < 0 || width < 1 || height < 1) return {};
    Bytes out, line(size_t(width) * size_t(channels));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers a failure of either create call: info stays null when png is null.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports an error in the calls below by jumping back here, where setjmp then returns
    // nonzero.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, png_color_type(channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        row(y, line.data());
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encode_png(const Bytes &rgb, int width, int height) {
    // The exact size is required because the row callback copies from rgb without further checks.
    if (rgb.size() != size_t(width) * size_t(height) * 3) return {};
    const size_t stride = size_t(width) * 3;
    return encode_png_rows(width, height, 3, [&](int y, uint8_t *out) {
        std::copy_n(rgb.data() + size_t(y) * stride, stride, out);
    });
}

// rgb must hold width * height * 3 bytes, top row first; rows are read straight from it.
Bytes encode_jpeg(const Bytes &rgb, int width, int height, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory itself. Both variables hold
    // their final values only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress leaves the memory of jpeg_mem_dest to the caller.
    std::free(buffer);
    return out;
}

Bytes encode_hdr(const std::vector<float> &linear, int width, int height, bool runLength) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                               " +X " + std::to_string(width) + "\n";
    Bytes out(header.begin(), header.end());
    // The run-length scanline header exists only for widths 8 to 32767; other widths are written
    // flat.
    runLength = runLength && width >= 8 && width < 32768;
    Bytes scanline(size_t(width) * 4), channel(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            rgbe_of(linear.data() + (size_t(y) * width + x) * 3, scanline.data() + 4 * x);
        if (!runLength) {
            out.insert(out.end(), scanline.begin(), scanline.end());
            continue;
        }
        // Marks a run-length scanline, followed by its width, high byte first: 1024 gives 4, 0.
        out.insert(out.end(), {2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)});
        // Each channel is compressed apart from the others, as neighbouring pixels often share an
        // exponent byte even where their colours differ.
        for (int c = 0; c < 4; ++c) {
            for (int x = 0; x < width; ++x) channel[x] = scanline[4 * x + c];
            append_channel_runs(channel.data(), width, out);
        }
    }
    return out;
}

}  // namespace envmap
