// Writes the converter benchmarks' photo-like panorama at any size, as the
// format its name ends in: .jpg (quality 90), .png or .hdr.
//   make_bench_panorama WIDTH HEIGHT OUT.{jpg,png,hdr}
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_panorama.h"
#include "output_file.h"

namespace {

// The length test comes first because the subtraction would wrap for a text shorter than the
// ending. Case matters, so .JPG doesn't match .jpg.
bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_bench_panorama WIDTH HEIGHT OUT.{jpg,png,hdr}\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const std::string out = argv[3];
    // atoi gives 0 for text that isn't a number, so such arguments are turned away here too.
    if (width < 2 || height < 1 || width > 65536 || height > 65536) {
        std::fprintf(stderr, "make_bench_panorama: bad size %s x %s\n", argv[1], argv[2]);
        return 2;
    }
    // Stays empty when an encoder fails, which is tested before writing. Only .hdr takes the
    // linear picture with its sun; the other two take sRGB bytes.
    envmap::Bytes file;
    if (ends_with(out, ".jpg"))
        file = envmap::encode_jpeg(photo_like_panorama(width, height), width, height, 90);
    else if (ends_with(out, ".png"))
        file = envmap::encode_png(photo_like_panorama(width, height), width, height);
    else if (ends_with(out, ".hdr"))
        file = envmap::encode_hdr(photo_like_panorama_linear(width, height), width, height);
    else {
        std::fprintf(stderr, "make_bench_panorama: %s: not .jpg, .png or .hdr\n", out.c_str());
        return 2;
    }
    std::string reason;
    // An empty result skips the write, so a file already under that name stays as it was.
    if (file.empty() || !write_file_atomically(out, file, &reason)) {
        std::fprintf(stderr, "make_bench_panorama: cannot write %s: %s\n", out.c_str(),
                     file.empty() ? "encoding failed" : reason.c_str());
        return 1;
    }
    return 0;
}
