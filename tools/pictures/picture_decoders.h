// The per-format decoders behind decode_picture_file and
// decode_picture_bytes. Each reads its file as a stream from the start and
// hands rows to the sink as they are decoded.
#ifndef TOOLS_PICTURES_PICTURE_DECODERS_H
#define TOOLS_PICTURES_PICTURE_DECODERS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "picture_stream.h"

namespace envmap {

// Rows wider or taller than this are refused with the pixel limit: a row's
// buffers are allocated whole, so a short file must not claim a huge one.
constexpr uint64_t kMaxStreamSide = uint64_t(1) << 20;

// The file being decoded.
struct Source {
    FILE *file = nullptr;        // positioned at the start of the picture
    std::string name;            // tells a TGA by its ending; used in messages
    int64_t size = -1;           // bytes, or -1 when unknown (a pipe)
    std::string warning;         // set by a decoder that accepted a harmless fault
};

std::string decode_png(Source &source, RowSink &sink);
std::string decode_jpeg(Source &source, RowSink &sink);
std::string decode_hdr(Source &source, RowSink &sink);
std::string decode_exr(Source &source, RowSink &sink);
std::string decode_tga(Source &source, RowSink &sink);

}  // namespace envmap

#endif
