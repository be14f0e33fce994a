/*
 * Holds the decoders and baseline walks that the benchmark times, plus a check that our reader and
 * stb_image agree. The functions that take a path open it through InputFile, so the open mode is
 * the one difference in how their bytes arrive. RowCopy, PacketWalk and MemoryWalk allocate their
 * buffers when constructed, which keeps that cost out of run. Failures come back as false or, from
 * compare_with_stb, as a message.
 */
#include "bench_readers.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include "image_ptr.h"
#include "input_file.h"
#include "tga.h"

// decode_once_main compares this word with "fopen" in the child process, so the two must change
// together.
const char *open_mode_name(OpenMode mode) {
    return mode == OpenMode::kPlain ? "fopen" : "loader";
}

InputFile::InputFile(const std::string &path, OpenMode mode)
    : buffer_(mode == OpenMode::kLoader ? new char[tga_reader::kInputBufferSize] : nullptr),
      file_(std::fopen(path.c_str(), "rb")) {
    if (file_ != nullptr && buffer_) tga_reader::setup_input_file(file_, buffer_.get());
}

// The stream is closed here, before the members are destroyed, because it may still be using
// buffer_.
InputFile::~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool decode_ours(const std::string &path, OpenMode mode) {
    InputFile file(path, mode);
    if (!file) return false;
    // The temporary ImagePtr owns the image up to the end of the statement, so releasing it is
    // part of the call.
    return ImagePtr(read_tga(file.get(), path.c_str(), 1)) != nullptr;
}

bool decode_stb(const std::string &path, OpenMode mode) {
    InputFile file(path, mode);
    if (!file) return false;
    int width = 0, height = 0, components = 0;
    unsigned char *pixels = stbi_load_from_file(file.get(), &width, &height, &components, 0);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

// The spare row lets run ask for a full stride even when at has reached the file's size. Filling
// with 1 touches the pages beforehand.
RowCopy::RowCopy(const BenchInput &input)
    : stride_(size_t(input.picture.width) * input.bytesPerPixel()),
      buffer_(input.fileSize + stride_, 1) {}

bool RowCopy::run(const std::string &path, OpenMode mode) {
    InputFile file(path, mode);
    if (!file) return false;
    // Starts at the header and stops at the first short read, so a last partial row is read but
    // ends the loop.
    size_t at = 0;
    while (std::fread(buffer_.data() + at, 1, stride_, file.get()) == stride_) at += stride_;
    return true;
}

// Keeps a reference, so the input must outlive this object. The scratch space fits 128 pixels, the
// most one packet can hold.
PacketWalk::PacketWalk(const BenchInput &input)
    : input_(input), scratch_(size_t(input.bytesPerPixel()) * 128, 1) {}

bool PacketWalk::run(const std::string &path, OpenMode mode) {
    InputFile file(path, mode);
    if (!file || std::fseek(file.get(), long(input_.pixelDataOffset), SEEK_SET) != 0) return false;
    const size_t size = size_t(input_.bytesPerPixel());
    const size_t pixels = input_.pixels();
    for (size_t element = 0; element < pixels;) {
        const int header = std::fgetc(file.get());
        if (header == EOF) return false;
        const size_t count = size_t(header & 0x7F) + 1;
        // A run stores a single pixel whatever its count; a raw packet stores all of them.
        if (header & 0x80) {
            if (std::fread(scratch_.data(), size, 1, file.get()) != 1) return false;
        } else if (std::fread(scratch_.data(), count * size, 1, file.get()) != 1) {
            return false;
        }
        element += count;
    }
    return true;
}

MemoryWalk::MemoryWalk(const BenchInput &input)
    : packets_(input.file.begin() + long(input.pixelDataOffset), input.file.end()),
      pixels_(input.pixels()),
      size_(size_t(input.bytesPerPixel())),
      scratch_(size_ * 128, 1) {}

bool MemoryWalk::run() {
    const unsigned char *at = packets_.data();
    const unsigned char *const end = at + packets_.size();
    for (size_t element = 0; element < pixels_;) {
        if (at == end) return false;
        const size_t header = *at++;
        const size_t count = (header & 0x7F) + 1;
        const size_t bytes = (header & 0x80) ? size_ : count * size_;
        // Compares with the bytes left before copying, so a truncated packet ends the walk instead
        // of reading past the end.
        if (size_t(end - at) < bytes) return false;
        std::memcpy(scratch_.data(), at, bytes);
        at += bytes;
        element += count;
    }
    // Makes the copied bytes count as used, so the compiler can't drop the memcpy calls.
    benchmark::DoNotOptimize(scratch_.data());
    benchmark::ClobberMemory();
    return true;
}

std::string compare_with_stb(const std::string &path) {
    InputFile ourFile(path, OpenMode::kLoader);
    InputFile stbFile(path, OpenMode::kLoader);
    if (!ourFile || !stbFile) return "cannot open " + path;
    ImagePtr ours(read_tga(ourFile.get(), path.c_str(), 1));
    int width = 0, height = 0, components = 0;
    std::unique_ptr<unsigned char, void (*)(void *)> theirs(
        stbi_load_from_file(stbFile.get(), &width, &height, &components, 0), &stbi_image_free);
    if (!ours) return "our reader failed";
    if (!theirs) return std::string("stb_image failed: ") + stbi_failure_reason();
    if (width != ours->width || height != ours->height) return "sizes differ";

    const size_t pixels = size_t(width) * height;
    const bool mapped = ours->cmap != nullptr;
    // Our reader keeps palette indices while stb_image looks them up, so a mapped picture is
    // expected as three components there.
    const int expected = mapped ? 3 : ours->components;
    if (components != expected) return "component counts differ";
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char *got = theirs.get() + i * components;
        unsigned char want[4];
        if (mapped) {
            const int index = ours->pixels[i];
            // Must precede the lookup, which would otherwise read beyond the colour map.
            if (index >= ours->cmapEntries) return "index beyond the colour map";
            std::memcpy(want, ours->cmap + index * 3, 3);
        } else {
            const unsigned char *p = ours->pixels + i * components;
            std::memcpy(want, p, size_t(components));
            // Direct pixels from our reader are blue first and stb_image's are red first; the
            // colour map entries above are compared without a swap.
            if (components >= 3) std::swap(want[0], want[2]);
        }
        if (std::memcmp(want, got, size_t(components)) != 0)
            return "pixel " + std::to_string(i) + " differs";
    }
    return "";
}

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
