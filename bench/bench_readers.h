// The decoders the benchmark sets side by side. Each opens the file itself
// as an InputFile, so all of them read through the same kind of FILE.
#ifndef BENCH_BENCH_READERS_H
#define BENCH_BENCH_READERS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_inputs.h"

// A file opened the way load_image_file opens the demo's picture: mode "rb"
// with the loader's stdio buffer and locking set up. Closed on destruction.
class InputFile {
public:
    explicit InputFile(const std::string &path);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    FILE *get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

private:
    std::unique_ptr<char[]> buffer_;
    FILE *file_;
};

// Our reader, as the demo uses it: top row first. Returns false on failure.
bool decode_ours(const std::string &path);

// stb_image's TGA decoder through its FILE interface.
bool decode_stb(const std::string &path);

// The floor: the file's bytes read row by row into a buffer already touched.
class RowCopy {
public:
    explicit RowCopy(const BenchInput &input);
    bool run(const std::string &path);

private:
    size_t stride_;
    std::vector<unsigned char> buffer_;
};

// The run-length packets walked with the same stdio calls as our reader
// makes (fgetc for a header, one fread per packet) and nothing else.
class PacketWalk {
public:
    explicit PacketWalk(const BenchInput &input);
    bool run(const std::string &path);

private:
    const BenchInput &input_;
    std::vector<unsigned char> scratch_;
};

// Decodes with our reader and with stb_image and compares the pixels after
// turning ours into stb_image's layout (R, G, B order, indices looked up).
// Returns an empty string when they agree, else what differs.
std::string compare_with_stb(const std::string &path);

#endif
