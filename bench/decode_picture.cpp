// Decodes a picture with make_map's own decoders, row by row as make_map
// reads it, and keeps nothing: the decoding alone, timed as a process
// beside the whole conversion.
//   decode_picture PICTURE
#include <cstdio>

#include "picture_stream.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_picture PICTURE\n");
        return 2;
    }
    envmap::NullSink sink;
    const std::string error = envmap::decode_picture_file(argv[1], sink);
    if (!error.empty()) {
        std::fprintf(stderr, "decode_picture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
