// The decoders the benchmark sets side by side. Each opens the file itself
// in the way it is told, so all of them read through the same kind of FILE.
#ifndef BENCH_BENCH_READERS_H
#define BENCH_BENCH_READERS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_inputs.h"

// How a decoder's FILE is opened: a plain fopen with stdio's default buffer
// and locking, or the way load_image_file opens the demo's picture (the
// loader's stdio buffer, no stdio locking).
enum class OpenMode { kPlain, kLoader };
const char *open_mode_name(OpenMode mode);

// A file opened in mode "rb" the given way. Closed on destruction.
class InputFile {
public:
    InputFile(const std::string &path, OpenMode mode);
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
bool decode_ours(const std::string &path, OpenMode mode);

// stb_image's TGA decoder through its FILE interface.
bool decode_stb(const std::string &path, OpenMode mode);

// The floor: the file's bytes read row by row into a buffer already touched.
class RowCopy {
public:
    explicit RowCopy(const BenchInput &input);
    bool run(const std::string &path, OpenMode mode);

private:
    size_t stride_;
    std::vector<unsigned char> buffer_;
};

// The run-length packets walked with the same stdio calls as our reader
// makes (fgetc for a header, one fread per packet) and nothing else.
class PacketWalk {
public:
    explicit PacketWalk(const BenchInput &input);
    bool run(const std::string &path, OpenMode mode);

private:
    const BenchInput &input_;
    std::vector<unsigned char> scratch_;
};

// The same walk over a whole in-memory copy of the file's packets: what the
// packets cost with no stream at all.
class MemoryWalk {
public:
    explicit MemoryWalk(const BenchInput &input);
    bool run();

private:
    std::vector<unsigned char> packets_;
    size_t pixels_;
    size_t size_;
    std::vector<unsigned char> scratch_;
};

// Decodes with our reader and with stb_image and compares the pixels after
// turning ours into stb_image's layout (R, G, B order, indices looked up).
// Returns an empty string when they agree, else what differs.
std::string compare_with_stb(const std::string &path);

// One shell word holding s exactly, for commands run through the shell.
std::string quoted(const std::string &s);

#endif
