// Small files the reader must refuse, one per kind of damage: huge sizes
// claimed by a tiny file, sizes whose byte count passes 32 bits, pixel data,
// colour maps, ID fields or packets cut short.
#ifndef TESTS_HARDENING_REFUSED_FILES_H
#define TESTS_HARDENING_REFUSED_FILES_H

#include <string>
#include <vector>

#include "tga_writer.h"

namespace hardening {

// A 40-byte file whose header claims 65535 x 65535 pixels of 32 bits.
tga_writer::Bytes huge_claim(bool rle);

struct NamedFile {
    std::string name;
    tga_writer::Bytes bytes;
};

std::vector<NamedFile> refused_files();

}  // namespace hardening

#endif
