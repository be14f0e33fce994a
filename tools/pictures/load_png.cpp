// PNG through libpng, row by row. The header is read and the size checked
// before any pixel is decoded; every libpng error (bad CRC, truncated data,
// damaged stream) ends the decoding with its message. Grey and palettes are
// expanded, 16-bit samples scaled to 8 bits, alpha kept (255 without it).
// An interlaced picture's pass rows are kept as they arrive, each in a
// buffer of its own, so memory grows with the data actually decoded; its
// rows are handed over after the last pass.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "exif_orientation.h"
#include "picture_decoders.h"

namespace envmap {

namespace {

// Interlaced pictures need all their passes before the first full row.
constexpr uint64_t kMaxInterlacedPixels = uint64_t(1) << 28;

// Everything that lives across the setjmp, destroyed however decoding ends.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE *file = nullptr;
    char error[200] = "";
    std::string refusal;                          // the sink's or the size limit's
    std::vector<uint8_t> row;                     // one full row, R, G, B, A
    std::vector<std::vector<uint8_t>> passRows;   // an interlaced picture's pass rows, in order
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

int orientation_of(png_structp png, png_infop info) {
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &length, &exif) != 0 && exif != nullptr)
        return exif_orientation(exif, length);
#else
    (void)png, (void)info;
#endif
    return 1;
}

// Reads the seven passes' rows, then assembles and hands over each full row.
void read_interlaced(png_structp png, Reader &reader, RowSink &sink, int width, int height) {
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(png_uint_32(width), pass);
        const png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(height), pass);
        if (columns == 0) continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            // libpng may write a full row's width; the pass keeps its own.
            png_read_row(png, reader.row.data(), nullptr);
            reader.passRows.emplace_back(reader.row.begin(), reader.row.begin() + 4 * long(columns));
        }
    }
    // Where each pass's rows start in passRows.
    size_t first[8] = {};
    for (int pass = 0; pass < 7; ++pass)
        first[pass + 1] = first[pass] + (PNG_PASS_COLS(png_uint_32(width), pass) == 0
                                             ? 0 : PNG_PASS_ROWS(png_uint_32(height), pass));
    uint8_t *row = reader.row.data();
    for (int y = 0; y < height; ++y) {
        for (int pass = 0; pass < 7; ++pass) {
            if (!PNG_ROW_IN_INTERLACE_PASS(y, pass) || first[pass + 1] == first[pass]) continue;
            const uint8_t *in = reader.passRows[first[pass] + (y >> PNG_PASS_ROW_SHIFT(pass))].data();
            const png_uint_32 columns = PNG_PASS_COLS(png_uint_32(width), pass);
            for (png_uint_32 i = 0; i < columns; ++i)
                std::memcpy(row + 4 * size_t(PNG_COL_FROM_PASS_COL(i, pass)), in + 4 * i, 4);
        }
        sink.srgb_row(y, row);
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
    if (reader.refusal.empty() && interlaced && uint64_t(width) * height > kMaxInterlacedPixels)
        reader.refusal = "the interlaced PNG claims " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels; make_map reads interlaced ones up to " +
                         std::to_string(kMaxInterlacedPixels);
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
    picture.orientation = orientation_of(png, info);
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
    Reader reader;
    reader.file = source.file;
    if (decode(reader, sink)) return "";
    return !reader.refusal.empty() ? reader.refusal : std::string("PNG: ") + reader.error;
}

}  // namespace envmap
