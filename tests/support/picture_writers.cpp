/*
 * Turns pixels held in memory, or rows asked for through a callback, into whole PNG, JPEG, TGA,
 * Radiance HDR and OpenEXR files returned as byte vectors. The simple encoders fill in fixed
 * settings, while the ones taking options lay out chunks, markers, scans, tiles and parts as
 * asked. Whole-picture variants for PNG and JPEG wrap the pixels in a callback that copies one
 * row, so the library calls sit in the row-based functions. One TIFF builder supplies the
 * orientation block for both PNG and JPEG. PNG and OpenEXR errors come back as an empty vector.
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

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <OpenEXR/ImfTiledOutputPart.h>

#include "tga_writer.h"

namespace envmap {

namespace {

// Packs three floats into three mantissa bytes and one shared exponent byte, scaled so that the
// largest channel lands in 128 to 255. For example (1, 0.5, 0.25) has the exponent 1 and the scale
// 128, and gives 128, 64, 32, 129.
void rgbe_of(const float *rgb, uint8_t *out) {
    const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    // Black, all-negative and vanishingly small pixels become four zero bytes, which also keeps
    // the division below away from zero. The comparison is negated so that a NaN in largest takes
    // this branch too.
    if (!(largest > 1e-32f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int exponent;
    // frexp returns a fraction from 0.5 up to but not including 1, so largest times scale stays
    // below 256 and fits a byte. The scale works out as 2 to the power (8 - exponent).
    const float scale = std::frexp(largest, &exponent) * 256.0f / largest;
    // A negative channel beside a positive one is clamped to zero first, since converting a
    // negative float to uint8_t is undefined.
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::max(0.0f, rgb[c]) * scale);
    out[3] = uint8_t(exponent + 128);
}

// One channel of a scanline as runs (count > 128) and literal stretches.
void append_channel_runs(const uint8_t *values, int count, Bytes &out) {
    // Each turn emits one packet and moves x past it. The values 5 5 5 5 7 8 become 132 5 for the
    // run of four, then 2 7 8 for the two literals.
    for (int x = 0; x < count;) {
        int run = 1;
        while (x + run < count && run < 127 && values[x + run] == values[x]) ++run;
        // A run costs two bytes, so one or two equal values are left to the literals. The cap of
        // 127 above keeps 128 + run within a byte.
        if (run >= 3) {
            out.push_back(uint8_t(128 + run));
            out.push_back(values[x]);
            x += run;
            continue;
        }
        int literal = 0;
        while (x + literal < count && literal < 128) {
            // The literal stretch ends where three equal values begin, so that the next turn can
            // write them as a run. This can't happen at literal 0, because such a run was taken
            // above; each stretch therefore holds at least one value and the loop advances.
            if (x + literal + 2 < count && values[x + literal] == values[x + literal + 1] &&
                values[x + literal] == values[x + literal + 2])
                break;
            ++literal;
        }
        // Literal counts are 1 to 128 and run counts start at 131, so a reader can tell the two
        // packets apart by this byte.
        out.push_back(uint8_t(literal));
        out.insert(out.end(), values + x, values + x + literal);
        x += literal;
    }
}

}  // namespace

Bytes encode_png(const Bytes &rgb, int width, int height) {
    // The row callback copies without bounds checks, so a buffer that doesn't match the dimensions
    // is turned away here.
    if (rgb.size() != size_t(width) * size_t(height) * 3) return {};
    const size_t stride = size_t(width) * 3;
    return encode_png_rows(width, height, 3, [&](int y, uint8_t *out) {
        std::copy_n(rgb.data() + size_t(y) * stride, stride, out);
    });
}

Bytes encode_tga(const Bytes &rgb, int width, int height) {
    tga_writer::Picture tga;
    tga.width = width;
    tga.height = height;
    tga.bpp = 24;
    tga.rle = true;
    // TGA stores 24-bit pixels as blue, green, red, hence the reversed indices. The i + 2 bound
    // ignores an incomplete pixel at the end.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) tga.pixels.insert(tga.pixels.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    return tga_writer::encode(tga);
}

Bytes encode_jpeg(const Bytes &rgb, int width, int height, int quality) {
    JpegOptions options;
    options.quality = quality;
    return encode_jpeg_with(rgb, width, height, options);
}

Bytes encode_hdr(const std::vector<float> &linear, int width, int height, bool runLength) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                               " +X " + std::to_string(width) + "\n";
    Bytes out(header.begin(), header.end());
    // The per-channel run-length form is defined only for these widths: the scanline marker holds
    // the width in 15 bits, with the top bit clear. Other widths fall back to plain four-byte
    // pixels.
    runLength = runLength && width >= 8 && width < 32768;
    Bytes scanline(size_t(width) * 4), channel(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            rgbe_of(linear.data() + (size_t(y) * width + x) * 3, scanline.data() + 4 * x);
        if (!runLength) {
            out.insert(out.end(), scanline.begin(), scanline.end());
            continue;
        }
        // Every encoded scanline starts with 2, 2 and the width, high byte first; a width of 640
        // gives 2, 2, 2, 128.
        out.insert(out.end(), {2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)});
        // The bytes are split into planes, all first mantissas, then the second, the third and the
        // exponents, because runs are much longer within one plane than across interleaved pixels.
        // No run crosses from one plane into the next.
        for (int c = 0; c < 4; ++c) {
            for (int x = 0; x < width; ++x) channel[x] = scanline[4 * x + c];
            append_channel_runs(channel.data(), width, out);
        }
    }
    return out;
}

}  // namespace envmap

// Encoders for the decoders' tests: orientations, interlacing, inks,
// progressive scan scripts and OpenEXR's layouts.
namespace envmap {

namespace {

void put16(Bytes &out, unsigned value, bool bigEndian) {
    if (bigEndian) out.insert(out.end(), {uint8_t(value >> 8), uint8_t(value)});
    else out.insert(out.end(), {uint8_t(value), uint8_t(value >> 8)});
}

// The halves are swapped along with the bytes inside them: 640 is written as 00 00 02 80 in
// big-endian order and 80 02 00 00 in little-endian.
void put32(Bytes &out, uint32_t value, bool bigEndian) {
    put16(out, bigEndian ? value >> 16 : value & 0xFFFF, bigEndian);
    put16(out, bigEndian ? value & 0xFFFF : value >> 16, bigEndian);
}

// Progressive scans: the DC of all components, then each component's AC
// coefficients split into bands, scans - 1 of them in all.
std::vector<jpeg_scan_info> scan_script(int scans, int components) {
    std::vector<jpeg_scan_info> script(1);
    script[0].comps_in_scan = components;
    for (int c = 0; c < components; ++c) script[0].component_index[c] = c;
    script[0].Ss = script[0].Se = script[0].Ah = script[0].Al = 0;
    // The DC scan takes one of the scans. Each component needs at least one band to have its AC
    // coefficients stored and has only 63 to divide, which for three components means 4 to 190
    // scans.
    const int bands = scans - 1;
    for (int c = 0; c < components; ++c) {
        // The remainder goes to the first components: 6 scans of 3 components leave 5 bands,
        // shared out as 2, 2 and 1.
        const int mine = bands / components + (c < bands % components ? 1 : 0);
        for (int b = 0; b < mine; ++b) {
            jpeg_scan_info scan{};
            // A progressive AC scan may hold only one component, unlike the DC scan.
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            // Integer division makes the bands adjoin without gap or overlap, since each Ss is one
            // more than the previous Se. Two bands cover 1 to 31 and 32 to 63.
            scan.Ss = 1 + 63 * b / mine;
            scan.Se = 63 * (b + 1) / mine;
            script.push_back(scan);
        }
    }
    return script;
}

}  // namespace

Bytes exif_tiff(int orientation, bool bigEndian) {
    Bytes out(bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'});
    put16(out, 42, bigEndian);
    // The offset of the first directory, which follows straight after this eight-byte header.
    put32(out, 8, bigEndian);
    put16(out, 2, bigEndian);  // entries
    put16(out, 0x0100, bigEndian), put16(out, 4, bigEndian), put32(out, 1, bigEndian), put32(out, 640, bigEndian);
    // Directory entries must be in ascending tag order, so the orientation comes after the width.
    put16(out, 0x0112, bigEndian), put16(out, 3, bigEndian), put32(out, 1, bigEndian);
    // A 16-bit value occupies the first two bytes of the four-byte value field in either byte
    // order, so the padding comes after it.
    put16(out, unsigned(orientation), bigEndian), put16(out, 0, bigEndian);
    put32(out, 0, bigEndian);  // no next directory
    return out;
}

Bytes encode_png_with(const Bytes &pixels, int width, int height, const PngOptions &options) {
    const size_t stride = size_t(width) * (options.alpha ? 4 : 3);
    // pixels has to hold height rows of this stride, whose bytes per pixel follow from
    // options.alpha.
    return encode_png_rows_with(width, height, options, [&](int y, uint8_t *out) {
        std::copy_n(pixels.data() + size_t(y) * stride, stride, out);
    });
}

namespace {

// The PNG writing of encode_png_rows_with: nothing with a destructor lives
// in this frame across the setjmp.
bool write_png_rows(Bytes &out, int width, int height, const PngOptions &options, Bytes &exif, Bytes &line,
                    const std::function<void(int y, uint8_t *out)> &row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // With no error handler of its own given, libpng reports errors by jumping back here, even
    // from inside the row loop. The buffers belong to the caller's frame, so they are still
    // destroyed normally.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_writer::append_to_bytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // png_write_info writes the chunks known so far, so the EXIF data has to be set before it to
    // precede the pixels.
    if (!exif.empty() && !options.exifAfterPixels) png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
    png_write_info(png, info);
    // libpng picks each pass's pixels from the full rows.
    const int passes = options.interlaced ? png_set_interlace_handling(png) : 1;
    // Each pass goes through all the rows again, so an interlaced picture 8 rows high calls row 56
    // times. The callback must give the same pixels for a given y every time.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            row(y, line.data());
            png_write_row(png, line.data());
        }
    // Set only now, the chunk is written after the image data.
    if (!exif.empty() && options.exifAfterPixels) png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
    // info is passed so that an EXIF chunk set after the pixels is written here.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Bytes encode_png_rows_with(int width, int height, const PngOptions &options,
                           const std::function<void(int y, uint8_t *out)> &row) {
    Bytes exif;
    // Without an orientation exif stays empty, which write_png_rows takes as no chunk at all,
    // whatever the other EXIF options say.
    if (options.orientation > 0) {
        if (options.exifPrefix) exif = {'E', 'x', 'i', 'f', 0, 0};
        const Bytes tiff = exif_tiff(options.orientation, true);
        exif.insert(exif.end(), tiff.begin(), tiff.end());
    }
    Bytes out, line(size_t(width) * (options.alpha ? 4 : 3));
    // A failure midway may leave part of a file in out, so an empty vector is returned instead.
    if (!write_png_rows(out, width, height, options, exif, line, row)) return {};
    return out;
}

namespace {

// The PNG writing of encode_png_stored, apart from its vectors' making:
// nothing with a destructor lives in this frame across the setjmp.
bool write_png_stored(Bytes &out, const Bytes &rows, int width, int height, int colorType, int bitDepth,
                      const std::vector<png_color> &entries, const Bytes &alphas) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_writer::append_to_bytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas must both be known before png_write_info, since their chunks
    // precede the image data. There may be fewer alphas than entries; the remaining entries are
    // opaque.
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), int(entries.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    png_write_info(png, info);
    // The row length comes from the buffer, so packed samples need no arithmetic on depth and
    // channels: 4-bit pixels 5 wide take 3 bytes a row. rows must therefore hold exactly height
    // rows, each padded to a whole byte.
    const size_t stride = rows.size() / size_t(height);
    for (int y = 0; y < height; ++y) png_write_row(png, rows.data() + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Bytes encode_png_stored(const Bytes &rows, int width, int height, int colorType, int bitDepth,
                        const Bytes &palette, const Bytes &alphas) {
    // Bytes beyond the last whole R, G, B triple are ignored.
    std::vector<png_color> entries(palette.size() / 3);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    Bytes out;
    if (!write_png_stored(out, rows, width, height, colorType, bitDepth, entries, alphas)) return {};
    return out;
}

Bytes encode_jpeg_with(const Bytes &pixels, int width, int height, const JpegOptions &options) {
    const size_t stride = size_t(width) * (options.inks != JpegInks::None ? 4 : 3);
    return encode_jpeg_rows(width, height, options, [&](int y, uint8_t *out) {
        std::copy_n(pixels.data() + size_t(y) * stride, stride, out);
    });
}

Bytes encode_jpeg_rows(int width, int height, const JpegOptions &options,
                       const std::function<void(int y, uint8_t *out)> &row) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one prints a message and exits the process on a fatal error, so
    // there is no failure path below.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, the library allocates the output and enlarges it as needed.
    // buffer and size are final only after jpeg_finish_compress, and the memory is then ours to
    // free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const bool inks = options.inks != JpegInks::None;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = inks ? 4 : 3;
    cinfo.in_color_space = inks ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; every adjustment below must come
    // after this call or it would be overwritten.
    jpeg_set_defaults(&cinfo);
    if (inks) {
        jpeg_set_colorspace(&cinfo, options.inks == JpegInks::Ycck ? JCS_YCCK : JCS_CMYK);
        // jpeg_set_colorspace turns the Adobe marker on for both ink spaces, so the option has to
        // be applied after it.
        cinfo.write_Adobe_marker = options.adobeMarker;
    }
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // Sampling factors of 1 throughout replace the defaults, which store chroma at half resolution
    // in both directions.
    if (options.fullChroma)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    // cinfo keeps only a pointer to the script, so the vector is declared out here to live until
    // compression is finished.
    std::vector<jpeg_scan_info> script;
    // A scan count takes precedence over the plain progressive flag.
    if (options.scans > 0) {
        script = scan_script(options.scans, cinfo.num_components);
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    } else if (options.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are allowed only between jpeg_start_compress and the first scanline. An
    // orientation of 0 is skipped, so a second orientation given alone produces a single marker.
    for (const int orientation : {options.orientation, options.secondOrientation}) {
        if (orientation <= 0) continue;
        Bytes app1{'E', 'x', 'i', 'f', 0, 0};
        const Bytes tiff = exif_tiff(orientation, options.bigEndianExif);
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    }
    Bytes line(size_t(width) * size_t(cinfo.input_components));
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and tells the callback
    // which row to fill.
    while (cinfo.next_scanline < cinfo.image_height) {
        row(int(cinfo.next_scanline), line.data());
        JSAMPROW rows = line.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied out before the library's buffer is freed.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

namespace {

Imf::Compression exr_compression(const std::string &name) {
    if (name == "none") return Imf::NO_COMPRESSION;
    if (name == "piz") return Imf::PIZ_COMPRESSION;
    if (name == "rle") return Imf::RLE_COMPRESSION;
    if (name == "dwab") return Imf::DWAB_COMPRESSION;
    if (name == "dwaa") return Imf::DWAA_COMPRESSION;
    if (name == "pxr24") return Imf::PXR24_COMPRESSION;
    if (name == "zips") return Imf::ZIPS_COMPRESSION;
    // "zip" ends up here, and so does any name not listed above.
    return Imf::ZIP_COMPRESSION;
}

// One channel's samples, as the file stores them.
struct ChannelData {
    std::string name;
    std::vector<float> floats;
    // Filled only for half output; floats is filled either way. exr_frame points into whichever is
    // stored, so these vectors must stay alive and unresized until the file is written.
    std::vector<Imath::half> halves;
};

// Splits the interleaved samples into one array for each channel. The number beside each name is
// its place in the R, G, B, A group, so Y reads the red sample and Z the alpha sample.
std::vector<ChannelData> exr_channels(const std::vector<float> &rgba, size_t pixels, const ExrOptions &options) {
    std::vector<std::pair<std::string, int>> wanted;
    if (options.channels == ExrChannels::Y) wanted = {{"Y", 0}};
    else wanted = {{"R", 0}, {"G", 1}, {"B", 2}};
    if (options.channels == ExrChannels::Rgba) wanted.push_back({"A", 3});
    if (options.channels == ExrChannels::RgbDepth) wanted.push_back({"Z", 3});
    std::vector<ChannelData> channels;
    for (const auto &[name, index] : wanted) {
        ChannelData data;
        data.name = name;
        data.floats.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) data.floats[i] = rgba[4 * i + size_t(index)];
        if (options.half) data.halves.assign(data.floats.begin(), data.floats.end());
        channels.push_back(std::move(data));
    }
    return channels;
}

Imf::Header exr_header(int width, int height, const ExrOptions &options, const std::vector<ChannelData> &channels) {
    // OpenEXR windows include their last pixel, hence the - 1: an origin of 10 and a width of 4
    // cover x from 10 to 13.
    const Imath::Box2i window(Imath::V2i(options.originX, options.originY),
                              Imath::V2i(options.originX + width - 1, options.originY + height - 1));
    const Imath::Box2i display = options.displayWidth > 0
                                     ? Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(options.displayWidth - 1, options.displayHeight - 1))
                                     : window;
    Imf::Header header(display, window, 1, Imath::V2f(0, 0), 1, Imf::INCREASING_Y, exr_compression(options.compression));
    for (const ChannelData &channel : channels)
        header.channels().insert(channel.name, Imf::Channel(options.half ? Imf::HALF : Imf::FLOAT));
    if (options.tiled)
        header.setTileDescription(Imf::TileDescription(unsigned(options.tileWidth), unsigned(options.tileHeight), Imf::ONE_LEVEL));
    return header;
}

// flat: every row is the channels' one row.
Imf::FrameBuffer exr_frame(std::vector<ChannelData> &channels, int width, const ExrOptions &options, bool flat) {
    Imf::FrameBuffer frame;
    // A slice is addressed from pixel (0, 0) even when the data window lies elsewhere, so this
    // counts the samples from there to the first stored one. With the origin (10, 2) and a width
    // of 4 it is 2 * 4 + 10 = 18. Flat rows have no vertical stride, so only x counts.
    const int64_t origin = flat ? options.originX : int64_t(options.originY) * width + options.originX;
    for (ChannelData &channel : channels) {
        const size_t bytes = options.half ? sizeof(Imath::half) : sizeof(float);
        char *start = options.half ? reinterpret_cast<char *>(channel.halves.data())
                                   : reinterpret_cast<char *>(channel.floats.data());
        // The base is moved back by that distance so that the window's first pixel falls on start.
        // The signed arithmetic also handles negative origins, which move the base forward. A
        // vertical stride of 0 makes every y read the same row.
        frame.insert(channel.name, Imf::Slice(options.half ? Imf::HALF : Imf::FLOAT, start - origin * int64_t(bytes),
                                              bytes, flat ? 0 : bytes * size_t(width)));
    }
    return frame;
}

Bytes write_exr(const std::vector<float> &rgba, int width, int height, const ExrOptions &options, bool flat) {
    // A flat picture needs samples for one row only, so memory for them grows with the width and
    // not with the height.
    std::vector<ChannelData> channels = exr_channels(rgba, flat ? size_t(width) : size_t(width) * height, options);
    const Imf::Header header = exr_header(width, height, options, channels);
    const Imf::FrameBuffer frame = exr_frame(channels, width, options, flat);
    Imf::StdOSStream stream;
    try {
        if (options.multiPart) {
            Imf::Header first = header, second(3, 2);
            // Every part of a multi-part file needs a type and a name of its own.
            first.setName("picture");
            first.setType(options.tiled ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE);
            second.displayWindow() = first.displayWindow();  // shared by every part
            second.setName("other");
            second.setType(Imf::SCANLINEIMAGE);
            second.channels().insert("R", Imf::Channel(Imf::FLOAT));
            const Imf::Header headers[] = {first, second};
            Imf::MultiPartOutputFile file(stream, headers, 2);
            if (options.tiled) {
                Imf::TiledOutputPart part(file, 0);
                part.setFrameBuffer(frame);
                // Tile ranges include their last index.
                part.writeTiles(0, part.numXTiles() - 1, 0, part.numYTiles() - 1);
            } else {
                Imf::OutputPart part(file, 0);
                part.setFrameBuffer(frame);
                part.writePixels(height);
            }
            // Six samples fill the second part's 3 x 2 window, whose origin is (0, 0), so this
            // slice needs no shift.
            std::vector<float> red(6, 1.0f);
            Imf::FrameBuffer other;
            other.insert("R", Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(red.data()), sizeof(float), 3 * sizeof(float)));
            Imf::OutputPart part(file, 1);
            part.setFrameBuffer(other);
            part.writePixels(2);
        } else if (options.tiled) {
            Imf::TiledOutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
        } else {
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(height);
        }
    } catch (const std::exception &) {
        // OpenEXR reports errors by throwing, whether over a header it rejects or during writing;
        // what the stream holds by then is dropped.
        return {};
    }
    // Read only after the try block, because the file objects complete the offset tables in their
    // destructors. Bytes taken while they were still alive would lack those offsets.
    const std::string bytes = stream.str();
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

Bytes encode_exr(const std::vector<float> &rgba, int width, int height, const ExrOptions &options) {
    return write_exr(rgba, width, height, options, false);
}

Bytes encode_exr_flat(const std::array<float, 4> &rgba, int width, int height, const ExrOptions &options) {
    std::vector<float> row(size_t(width) * 4);
    // Repeats the four samples across the row, the layout exr_channels expects. write_exr then
    // reuses this row for every y.
    for (size_t i = 0; i < row.size(); ++i) row[i] = rgba[i % 4];
    return write_exr(row, width, height, options, true);
}

}  // namespace envmap
