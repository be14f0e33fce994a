// Tells the formats apart by their first bytes (TGA, which has no
// signature, is what is left) and runs the decoder over the file as a
// stream: from the file itself, or from the bytes through fmemopen.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>

#include "escape.h"
#include "picture_decoders.h"

namespace envmap {

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE *)>;

// Enough for every signature and for a TGA's 18-byte header.
constexpr size_t kSignatureBytes = 18;
constexpr char kUnknownFormat[] = "unknown format: not a PNG, JPEG, Radiance HDR, OpenEXR or TGA picture";

bool has_tga_extension(const std::string &name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char &c : end) c = char(std::tolower((unsigned char)c));
    return end == ".tga";
}

bool starts_with(const uint8_t *head, size_t length, const char *magic, size_t magicLength) {
    return length >= magicLength && std::memcmp(head, magic, magicLength) == 0;
}

std::string decode_by_signature(Source &source, const uint8_t *head, size_t length, RowSink &sink) {
    if (starts_with(head, length, "\x89PNG\r\n\x1a\n", 8)) return decode_png(source, sink);
    if (starts_with(head, length, "\xFF\xD8\xFF", 3)) return decode_jpeg(source, sink);
    if (starts_with(head, length, "#?", 2)) return decode_hdr(source, sink);
    if (starts_with(head, length, "\x76\x2f\x31\x01", 4)) return decode_exr(source, sink);
    // A TGA's size is refused from its header, before the reader decodes
    // the whole picture.
    if (length >= kSignatureBytes) {
        const std::string claim =
            claim_refusal(uint64_t(head[12] | head[13] << 8), uint64_t(head[14] | head[15] << 8));
        if (!claim.empty()) return has_tga_extension(source.name) ? claim : kUnknownFormat;
    }
    const std::string tga = decode_tga(source, sink);
    if (!tga.empty() && !has_tga_extension(source.name) && tga.compare(0, 4, "TGA:") == 0)
        return kUnknownFormat;
    return tga;
}

// Runs the decoder, then tells of a fault it accepted (one line on
// standard error, only when the picture was decoded).
std::string decode_source(Source &source, const uint8_t *head, size_t length, RowSink &sink) {
    std::string error;
    try {
        error = decode_by_signature(source, head, length, sink);
    } catch (const std::bad_alloc &) {
        error = "not enough memory for the picture";
    }
    if (error.empty() && !source.warning.empty())
        std::fprintf(stderr, "%s: %s: warning: %s\n", program_invocation_short_name,
                     escaped(source.name).c_str(), escaped(source.warning).c_str());
    return error;
}

// A stream that cannot seek (a pipe) whose first bytes were already read
// to tell its format: they are handed out again before the rest.
struct Replay {
    FILE *rest;
    uint8_t head[kSignatureBytes];
    size_t length;
    size_t at;
};

ssize_t replay_read(void *cookie, char *out, size_t size) {
    Replay *replay = static_cast<Replay *>(cookie);
    if (replay->at < replay->length) {
        const size_t n = std::min(size, replay->length - replay->at);
        std::memcpy(out, replay->head + replay->at, n);
        replay->at += n;
        return ssize_t(n);
    }
    const size_t got = std::fread(out, 1, size, replay->rest);
    return got == 0 && std::ferror(replay->rest) ? -1 : ssize_t(got);
}

}  // namespace

std::string decode_picture_file(const std::string &path, RowSink &sink) {
    FilePtr file(std::fopen(path.c_str(), "rb"), &std::fclose);
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0)
        return std::string("cannot open: ") + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "cannot read: it is a directory";
    return decode_picture_stream(file.get(), path, sink);
}

std::string decode_picture_stream(FILE *file, const std::string &name, RowSink &sink) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return std::string("cannot read: ") + std::strerror(errno);
    Replay replay{file, {}, 0, 0};
    replay.length = std::fread(replay.head, 1, kSignatureBytes, file);
    if (std::ferror(file)) return std::string("cannot read: ") + std::strerror(errno);
    if (replay.length == 0) return "the file is empty";
    Source source;
    source.name = name;
    if (std::fseek(file, 0, SEEK_SET) == 0) {
        source.file = file;
        source.size = S_ISREG(info.st_mode) ? int64_t(info.st_size) : -1;
        return decode_source(source, replay.head, replay.length, sink);
    }
    std::clearerr(file);
    cookie_io_functions_t functions{replay_read, nullptr, nullptr, nullptr};
    FilePtr replayed(fopencookie(&replay, "rb", functions), &std::fclose);
    if (!replayed) return std::string("cannot read: ") + std::strerror(errno);
    source.file = replayed.get();
    return decode_source(source, replay.head, replay.length, sink);
}

std::string decode_picture_bytes(const uint8_t *data, size_t size, const std::string &name,
                                 RowSink &sink) {
    if (size == 0) return "the file is empty";
    FilePtr file(fmemopen(const_cast<uint8_t *>(data), size, "rb"), &std::fclose);
    if (!file) return std::string("cannot read the bytes: ") + std::strerror(errno);
    Source source;
    source.file = file.get();
    source.name = name;
    source.size = int64_t(size);
    return decode_source(source, data, std::min(size, kSignatureBytes), sink);
}

std::string claim_refusal(uint64_t width, uint64_t height) {
    // Each side first, so that the product cannot wrap.
    if (width <= kMaxStreamSide && height <= kMaxStreamSide && width * height <= kMaxStreamPixels)
        return "";
    return "the picture claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; make_map converts up to " + std::to_string(kMaxStreamPixels) + ", at most " +
           std::to_string(kMaxStreamSide) + " on a side";
}

}  // namespace envmap
