// JPEG through libjpeg-turbo, scanline by scanline. The header is read and
// the size checked before decoding starts. A warning that means missing or
// damaged pixels (the data ends early, corrupt entropy data the library
// would fill in) refuses the file; one that loses nothing (stray bytes
// before a marker, an unknown JFIF revision) is accepted and told once.
// CMYK and YCCK files are turned into RGB; the EXIF orientation is read
// from the first APP1 marker that holds EXIF; a progressive file of more
// scans than any encoder writes is refused, as each scan walks every block
// of the picture, and so is one whose buffer of coefficients is larger
// than real photos of its size need, whether it comes from a file or a
// pipe.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "exif_orientation.h"
#include "picture_decoders.h"

namespace envmap {

namespace {

constexpr int kMaxScans = 100;

// A file of several scans is decoded into a buffer of every block's
// coefficients (64 of 2 bytes). Progressive photos need 10 to 40 bytes of
// it per byte of the file (smooth made-up pictures up to a few hundred),
// so up to this many per byte, or up to the floor whatever the file's
// size, are decoded; a larger buffer is refused before it is made.
constexpr uint64_t kCoefficientBytesPerFileByte = 100;
constexpr uint64_t kCoefficientFloorBytes = uint64_t(256) << 20;

// Bytes read from the file at a time.
constexpr size_t kSourceBlockBytes = size_t(64) << 10;

uint64_t coefficient_bytes(const jpeg_decompress_struct &cinfo) {
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info &component = cinfo.comp_info[c];
        const uint64_t h = uint64_t(component.h_samp_factor), v = uint64_t(component.v_samp_factor);
        blocks += (component.width_in_blocks + h - 1) / h * h * ((component.height_in_blocks + v - 1) / v * v);
    }
    return blocks * 128;
}

// Warnings after which every pixel is still what the file says.
bool loses_nothing(int code) {
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:  // stray bytes before a marker
    case JWRN_JFIF_MAJOR:       // an unknown JFIF revision
    case JWRN_ADOBE_XFORM:      // an unknown Adobe transform code: the default colours are used
    case JWRN_BOGUS_ICC:        // a damaged ICC profile, which is not used
        return true;
    default:
        return false;
    }
}

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
    char warning[JMSG_LENGTH_MAX] = "";  // the first harmless one
    int warnings = 0;
};

[[noreturn]] void fail(j_common_ptr cinfo) {
    ErrorManager *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    ErrorManager *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (!loses_nothing(cinfo->err->msg_code)) fail(cinfo);
    if (manager->warnings++ == 0) (*cinfo->err->format_message)(cinfo, manager->warning);
}

void check_scans(j_common_ptr cinfo) {
    j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) {
        ErrorManager *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
        std::snprintf(manager->message, sizeof manager->message,
                      "more than %d scans (no encoder writes that many)", kMaxScans);
        std::longjmp(manager->jump, 1);
    }
}

// Adobe's CMYK files store inverted inks (255 = none); others store inks.
void cmyk_to_rgba(const uint8_t *cmyk, int width, bool inverted, uint8_t *rgba) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
            rgba[c] = uint8_t((ink * k + 127) / 255);
        }
        rgba[3] = 255;
    }
}

int orientation_of(const jpeg_decompress_struct &cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0)
            return jpeg_app1_orientation(marker->data, marker->data_length);
    return 1;
}

// The file for libjpeg, read a block at a time. Of a file whose size is
// unknown (a pipe) the bytes after the header can be read ahead and kept,
// so that it is known whether the file is at least a given size.
struct FileSource {
    jpeg_source_mgr base;
    FILE *file;
    uint64_t read = 0;           // bytes read from the file
    std::vector<uint8_t> block;  // what base hands out, unless ahead
    std::vector<uint8_t> ahead;  // bytes read ahead, handed out before the file's next ones
    bool ended = false;          // the file has no more bytes
};

void no_op(j_decompress_ptr) {}

boolean fill_source(j_decompress_ptr cinfo) {
    FileSource *source = static_cast<FileSource *>(cinfo->client_data);
    std::vector<uint8_t>().swap(source->ahead);
    const size_t got = source->ended ? 0 : std::fread(source->block.data(), 1, source->block.size(), source->file);
    if (got == 0) {
        // As libjpeg's own sources do: a warning, then an end of image.
        source->ended = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        static const JOCTET end[] = {0xFF, JPEG_EOI};
        source->base.next_input_byte = end;
        source->base.bytes_in_buffer = 2;
        return TRUE;
    }
    source->read += got;
    source->base.next_input_byte = source->block.data();
    source->base.bytes_in_buffer = got;
    return TRUE;
}

void skip_source(j_decompress_ptr cinfo, long bytes) {
    jpeg_source_mgr &base = *cinfo->src;
    while (bytes > long(base.bytes_in_buffer)) {
        bytes -= long(base.bytes_in_buffer);
        fill_source(cinfo);
    }
    if (bytes > 0) base.next_input_byte += bytes, base.bytes_in_buffer -= size_t(bytes);
}

void use_source(jpeg_decompress_struct &cinfo, FileSource &source) {
    source.block.resize(kSourceBlockBytes);
    source.base.init_source = no_op;
    source.base.fill_input_buffer = fill_source;
    source.base.skip_input_data = skip_source;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = no_op;
    source.base.next_input_byte = nullptr;
    source.base.bytes_in_buffer = 0;
    cinfo.src = &source.base;
    cinfo.client_data = &source;
}

// Reads ahead until the file is known to hold at least bytes in all, or
// has ended: its size then, else -1.
int64_t size_if_under(FileSource &source, uint64_t bytes) {
    const size_t buffered = source.base.bytes_in_buffer;
    const uint64_t consumed = source.read - buffered;
    std::vector<uint8_t> ahead(source.base.next_input_byte, source.base.next_input_byte + buffered);
    while (!source.ended && consumed + ahead.size() < bytes) {
        const size_t at = ahead.size();
        ahead.resize(at + kSourceBlockBytes);
        const size_t got = std::fread(ahead.data() + at, 1, kSourceBlockBytes, source.file);
        ahead.resize(at + got);
        source.read += got;
        source.ended = got == 0;
    }
    source.ahead.swap(ahead);
    source.base.next_input_byte = source.ahead.data();
    source.base.bytes_in_buffer = source.ahead.size();
    return consumed + source.ahead.size() < bytes ? int64_t(consumed + source.ahead.size()) : -1;
}

// Everything that lives across the setjmp, destroyed however decoding ends.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    FileSource source;
    int64_t shortSize = -1;  // the size of a file too short for its coefficients
    PictureInfo picture;
    std::string refusal;  // the size limit's or the sink's
    std::vector<uint8_t> samples, rgba;
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

bool decode(Decoder &d, FILE *file, int64_t fileSize, RowSink &sink) {
    jpeg_decompress_struct &cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&d.errors.base);
    d.errors.base.error_exit = fail;
    d.errors.base.emit_message = on_message;
    d.progress.progress_monitor = check_scans;
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&cinfo);
    d.created = true;
    cinfo.progress = &d.progress;
    d.source.file = file;
    use_source(cinfo, d.source);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    d.refusal = claim_refusal(cinfo.image_width, cinfo.image_height);
    if (!d.refusal.empty()) return false;
    const uint64_t coefficients = coefficient_bytes(cinfo);
    if (jpeg_has_multiple_scans(&cinfo) && coefficients > kCoefficientFloorBytes) {
        // The smallest file that may need them.
        const uint64_t enough = (coefficients + kCoefficientBytesPerFileByte - 1) / kCoefficientBytesPerFileByte;
        d.shortSize = fileSize < 0 ? size_if_under(d.source, enough)
                      : uint64_t(fileSize) < enough ? fileSize
                                                    : -1;
        if (d.shortSize >= 0) {
            std::snprintf(d.errors.message, sizeof d.errors.message,
                          "the %u x %u picture in several scans needs %llu MiB of coefficients, more than "
                          "a photo of its %lld bytes (make_map allows %llu bytes of them per byte of the file, "
                          "or %llu MiB)",
                          cinfo.image_width, cinfo.image_height, (unsigned long long)(coefficients >> 20),
                          (long long)d.shortSize, (unsigned long long)kCoefficientBytesPerFileByte,
                          (unsigned long long)(kCoefficientFloorBytes >> 20));
            return false;
        }
    }
    const bool inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&cinfo);
    d.picture.width = int(cinfo.output_width);
    d.picture.height = int(cinfo.output_height);
    d.picture.orientation = orientation_of(cinfo);
    d.picture.samples = Samples::Srgb8;
    d.picture.format = "JPEG";
    d.refusal = sink.begin(d.picture);
    if (!d.refusal.empty()) return false;
    d.samples.resize(size_t(cinfo.output_width) * 4);
    if (inks) d.rgba.resize(d.samples.size());
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) {
        std::snprintf(d.errors.message, sizeof d.errors.message, "unexpected colour layout");
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = d.samples.data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            std::snprintf(d.errors.message, sizeof d.errors.message, "no scanline decoded");
            return false;
        }
        if (inks) cmyk_to_rgba(row, d.picture.width, cinfo.saw_Adobe_marker, d.rgba.data());
        sink.srgb_row(y, inks ? d.rgba.data() : row);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

std::string decode_jpeg(Source &source, RowSink &sink) {
    Decoder decoder;
    if (decode(decoder, source.file, source.size, sink)) {
        if (decoder.errors.warnings > 0)
            source.warning = std::string("JPEG: ") + decoder.errors.warning +
                             (decoder.errors.warnings > 1
                                  ? " (and " + std::to_string(decoder.errors.warnings - 1) + " more)"
                                  : "");
        return "";
    }
    return !decoder.refusal.empty() ? decoder.refusal : std::string("JPEG: ") + decoder.errors.message;
}

}  // namespace envmap
