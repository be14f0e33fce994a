// PNG through libpng, row by row. The header is read and the size checked
// before any pixel is decoded; every libpng error (bad CRC, truncated data,
// damaged stream) ends the decoding with its message. Grey and palettes are
// expanded, 16-bit samples scaled to 8 bits, alpha kept (255 without it).
// An interlaced picture's pass rows are handed over as parts of rows as
// each pass delivers them. The EXIF orientation comes from the first eXIf
// chunk, with or without the "Exif\0\0" that some writers put first,
// looked for among all the chunks before the pixels are read, as it may
// come after them (a pipe's bytes are read whole first for that).
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "exif_orientation.h"
#include "picture_decoders.h"

namespace envmap {

namespace {

// An eXIf chunk's first bytes are enough for its orientation.
constexpr size_t kMostExifBytes = size_t(1) << 16;
// A pipe is read at most this many bytes at a time.
constexpr size_t kPipeBlockBytes = size_t(1) << 16;

// Everything that lives across the setjmp, destroyed however decoding ends.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE *file = nullptr;
    char error[200] = "";
    std::string refusal;           // the sink's or the size limit's
    std::vector<uint8_t> row;      // one full row, R, G, B, A
    int exifOrientation = 0;       // from the first eXIf chunk; 0 without one
    PictureInfo picture;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void on_error(png_structp png, png_const_charp message) {
    Reader *reader = static_cast<Reader *>(png_get_error_ptr(png));
    std::snprintf(reader->error, sizeof reader->error, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    Reader *reader = static_cast<Reader *>(png_get_io_ptr(png));
    if (std::fread(out, 1, length, reader->file) != length) png_error(png, "the file is truncated");
}

// The orientation of an eXIf chunk's data.
int exif_chunk_orientation(const uint8_t *data, size_t size) {
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) return exif_orientation(data + 6, size - 6);
    return exif_orientation(data, size);
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Walks the chunks of a file that can seek from its start (after the
// signature) to its end, for the first eXIf: its orientation, or 0 without
// one; -1 when the file cannot be put back at its start.
int find_exif_orientation(FILE *file) {
    const off_t start = ftello(file);
    if (start < 0) return -1;
    int orientation = 0;
    uint8_t head[8];
    off_t at = start + 8;
    while (orientation == 0 && fseeko(file, at, SEEK_SET) == 0 && std::fread(head, 1, 8, file) == 8) {
        const uint32_t length = be32(head);
        if (length > 0x7fffffffu || std::memcmp(head + 4, "IEND", 4) == 0) break;
        if (std::memcmp(head + 4, "eXIf", 4) == 0) {
            std::vector<uint8_t> data(std::min<size_t>(length, kMostExifBytes));
            if (std::fread(data.data(), 1, data.size(), file) != data.size()) break;
            orientation = exif_chunk_orientation(data.data(), data.size());
        }
        at += off_t(12) + off_t(length);
    }
    std::clearerr(file);
    return fseeko(file, start, SEEK_SET) == 0 ? orientation : -1;
}

// Appends count bytes of file to bytes; false when fewer came.
bool append(FILE *file, size_t count, std::vector<uint8_t> &bytes) {
    while (count > 0) {
        const size_t at = bytes.size(), n = std::min(count, kPipeBlockBytes);
        bytes.resize(at + n);
        const size_t got = std::fread(bytes.data() + at, 1, n, file);
        bytes.resize(at + got);
        if (got < n) return false;
        count -= n;
    }
    return true;
}

// Reads the signature and the chunks up to IEND, or to the file's end
// where the data ends early (the decoder then says where): false only on a
// read error.
bool read_chunks(FILE *file, std::vector<uint8_t> &bytes) {
    if (append(file, 8, bytes))
        while (append(file, 8, bytes)) {
            const uint8_t *head = bytes.data() + bytes.size() - 8;
            const bool last = std::memcmp(head + 4, "IEND", 4) == 0;
            // The chunk's data and its CRC.
            if (!append(file, size_t(be32(head)) + 4, bytes) || last) break;
        }
    return !std::ferror(file);
}

// Reads each pass's rows and hands each over as a part of its full row.
void read_interlaced(png_structp png, Reader &reader, RowSink &sink, int width, int height) {
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(png_uint_32(width), pass);
        const png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(height), pass);
        if (columns == 0) continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, reader.row.data(), nullptr);
            sink.srgb_part(int(PNG_ROW_FROM_PASS_ROW(r, pass)), int(PNG_PASS_START_COL(pass)),
                           1 << PNG_PASS_COL_SHIFT(pass), int(columns), reader.row.data());
        }
    }
}

// Decodes into sink; false with reader.error or reader.refusal set on
// failure. Nothing with a destructor lives in this frame across the setjmp.
bool decode(Reader &reader, RowSink &sink) {
    png_structp png = reader.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    png_infop info = reader.info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        std::snprintf(reader.error, sizeof reader.error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, read_bytes);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    reader.refusal = claim_refusal(width, height);
    if (!reader.refusal.empty()) return false;
    png_set_scale_16(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");
    PictureInfo &picture = reader.picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.orientation = reader.exifOrientation > 0 ? reader.exifOrientation : 1;
    picture.samples = Samples::Srgb8;
    picture.format = "PNG";
    reader.refusal = sink.begin(picture);
    if (!reader.refusal.empty()) return false;
    bool allocated = true;
    try {
        reader.row.resize(size_t(width) * 4);
    } catch (const std::bad_alloc &) {
        allocated = false;
    }
    if (!allocated) png_error(png, "not enough memory for a row");
    if (interlaced) {
        read_interlaced(png, reader, sink, int(width), int(height));
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, reader.row.data(), nullptr);
            sink.srgb_row(int(y), reader.row.data());
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::string decode_png(Source &source, RowSink &sink) {
    if (source.size < 0) {
        // A pipe is read to its last chunk first, so that an eXIf after
        // the pixels counts too: the file's bytes are kept, never its
        // pixels.
        std::vector<uint8_t> bytes;
        if (!read_chunks(source.file, bytes)) return "PNG: cannot read the file";
        using FilePtr = std::unique_ptr<FILE, int (*)(FILE *)>;
        FilePtr file(fmemopen(bytes.data(), bytes.size(), "rb"), &std::fclose);
        if (!file) return "PNG: not enough memory for the file";
        Source kept = source;
        kept.file = file.get();
        kept.size = int64_t(bytes.size());
        return decode_png(kept, sink);
    }
    Reader reader;
    reader.file = source.file;
    reader.exifOrientation = find_exif_orientation(source.file);
    if (reader.exifOrientation < 0) return "PNG: cannot seek in the file";
    if (decode(reader, sink)) return "";
    return !reader.refusal.empty() ? reader.refusal : std::string("PNG: ") + reader.error;
}

}  // namespace envmap
