// TGA through our own reader: it decodes the whole picture into a buffer
// whose pages it touches only as the data fills them, top row first, and
// each row goes to the sink as R, G, B, A. The size limit was checked
// from the header before (decode_picture.cpp).
#include <cstdio>
#include <vector>

#include "image_ptr.h"
#include "picture_decoders.h"
#include "tga.h"

namespace envmap {

namespace {

// The reader's last failure text on one line.
std::string reader_reason() {
    std::string reason = tgaErrorText[0] ? tgaErrorText : "TGA: unreadable";
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    for (char &c : reason)
        if (c == '\n') c = ';';
    return reason;
}

}  // namespace

std::string decode_tga(Source &source, RowSink &sink) {
    tgaErrorText[0] = '\0';
    ImagePtr image(read_tga(source.file, source.name.c_str(), 1));
    if (!image) return reader_reason();
    PictureInfo picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.samples = Samples::Srgb8;
    picture.format = "TGA";
    std::string error = sink.begin(picture);
    if (!error.empty()) return error;
    std::vector<uint8_t> row(size_t(image->width) * 4);
    for (int y = 0; y < image->height; ++y) {
        if (!tga_row_rgba(image.get(), y, row.data())) return "TGA: unexpected pixel layout";
        sink.srgb_row(y, row.data());
    }
    return "";
}

}  // namespace envmap
