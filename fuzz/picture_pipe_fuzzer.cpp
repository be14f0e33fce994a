// Feeds arbitrary bytes to make_map's conversion through a pipe, as make_map
// reads a FIFO: the decoders read the stream once, from its start, without
// seeking (the first bytes replayed after telling the format, a JPEG's
// bytes read ahead to know its size, a PNG's read whole). The first byte
// picks the projection, whether the name ends in .tga, and the exposure;
// the rest is the file.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "conversion.h"
#include "picture_stream.h"
#include "piped_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const envmap::Kind kinds[] = {envmap::Kind::Auto, envmap::Kind::Equirect, envmap::Kind::Cross,
                                  envmap::Kind::Angular, envmap::Kind::MirrorBall};
    envmap::ConvertOptions options;
    options.projection = kinds[(data[0] & 7) % 5];
    options.size = 16;
    const int high = data[0] >> 4;
    options.exposure = high == 0 ? envmap::Exposure::Auto : high == 8 ? envmap::Exposure::Default : envmap::Exposure::Fixed;
    options.ev = high - 8;
    const std::string name = data[0] & 8 ? "picture.tga" : "picture";
    const std::vector<uint8_t> file(data + 1, data + size);
    std::vector<uint8_t> bgra;
    envmap::ConvertReport report;
    const std::string error = make_map_test::read_through_pipe(file, [&](FILE *pipe) {
        return envmap::convert_picture(
            [&](envmap::RowSink &sink) { return envmap::decode_picture_stream(pipe, name, sink); }, options, &bgra,
            &report);
    });
    if (error.empty() && bgra.size() != 16 * 16 * 4) std::abort();
    return 0;
}
