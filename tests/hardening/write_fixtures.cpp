// write_fixtures DIR [--corpus]
// Writes every valid fixture as DIR/NAME.tga and every refused file as
// DIR/bad_NAME.tga. With --corpus it writes fuzz seeds instead: each file
// behind one control byte that picks the reader's verbosity and flip, so the
// seeds cover every level and both orders between them.
#include <cstdio>
#include <cstring>
#include <string>

#include "refused_files.h"
#include "valid_fixtures.h"

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--corpus") != 0)) {
        std::fprintf(stderr, "usage: write_fixtures DIR [--corpus]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool corpus = argc == 3;
    unsigned index = 0;
    auto write = [&](const std::string &name, const tga_writer::Bytes &bytes) {
        tga_writer::Bytes out = bytes;
        if (corpus) out.insert(out.begin(), uint8_t(index++ % 8));
        const std::string path = dir + "/" + name + (corpus ? "" : ".tga");
        if (!tga_writer::write_file(path, out)) {
            std::fprintf(stderr, "write_fixtures: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    };
    for (const hardening::Fixture &f : hardening::valid_fixtures())
        if (!write(f.name, f.bytes)) return 1;
    for (const hardening::NamedFile &f : hardening::refused_files()) {
        // The big wrap-around files are for the sweep; as seeds they would
        // only raise the fuzzers' input length limit.
        if (corpus && f.bytes.size() > 4096) continue;
        if (!write("bad_" + f.name, f.bytes)) return 1;
    }
    return 0;
}
