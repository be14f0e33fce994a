// Writes small pictures of every format make_map reads into a directory,
// each behind the byte the picture fuzzer reads first: its seed corpus.
//   write_picture_seeds DIR
#include <cstdio>
#include <string>

#include "direction_pictures.h"
#include "envmap/picture_writers.h"
#include "tga_writer.h"

using make_map_test::Layout;

namespace {

bool write(const std::string &path, uint8_t first, const envmap::Bytes &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fputc(first, file) != EOF &&
                    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_picture_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto rgb = [](Layout layout, int w, int h) { return make_map_test::direction_picture_srgb(layout, w, h); };
    tga_writer::Picture tga;
    tga.width = 16;
    tga.height = 8;
    tga.bpp = 24;
    tga.rle = true;
    tga.pixels = rgb(Layout::Equirect, 16, 8);
    const auto linear = make_map_test::direction_picture_linear(Layout::Equirect, 16, 8, 2);
    bool ok = write(dir + "/equirect.png", 0x80, envmap::encode_png(rgb(Layout::Equirect, 16, 8), 16, 8)) &&
              write(dir + "/cross.png", 0x82, envmap::encode_png(rgb(Layout::HorizontalCross, 16, 12), 16, 12)) &&
              write(dir + "/ball.jpg", 0x80, envmap::encode_jpeg(rgb(Layout::MirrorBall, 16, 16), 16, 16, 80)) &&
              write(dir + "/angular.jpg", 0x83, envmap::encode_jpeg(rgb(Layout::Angular, 24, 24), 24, 24, 60)) &&
              write(dir + "/rle.hdr", 0x70, envmap::encode_hdr(linear, 16, 8, true)) &&
              write(dir + "/flat.hdr", 0x90, envmap::encode_hdr(linear, 16, 8, false)) &&
              write(dir + "/equirect.tga", 0x88, tga_writer::encode(tga));
    return ok ? 0 : 1;
}
