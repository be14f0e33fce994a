// JPEG through libjpeg-turbo: the header is read and the size checked
// before decoding starts. Its warnings (a truncated or damaged stream, which
// the library would otherwise fill with grey) count as errors, and a
// progressive file with an absurd number of scans is refused.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <new>

#include "load_picture.h"

namespace envmap {

namespace {

constexpr int kMaxScans = 1000;

// base must stay first: the callbacks get a jpeg_error_mgr pointer and cast it back to
// ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

// Serves as error_exit, which must not return to the library; the jump lands at the setjmp in
// decode.
[[noreturn]] void fail(j_common_ptr cinfo) {
    ErrorManager *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Levels from 0 up are trace messages and are dropped.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0) fail(cinfo);  // a warning: damaged or truncated data
}

struct ScanLimit {
    jpeg_progress_mgr base;
    ErrorManager *errors;
};

// Called by the library as it goes through the input; 1000 scans pass, and a count of 1001 jumps
// out.
void check_scans(j_common_ptr cinfo) {
    j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) {
        ErrorManager *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
        std::snprintf(manager->message, sizeof manager->message, "more than %d scans", kMaxScans);
        std::longjmp(manager->jump, 1);
    }
}

// On false the reason is in refusal or in errors.message, which belongs to the caller and so
// outlives this frame.
bool decode(const uint8_t *data, size_t size, Picture &picture, std::string &refusal,
            ErrorManager &errors) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.base);
    // Comes after jpeg_std_error, which would overwrite both callbacks with its defaults.
    errors.base.error_exit = fail;
    errors.base.emit_message = on_message;
    ScanLimit limit;
    limit.base.progress_monitor = check_scans;
    limit.errors = &errors;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Set after jpeg_create_decompress, which clears the struct apart from err.
    cinfo.progress = &limit.base;
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    refusal = size_refusal(cinfo.image_width, cinfo.image_height);
    if (!refusal.empty()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Must be set between reading the header, which picks a default, and the start, which acts on
    // it.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        std::snprintf(errors.message, sizeof errors.message, "unexpected colour layout");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    picture.width = int(cinfo.output_width);
    picture.height = int(cinfo.output_height);
    // Caught here because the decompressor still has to be destroyed.
    try {
        picture.srgb.resize(size_t(picture.width) * picture.height * 3);
    } catch (const std::bad_alloc &) {
        std::snprintf(errors.message, sizeof errors.message, "not enough memory for the picture");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The library advances output_scanline with each row read, and the row is decoded straight
    // into its place in srgb.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.srgb.data() + size_t(cinfo.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

Loaded load_jpeg(const uint8_t *data, size_t size) {
    Loaded result;
    ErrorManager errors;
    std::string refusal;
    // A refusal is already a full sentence and goes out as it is; other messages get the JPEG
    // prefix.
    if (!decode(data, size, result.picture, refusal, errors)) {
        result.picture = Picture();
        result.error = !refusal.empty() ? refusal : std::string("JPEG: ") + errors.message;
    }
    return result;
}

}  // namespace envmap
