// The benchmark's inputs: deterministic pictures encoded as TGA files.
#ifndef BENCH_BENCH_INPUTS_H
#define BENCH_BENCH_INPUTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "tga_writer.h"

struct BenchInput {
    std::string name;
    tga_writer::Picture picture;  // what the file holds, top row first
    tga_writer::Bytes file;       // the encoded file
    size_t pixelDataOffset = 0;   // where the pixel data starts in file
    size_t fileSize = 0;
    std::string fileName;         // of the file the benchmark writes it to

    int bytesPerPixel() const { return picture.bpp / 8; }
    size_t pixels() const { return size_t(picture.width) * picture.height; }
    size_t decodedBytes() const { return pixels() * bytesPerPixel(); }
};

// Every generated input of the benchmark, in the order of its table.
std::vector<BenchInput> make_bench_inputs();

// An input made elsewhere, described by its own header. Returns false when
// the bytes are no TGA file of a kind the benchmark knows.
bool input_from_file(const std::string &name, tga_writer::Bytes file, BenchInput *input);

struct PacketStats {
    size_t packets = 0;
    size_t rowEndsInside = 0;  // row ends inside a packet rather than between two
};

// The run-length packets of an input, walked from its file bytes.
PacketStats packet_stats(const BenchInput &input);

#endif
