// OpenEXR through the OpenEXR library: scanline or tiled, half, float or
// uint, RGB(A) or luminance (Y), the first part of a multi-part file. The
// header is read alone first by the library's C core, its windows checked
// against the pixel limit, its chunk table against the file's size, its
// largest chunk against what the file's size allows, and its attributes
// walked for what the library's readers would read otherwise; then each
// chunk (a band of scanlines or a tile, as the data window cuts it) is
// decoded into float R, G, B, A, missing channels filled in, and handed to
// the sink as parts of rows: by the core, or by the C++ reader for DWAA
// and DWAB, which the core cannot decode. The picture is the display
// window: what the data window leaves of it is black and transparent, what
// lies outside it is dropped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfTiledInputPart.h>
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

// A chunk is decoded whole, its samples as stored and as float R, G, B, A:
// chunks of up to this many bytes, or of more as long as the file holds at
// least a byte for each kChunkBytesPerFileByte of them, are read.
constexpr uint64_t kChunkFloorBytes = uint64_t(256) << 20;
constexpr uint64_t kChunkBytesPerFileByte = 100;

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

// Walks every header's attributes (name, type, 4-byte size, value) and
// refuses what the library's readers could read otherwise than one
// another: a value running past the end of the file, a name twice in a
// header, a value of a fixed-size type of another size, a channel list or
// preview that does not fill its size.
std::string check_attributes(FILE *file, int64_t fileSize) {
    const char truncated[] = "OpenEXR: the file is truncated in its header";
    uint8_t start[8];
    if (fseeko(file, 0, SEEK_SET) != 0 || std::fread(start, 1, 8, file) != 8) return truncated;
    const bool multiPart = (start[5] & 0x10) != 0;  // bit 12 of the version field
    for (bool anotherHeader = true; anotherHeader;) {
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
            if (type == "chlist" || type == "preview") {
                std::vector<uint8_t> value(static_cast<size_t>(bytes));
                if (std::fread(value.data(), 1, value.size(), file) != value.size()) return truncated;
                std::string error = check_structure(name, type, value);
                if (!error.empty()) return error;
            } else if (fseeko(file, at + off_t(bytes), SEEK_SET) != 0) {
                return "OpenEXR: cannot seek in the file";
            }
        }
        anotherHeader = multiPart && !names.empty();
    }
    return "";
}

// The first part's header, read by the core, whose context then reads its
// chunks.
class Header {
public:
    explicit Header(Source &source) : probe_{source.file, source.size, ""} {}
    ~Header() { exr_finish(&context); }
    Header(const Header &) = delete;
    Header &operator=(const Header &) = delete;

    // "" when the part's pixels may be read.
    std::string read();
    // The core's message for a failed call.
    std::string failure(exr_result_t code) const {
        return "OpenEXR: " + (probe_.error.empty() ? std::string(exr_get_default_error_message(code)) : probe_.error);
    }

    exr_context_t context = nullptr;
    exr_attr_box2i_t data{}, display{};
    bool tiled = false;
    bool coreDecodes = true;  // else the C++ reader decodes the chunks (DWAA and DWAB)
    int chunkWidth = 0, chunkHeight = 0;  // a tile, or the width and the lines of a chunk of scanlines,
                                          // as the data window cuts them
    const exr_attr_chlist_t *channels = nullptr;

private:
    Probe probe_;
};

int64_t width_of(const exr_attr_box2i_t &box) { return int64_t(box.max.x) - box.min.x + 1; }
int64_t height_of(const exr_attr_box2i_t &box) { return int64_t(box.max.y) - box.min.y + 1; }

std::string Header::read() {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &probe_;
    init.read_fn = probe_read;
    init.size_fn = probe_.size >= 0 ? probe_size : nullptr;
    init.error_handler_fn = probe_error;
    const exr_result_t started = exr_start_read(&context, "picture", &init);
    if (started != EXR_ERR_SUCCESS) return failure(started);
    exr_storage_t storage;
    int32_t chunks = 0, lines = 0;
    if (exr_get_storage(context, 0, &storage) != EXR_ERR_SUCCESS ||
        exr_get_data_window(context, 0, &data) != EXR_ERR_SUCCESS ||
        exr_get_display_window(context, 0, &display) != EXR_ERR_SUCCESS ||
        exr_get_chunk_count(context, 0, &chunks) != EXR_ERR_SUCCESS ||
        exr_get_channels(context, 0, &channels) != EXR_ERR_SUCCESS || channels == nullptr)
        return "OpenEXR: " + (probe_.error.empty() ? std::string("damaged header") : probe_.error);
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return "OpenEXR: deep pictures are not supported";
    if (width_of(data) < 1 || height_of(data) < 1) return "OpenEXR: the data window holds no pixels";
    if (width_of(display) < 1 || height_of(display) < 1) return "OpenEXR: the display window holds no pixels";
    std::string refusal = claim_refusal(uint64_t(width_of(display)), uint64_t(height_of(display)));
    if (refusal.empty()) refusal = claim_refusal(uint64_t(width_of(data)), uint64_t(height_of(data)));
    if (!refusal.empty()) return refusal;
    // Each chunk has its 8-byte place in the table after the header.
    if (int64_t(chunks) * 8 > probe_.size)
        return "OpenEXR: the file is truncated (" + std::to_string(probe_.size) + " bytes for a table of " +
               std::to_string(chunks) + " chunks)";
    tiled = storage == EXR_STORAGE_TILED;
    exr_compression_t compression;
    if (exr_get_compression(context, 0, &compression) != EXR_ERR_SUCCESS) return "OpenEXR: damaged header";
    coreDecodes = compression != EXR_COMPRESSION_DWAA && compression != EXR_COMPRESSION_DWAB;
    if (tiled) {
        uint32_t x = 0, y = 0;
        exr_tile_level_mode_t levels;
        exr_tile_round_mode_t round;
        if (exr_get_tile_descriptor(context, 0, &x, &y, &levels, &round) != EXR_ERR_SUCCESS || x == 0 || y == 0)
            return "OpenEXR: damaged tile description";
        chunkWidth = int(std::min<int64_t>(x, width_of(data)));
        chunkHeight = int(std::min<int64_t>(y, height_of(data)));
    } else {
        if (exr_get_scanlines_per_chunk(context, 0, &lines) != EXR_ERR_SUCCESS || lines < 1)
            return "OpenEXR: damaged header";
        chunkWidth = int(width_of(data));
        chunkHeight = int(std::min<int64_t>(lines, height_of(data)));
    }
    uint64_t storedBytes = 0;  // per pixel, every channel
    for (int c = 0; c < channels->num_channels; ++c)
        storedBytes += channels->entries[c].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
    const uint64_t chunkBytes = uint64_t(chunkWidth) * uint64_t(chunkHeight) * (storedBytes + 4 * sizeof(float));
    if (chunkBytes > kChunkFloorBytes && chunkBytes / kChunkBytesPerFileByte > uint64_t(probe_.size))
        return "OpenEXR: chunks of " + std::to_string(chunkWidth) + " x " + std::to_string(chunkHeight) +
               " pixels need " + std::to_string(chunkBytes >> 20) + " MiB decoded, more than a file of " +
               std::to_string(probe_.size) + " bytes can hold (make_map decodes " +
               std::to_string(kChunkFloorBytes >> 20) + " MiB, or " + std::to_string(kChunkBytesPerFileByte) +
               " bytes per byte of the file)";
    return "";
}

enum class Channels { Rgb, Luminance };

// Infinity, as a half overflows to, becomes the largest half; NaN and
// minus infinity become 0.
float usable(float value) {
    if (std::isnan(value) || value == -HUGE_VALF) return 0;
    return value == HUGE_VALF ? 65504.0f : value;
}

const exr_attr_chlist_entry_t *find_channel(const exr_attr_chlist_t &channels, const char *name) {
    for (int c = 0; c < channels.num_channels; ++c)
        if (channels.entries[c].name.str != nullptr && std::strcmp(channels.entries[c].name.str, name) == 0)
            return &channels.entries[c];
    return nullptr;
}

std::string choose_channels(const exr_attr_chlist_t &channels, Channels &kind) {
    const char *const wanted[] = {"R", "G", "B", "A", "Y"};
    bool found[5] = {};
    for (int i = 0; i < 5; ++i) {
        const exr_attr_chlist_entry_t *channel = find_channel(channels, wanted[i]);
        if (channel == nullptr) continue;
        if (channel->x_sampling != 1 || channel->y_sampling != 1)
            return std::string("OpenEXR: subsampled channel ") + wanted[i] + " is not supported";
        found[i] = true;
    }
    if (found[0] || found[1] || found[2]) {
        kind = Channels::Rgb;
        return "";
    }
    if (find_channel(channels, "RY") != nullptr || find_channel(channels, "BY") != nullptr)
        return "OpenEXR: luminance-chroma (Y, RY, BY) pictures are not supported";
    if (found[4]) {
        kind = Channels::Luminance;
        return "";
    }
    return "OpenEXR: no R, G, B or Y channel";
}

// The sample of R, G, B, A (0 to 3) a channel is decoded into, or -1.
int sample_of(const char *name, Channels kind) {
    if (name == nullptr) return -1;
    const char *const names[] = {kind == Channels::Rgb ? "R" : "Y", "G", "B", "A"};
    for (int c = 0; c < 4; ++c)
        if ((kind == Channels::Rgb || c == 0 || c == 3) && std::strcmp(name, names[c]) == 0) return c;
    return -1;
}

// Decodes the chunks one at a time and hands each line of each over.
class ChunkReader {
public:
    ChunkReader(Source &source, Header &header, RowSink &sink, Channels kind)
        : source_(source), header_(header), sink_(sink), kind_(kind) {}
    ~ChunkReader() {
        if (started_) exr_decoding_destroy(header_.context, &decoder_);
    }
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;

    std::string read_all();

private:
    // Fills the planes with the width x height chunk of the given tile
    // column and row, or of the scanlines from y0, whose first pixel is
    // (x0, y0): through the core, or through the library's C++ reader.
    std::string decode_core(int column, int row, int64_t y0, int width, int height);
    std::string decode_library(int column, int row, int64_t x0, int64_t y0, int width, int height);
    void clear_planes(int width, int height);
    // Hands the chunk's lines over, what of them the display window holds.
    void hand_over(int64_t x0, int64_t y0, int width, int height);
    // The display window's pixels that no chunk holds: black and transparent.
    void hand_over_margins();

    Source &source_;
    Header &header_;
    RowSink &sink_;
    Channels kind_;
    exr_decode_pipeline_t decoder_{};
    bool started_ = false;
    // The C++ reader, for what the core does not decode.
    std::unique_ptr<FileStream> stream_;
    std::unique_ptr<Imf::MultiPartInputFile> file_;
    std::unique_ptr<Imf::TiledInputPart> tiles_;
    std::unique_ptr<Imf::InputPart> lines_;
    std::vector<float> planes_;  // one chunk, a plane each of R, G, B, A
    std::vector<float> aside_;   // one chunk of the channels the colours do not use
    std::vector<float> line_;    // one line of it, R, G, B, A
};

std::string ChunkReader::read_all() {
    hand_over_margins();
    const exr_attr_box2i_t &data = header_.data;
    const int64_t width = width_of(data), height = height_of(data);
    const int64_t across = (width + header_.chunkWidth - 1) / header_.chunkWidth;
    const int64_t down = (height + header_.chunkHeight - 1) / header_.chunkHeight;
    for (int64_t row = 0; row < down; ++row)
        for (int64_t column = 0; column < across; ++column) {
            const int64_t x0 = data.min.x + column * header_.chunkWidth, y0 = data.min.y + row * header_.chunkHeight;
            const int w = int(std::min<int64_t>(header_.chunkWidth, int64_t(data.max.x) + 1 - x0));
            const int h = int(std::min<int64_t>(header_.chunkHeight, int64_t(data.max.y) + 1 - y0));
            // Chunks wholly outside the display window are not read.
            const exr_attr_box2i_t &display = header_.display;
            if (x0 > display.max.x || x0 + w <= display.min.x || y0 > display.max.y || y0 + h <= display.min.y)
                continue;
            std::string error = header_.coreDecodes ? decode_core(int(column), int(row), y0, w, h)
                                                    : decode_library(int(column), int(row), x0, y0, w, h);
            if (error.empty()) hand_over(x0, y0, w, h);
            if (!error.empty()) return error;
        }
    return "";
}

void ChunkReader::clear_planes(int width, int height) {
    const size_t plane = size_t(width) * size_t(height);
    planes_.resize(plane * 4);
    std::fill(planes_.begin(), planes_.begin() + long(plane * 3), 0.0f);
    std::fill(planes_.begin() + long(plane * 3), planes_.end(), 1.0f);
}

std::string ChunkReader::decode_core(int column, int row, int64_t y0, int width, int height) {
    exr_chunk_info_t chunk;
    const exr_result_t found = header_.tiled ? exr_read_tile_chunk_info(header_.context, 0, column, row, 0, 0, &chunk)
                                             : exr_read_scanline_chunk_info(header_.context, 0, int(y0), &chunk);
    if (found != EXR_ERR_SUCCESS) return header_.failure(found);
    if (chunk.width != width || chunk.height != height)
        return "OpenEXR: a chunk of " + std::to_string(chunk.width) + " x " + std::to_string(chunk.height) +
               " pixels where the header has " + std::to_string(width) + " x " + std::to_string(height);
    const exr_result_t begun = started_ ? exr_decoding_update(header_.context, 0, &chunk, &decoder_)
                                        : exr_decoding_initialize(header_.context, 0, &chunk, &decoder_);
    if (begun != EXR_ERR_SUCCESS) return header_.failure(begun);
    started_ = true;
    // A plane per sample: the core's own interleaving of four half
    // channels does not follow the pointers it is given. A channel the
    // colours do not use (a depth, say) is decoded aside: given no
    // pointer, the core writes through a null one.
    clear_planes(width, height);
    const size_t plane = size_t(width) * size_t(height);
    for (int c = 0; c < decoder_.channel_count; ++c) {
        exr_coding_channel_info_t &channel = decoder_.channels[c];
        const int sample = sample_of(channel.channel_name, kind_);
        if (sample < 0) aside_.resize(plane);
        float *to = sample < 0 ? aside_.data() : planes_.data() + plane * size_t(sample);
        channel.decode_to_ptr = reinterpret_cast<uint8_t *>(to);
        channel.user_pixel_stride = int32_t(sizeof(float));
        channel.user_line_stride = int32_t(sizeof(float)) * width;
        channel.user_data_type = EXR_PIXEL_FLOAT;
        channel.user_bytes_per_element = sizeof(float);
    }
    exr_result_t result = exr_decoding_choose_default_routines(header_.context, 0, &decoder_);
    if (result == EXR_ERR_SUCCESS) result = exr_decoding_run(header_.context, 0, &decoder_);
    return result == EXR_ERR_SUCCESS ? "" : header_.failure(result);
}

std::string ChunkReader::decode_library(int column, int row, int64_t x0, int64_t y0, int width, int height) {
    if (!file_) {
        stream_.reset(new FileStream(source_.file, source_.name, source_.size));
        stream_->seekg(0);
        file_.reset(new Imf::MultiPartInputFile(*stream_, 1));
        if (header_.tiled) tiles_.reset(new Imf::TiledInputPart(*file_, 0));
        else lines_.reset(new Imf::InputPart(*file_, 0));
    }
    clear_planes(width, height);
    const size_t plane = size_t(width) * size_t(height);
    // Slices into the planes, placed so that pixel (x0, y0) is each plane's first.
    Imf::FrameBuffer frame;
    for (int c = 0; c < header_.channels->num_channels; ++c) {
        const char *name = header_.channels->entries[c].name.str;
        const int sample = sample_of(name, kind_);
        if (sample < 0) continue;
        char *first = reinterpret_cast<char *>(planes_.data() + plane * size_t(sample));
        frame.insert(name, Imf::Slice(Imf::FLOAT, first - (x0 + y0 * width) * int64_t(sizeof(float)), sizeof(float),
                                      sizeof(float) * size_t(width)));
    }
    if (tiles_) {
        tiles_->setFrameBuffer(frame);
        tiles_->readTile(column, row);
    } else {
        lines_->setFrameBuffer(frame);
        lines_->readPixels(int(y0), int(y0) + height - 1);
    }
    return "";
}

void ChunkReader::hand_over(int64_t x0, int64_t y0, int width, int height) {
    // The lines' pixels inside the display window.
    const exr_attr_box2i_t &display = header_.display;
    const size_t plane = size_t(width) * size_t(height);
    const int64_t first = std::max<int64_t>(x0, display.min.x), end = std::min<int64_t>(x0 + width, int64_t(display.max.x) + 1);
    if (first >= end) return;
    const bool wholeRows = first == display.min.x && end == int64_t(display.max.x) + 1;
    line_.resize(size_t(end - first) * 4);
    for (int line = 0; line < height; ++line) {
        const int64_t y = y0 + line;
        if (y < display.min.y || y > display.max.y) continue;
        const size_t at = size_t(line) * width + size_t(first - x0);
        for (size_t i = 0; i < size_t(end - first); ++i)
            for (int c = 0; c < 4; ++c) {
                const int from = kind_ == Channels::Luminance && c < 3 ? 0 : c;
                line_[4 * i + size_t(c)] = usable(planes_[plane * size_t(from) + at + i]);
            }
        const int row = int(y - display.min.y);
        if (wholeRows) sink_.linear_row(row, line_.data());
        else sink_.linear_part(row, int(first - display.min.x), 1, int(end - first), line_.data());
    }
}

void ChunkReader::hand_over_margins() {
    const exr_attr_box2i_t &data = header_.data, &display = header_.display;
    const int width = int(width_of(display));
    const std::vector<float> black(size_t(width) * 4, 0.0f);
    // The columns of the display window the data window holds, [first, end).
    const int64_t first = std::clamp<int64_t>(data.min.x, display.min.x, int64_t(display.max.x) + 1) - display.min.x;
    const int64_t end = std::clamp<int64_t>(int64_t(data.max.x) + 1, display.min.x, int64_t(display.max.x) + 1) - display.min.x;
    for (int row = 0; row < int(height_of(display)); ++row) {
        const int64_t y = int64_t(display.min.y) + row;
        if (y < data.min.y || y > data.max.y || first >= end) {
            sink_.linear_row(row, black.data());
            continue;
        }
        if (first > 0) sink_.linear_part(row, 0, 1, int(first), black.data());
        if (end < width) sink_.linear_part(row, int(end), 1, int(width - end), black.data());
    }
}

std::string decode_rows(Source &source, RowSink &sink) {
    Header header(source);
    std::string error = header.read();
    if (error.empty()) error = check_attributes(source.file, source.size);
    if (!error.empty()) return error;
    Channels kind = Channels::Rgb;
    error = choose_channels(*header.channels, kind);
    if (!error.empty()) return error;
    PictureInfo picture;
    picture.width = int(width_of(header.display));
    picture.height = int(height_of(header.display));
    picture.samples = Samples::Linear;
    picture.format = "OpenEXR";
    error = sink.begin(picture);
    if (!error.empty()) return error;
    ChunkReader reader(source, header, sink, kind);
    try {
        return reader.read_all();
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &fault) {
        return std::string("OpenEXR: ") + fault.what();
    }
}

}  // namespace

std::string decode_exr(Source &source, RowSink &sink) {
    if (source.size < 0) return "OpenEXR: the file must be one that can be read in any order, not a pipe";
    return decode_rows(source, sink);
}

}  // namespace envmap
