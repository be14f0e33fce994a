// OpenEXR through the OpenEXR library: scanline or tiled, half or float,
// RGB(A) or luminance (Y), the first part of a multi-part file. The header
// is first read alone (the library's C core reads nothing more), its data
// window checked against the pixel limit, its chunk table against the
// file's size, and its attributes walked for what could make the C++
// reader allocate more than the file holds; then the library's C++ reader decodes the picture a row at
// a time into float R, G, B, A, missing channels filled in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/openexr.h>

#include "picture_decoders.h"

namespace envmap {

namespace {

// The file for the C++ reader, which reads at the positions it asks for.
class FileStream : public Imf::IStream {
public:
    FileStream(FILE *file, const std::string &name, int64_t size)
        : Imf::IStream(name.c_str()), file_(file), size_(size) {}
    bool read(char c[], int n) override {
        if (n < 0 || std::fread(c, 1, size_t(n), file_) != size_t(n))
            throw std::runtime_error("the file is truncated");
        return size_ < 0 || tellg() < uint64_t(size_);
    }
    uint64_t tellg() override {
        const off_t at = ftello(file_);
        if (at < 0) throw std::runtime_error("cannot tell the position in the file");
        return uint64_t(at);
    }
    void seekg(uint64_t position) override {
        if (position > uint64_t(INT64_MAX) || fseeko(file_, off_t(position), SEEK_SET) != 0)
            throw std::runtime_error("cannot seek in the file");
    }
    void clear() override { std::clearerr(file_); }

private:
    FILE *file_;
    int64_t size_;
};

struct Probe {
    FILE *file;
    int64_t size;
    std::string error;  // the core's first message
};

int64_t probe_read(exr_const_context_t, void *user, void *buffer, uint64_t size, uint64_t offset,
                   exr_stream_error_func_ptr_t) {
    Probe *probe = static_cast<Probe *>(user);
    if (offset > uint64_t(INT64_MAX) || fseeko(probe->file, off_t(offset), SEEK_SET) != 0) return -1;
    return int64_t(std::fread(buffer, 1, size_t(size), probe->file));
}

int64_t probe_size(exr_const_context_t, void *user) { return static_cast<Probe *>(user)->size; }

void probe_error(exr_const_context_t context, exr_result_t code, const char *message) {
    void *user = nullptr;
    if (exr_get_user_data(context, &user) != EXR_ERR_SUCCESS || user == nullptr) return;
    Probe *probe = static_cast<Probe *>(user);
    if (probe->error.empty()) probe->error = message ? message : exr_get_default_error_message(code);
}

// Reads a NUL-ended string of up to 255 characters.
bool read_name(FILE *file, std::string &name) {
    name.clear();
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == 0) return true;
        if (name.size() == 255) return false;
        name += char(c);
    }
    return false;
}

// Tiles larger than this are refused: the library allocates whole tiles.
constexpr uint64_t kMaxTilePixels = uint64_t(1) << 22;

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The size every value of a fixed-size type has, or 0 for other types.
uint32_t fixed_size(const std::string &type) {
    static const std::pair<const char *, uint32_t> sizes[] = {
        {"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"double", 8},
        {"envmap", 1}, {"float", 4}, {"int", 4}, {"keycode", 28}, {"lineOrder", 1}, {"m33f", 36},
        {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"rational", 8}, {"tiledesc", 9}, {"timecode", 8},
        {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24}, {"deepImageState", 1}};
    for (const auto &[name, size] : sizes)
        if (type == name) return size;
    return 0;
}

// "" when a value the library reads by its own structure (not by its
// size) fills exactly its size: channel lists and previews.
std::string check_structure(const std::string &name, const std::string &type, const std::vector<uint8_t> &value) {
    const std::string damaged = "OpenEXR: the attribute " + name + " is damaged";
    if (type == "preview") {
        if (value.size() < 8) return damaged;
        const uint64_t pixels = uint64_t(le32(value.data())) * le32(value.data() + 4);
        return pixels * 4 + 8 == value.size() ? "" : damaged;
    }
    if (type == "chlist") {
        // Entries of a name, then 16 bytes; an empty name ends the list.
        for (size_t at = 0; at < value.size();) {
            const size_t end = std::find(value.begin() + long(at), value.end(), 0) - value.begin();
            if (end == value.size() || end - at > 255) return damaged;
            if (end == at) return end + 1 == value.size() ? "" : damaged;
            at = end + 1 + 16;
        }
        return damaged;
    }
    return "";
}

// Walks every header's attributes (name, type, 4-byte size, value), as the
// C++ reader will, and refuses what would make it allocate more than the
// file holds or read the header otherwise than the core did: a value
// running past the end of the file, a name twice in a header, a value of
// a fixed-size type of another size, a channel list or preview that does
// not fill its size, tiles of more than kMaxTilePixels.
std::string check_attributes(FILE *file, int64_t fileSize) {
    const char truncated[] = "OpenEXR: the file is truncated in its header";
    uint8_t start[8];
    if (fseeko(file, 0, SEEK_SET) != 0 || std::fread(start, 1, 8, file) != 8) return truncated;
    const bool multiPart = (start[5] & 0x10) != 0;  // bit 12 of the version field
    for (bool anotherHeader = true, first = true; anotherHeader; first = false) {
        std::vector<std::string> names;
        std::string name, type;
        while (true) {
            if (!read_name(file, name)) return truncated;
            if (name.empty()) break;
            if (std::find(names.begin(), names.end(), name) != names.end())
                return "OpenEXR: the attribute " + name + " appears twice in a header";
            names.push_back(name);
            uint8_t size[4];
            if (!read_name(file, type) || std::fread(size, 1, 4, file) != 4) return truncated;
            const int64_t bytes = int32_t(le32(size));
            const off_t at = ftello(file);
            if (bytes < 0 || at < 0 || bytes > fileSize - at)
                return "OpenEXR: the attribute " + name + " claims " + std::to_string(bytes) +
                       " bytes, more than the file holds";
            if (fixed_size(type) != 0 && uint32_t(bytes) != fixed_size(type))
                return "OpenEXR: the attribute " + name + " has " + std::to_string(bytes) + " bytes, not the " +
                       std::to_string(fixed_size(type)) + " of a " + type;
            if (type == "chlist" || type == "preview" || (first && type == "tiledesc")) {
                std::vector<uint8_t> value(static_cast<size_t>(bytes));
                if (std::fread(value.data(), 1, value.size(), file) != value.size()) return truncated;
                std::string error = check_structure(name, type, value);
                if (!error.empty()) return error;
                if (type == "tiledesc" && uint64_t(le32(value.data())) * le32(value.data() + 4) > kMaxTilePixels)
                    return "OpenEXR: tiles of " + std::to_string(le32(value.data())) + " x " +
                           std::to_string(le32(value.data() + 4)) + " pixels, more than make_map reads";
            } else if (fseeko(file, at + off_t(bytes), SEEK_SET) != 0) {
                return "OpenEXR: cannot seek in the file";
            }
        }
        anotherHeader = multiPart && !names.empty();
    }
    return "";
}

// Reads the first part's header alone: "" when its pixels may be read.
std::string check_header(Source &source, int &width, int &height) {
    Probe probe{source.file, source.size, ""};
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &probe;
    init.read_fn = probe_read;
    init.size_fn = source.size >= 0 ? probe_size : nullptr;
    init.error_handler_fn = probe_error;
    exr_context_t context = nullptr;
    const exr_result_t started = exr_start_read(&context, "picture", &init);
    struct Finish {
        exr_context_t *context;
        ~Finish() { exr_finish(context); }
    } finish{&context};
    if (started != EXR_ERR_SUCCESS)
        return "OpenEXR: " + (probe.error.empty() ? exr_get_default_error_message(started) : probe.error);
    exr_storage_t storage;
    exr_attr_box2i_t window;
    int32_t chunks = 0;
    if (exr_get_storage(context, 0, &storage) != EXR_ERR_SUCCESS ||
        exr_get_data_window(context, 0, &window) != EXR_ERR_SUCCESS ||
        exr_get_chunk_count(context, 0, &chunks) != EXR_ERR_SUCCESS)
        return "OpenEXR: " + (probe.error.empty() ? std::string("damaged header") : probe.error);
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return "OpenEXR: deep pictures are not supported";
    const int64_t w = int64_t(window.max.x) - window.min.x + 1;
    const int64_t h = int64_t(window.max.y) - window.min.y + 1;
    if (w < 1 || h < 1) return "OpenEXR: the data window holds no pixels";
    std::string refusal = claim_refusal(uint64_t(w), uint64_t(h));
    if (!refusal.empty()) return refusal;
    // Each chunk has its 8-byte place in the table after the header.
    if (source.size >= 0 && int64_t(chunks) * 8 > source.size)
        return "OpenEXR: the file is truncated (" + std::to_string(source.size) + " bytes for a table of " +
               std::to_string(chunks) + " chunks)";
    width = int(w);
    height = int(h);
    return "";
}

enum class Channels { Rgb, Luminance };

// Infinity, as a half overflows to, becomes the largest half; NaN and
// minus infinity become 0.
float usable(float value) {
    if (std::isnan(value) || value == -HUGE_VALF) return 0;
    return value == HUGE_VALF ? 65504.0f : value;
}

std::string choose_channels(const Imf::ChannelList &channels, Channels &kind) {
    const char *const wanted[] = {"R", "G", "B", "A", "Y"};
    bool found[5] = {};
    for (int i = 0; i < 5; ++i) {
        const Imf::Channel *channel = channels.findChannel(wanted[i]);
        if (channel == nullptr) continue;
        if (channel->xSampling != 1 || channel->ySampling != 1)
            return std::string("OpenEXR: subsampled channel ") + wanted[i] + " is not supported";
        found[i] = true;
    }
    if (found[0] || found[1] || found[2]) {
        kind = Channels::Rgb;
        return "";
    }
    if (channels.findChannel("RY") != nullptr || channels.findChannel("BY") != nullptr)
        return "OpenEXR: luminance-chroma (Y, RY, BY) pictures are not supported";
    if (found[4]) {
        kind = Channels::Luminance;
        return "";
    }
    return "OpenEXR: no R, G, B or Y channel";
}

std::string decode_rows(Source &source, RowSink &sink, int width, int height) {
    FileStream stream(source.file, source.name, source.size);
    stream.seekg(0);
    Imf::InputFile file(stream, 1);
    const Imf::Header &header = file.header();
    const Imath::Box2i window = header.dataWindow();
    if (window.max.x - window.min.x + 1 != width || window.max.y - window.min.y + 1 != height)
        return "OpenEXR: the header changed between reads";
    Channels kind = Channels::Rgb;
    std::string error = choose_channels(header.channels(), kind);
    if (!error.empty()) return error;
    PictureInfo picture;
    picture.width = width;
    picture.height = height;
    picture.samples = Samples::Linear;
    picture.format = "OpenEXR";
    error = sink.begin(picture);
    if (!error.empty()) return error;
    std::vector<float> row(size_t(width) * 4);
    // yStride 0: every row of the data window lands in the one row buffer.
    char *base = reinterpret_cast<char *>(row.data()) - int64_t(window.min.x) * 16;
    Imf::FrameBuffer frame;
    const size_t pixelBytes = 4 * sizeof(float);
    if (kind == Channels::Rgb) {
        const char *const names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), pixelBytes, 0, 1, 1,
                                              c == 3 ? 1.0 : 0.0));
    } else {
        frame.insert("Y", Imf::Slice(Imf::FLOAT, base, pixelBytes, 0, 1, 1, 0.0));
        frame.insert("A", Imf::Slice(Imf::FLOAT, base + 3 * sizeof(float), pixelBytes, 0, 1, 1, 1.0));
    }
    file.setFrameBuffer(frame);
    for (int y = 0; y < height; ++y) {
        file.readPixels(window.min.y + y);
        for (int x = 0; x < width; ++x) {
            float *pixel = row.data() + 4 * size_t(x);
            if (kind == Channels::Luminance) pixel[1] = pixel[2] = pixel[0];
            for (int c = 0; c < 4; ++c) pixel[c] = usable(pixel[c]);
        }
        sink.linear_row(y, row.data());
    }
    return "";
}

}  // namespace

std::string decode_exr(Source &source, RowSink &sink) {
    if (source.size < 0) return "OpenEXR: the file must be one that can be read in any order, not a pipe";
    int width = 0, height = 0;
    std::string error = check_header(source, width, height);
    if (error.empty()) error = check_attributes(source.file, source.size);
    if (!error.empty()) return error;
    try {
        return decode_rows(source, sink, width, height);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &fault) {
        return std::string("OpenEXR: ") + fault.what();
    }
}

}  // namespace envmap
