// Decodes a picture with make_map's own decoders and keeps nothing: the
// decoding alone, timed as a process beside the whole conversion.
//   decode_picture PICTURE
#include <cstdio>

#include "envmap/load_picture.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_picture PICTURE\n");
        return 2;
    }
    const envmap::Loaded loaded = envmap::load_picture_file(argv[1]);
    if (!loaded.error.empty()) {
        std::fprintf(stderr, "decode_picture: %s\n", loaded.error.c_str());
        return 1;
    }
    return 0;
}
