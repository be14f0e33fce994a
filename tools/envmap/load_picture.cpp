/*
 * Turns a path or a block of bytes into a decoded picture, or into text saying why not. A path is
 * read whole into memory, within a size limit, and then goes the same way as bytes: the first
 * bytes choose the loader. Shortage of memory inside a loader becomes an ordinary error on that
 * way. The pixel limit that loaders test before making room for pixels is applied here too.
 */
#include "load_picture.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>

namespace envmap {

namespace {

// Larger than any compressed picture within the pixel limit needs.
constexpr size_t kMaxFileBytes = size_t(2) << 30;

bool starts_with(const uint8_t *data, size_t size, const char *magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

bool has_tga_extension(const std::string &name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // tolower is undefined for negative values other than EOF, hence the cast.
    for (char &c : end) c = char(std::tolower((unsigned char)c));
    return end == ".tga";
}

Loaded load_by_signature(const uint8_t *data, size_t size, const std::string &name);

}  // namespace

// Zero sides pass, so a loader that can meet them must test for them itself, as load_hdr does.
std::string size_refusal(uint64_t width, uint64_t height) {
    // Each side first, so that the product cannot wrap.
    if (width <= kMaxPixels && height <= kMaxPixels && width * height <= kMaxPixels) return "";
    return "the picture claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(kMaxPixels) + " make_map converts";
}

Loaded load_picture_bytes(const uint8_t *data, size_t size, const std::string &name) {
    try {
        return load_by_signature(data, size, name);
    } catch (const std::bad_alloc &) {
        Loaded result;
        result.error = "not enough memory for the picture";
        return result;
    }
}

namespace {
Loaded load_by_signature(const uint8_t *data, size_t size, const std::string &name) {
    if (starts_with(data, size, "\x89PNG\r\n\x1a\n", 8)) return load_png(data, size);
    if (starts_with(data, size, "\xFF\xD8\xFF", 3)) return load_jpeg(data, size);
    if (starts_with(data, size, "#?", 2)) return load_hdr(data, size);
    Loaded tga = load_tga(data, size, name);
    // A file that fails as TGA is reported as unknown unless its name claims TGA; the name does
    // not change which loader runs.
    if (!tga.error.empty() && !has_tga_extension(name))
        tga.error = "unknown format: not a PNG, JPEG, Radiance HDR or TGA picture";
    return tga;
}
}  // namespace

Loaded load_picture_file(const std::string &path) {
    Loaded result;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0) {
        result.error = std::string("cannot open: ") + std::strerror(errno);
        return result;
    }
    // Opening a directory for reading can succeed, so it is told apart here.
    if (S_ISDIR(info.st_mode)) {
        result.error = "cannot read: it is a directory";
        return result;
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint for reserving; the loop counts the bytes that really arrive, as for
    // a pipe.
    if (S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kMaxFileBytes)
        bytes.reserve(size_t(info.st_size));
    uint8_t block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        if (bytes.size() + got > kMaxFileBytes) {
            result.error = "the file is larger than " + std::to_string(kMaxFileBytes >> 30) +
                           " GiB, more than any picture make_map converts";
            return result;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread gives 0 at the end and on error alike.
    if (std::ferror(file.get())) {
        result.error = std::string("cannot read: ") + std::strerror(errno);
        return result;
    }
    if (bytes.empty()) {
        result.error = "the file is empty";
        return result;
    }
    return load_picture_bytes(bytes.data(), bytes.size(), path);
}

}  // namespace envmap
