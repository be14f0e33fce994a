// Feeds arbitrary bytes to make_map's picture decoders (PNG, JPEG, Radiance
// HDR, OpenEXR and TGA, told apart by their first bytes), checks that each
// keeps the row sink's contract, and converts whatever decodes into a small
// sphere map twice: from the whole picture, and as make_map does, reducing
// the rows while they are decoded (its early work and threads included,
// and their end when the data ends early); a small square picture is also
// converted as the six faces of a cube, its turns found or given. The first
// byte picks the projection, whether the name ends in .tga, and the
// exposure and turn; the rest is the file.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "conversion.h"
#include "cube_conversion.h"
#include "load_picture.h"
#include "picture_stream.h"
#include "sphere_map.h"

namespace {

// Larger pictures are only decoded: converting them would slow the run
// without reaching other code.
constexpr size_t kMaxConvertedPixels = size_t(1) << 22;
// Square pictures up to this side are converted as cube faces too.
constexpr int kMostFuzzedFaceSide = 256;

// Aborts on any breach of the contract: begin once and first, then each
// pixel once, in a row or a part, within the picture, of the kind begin
// announced.
class CheckingSink : public envmap::RowSink {
public:
    std::string begin(const envmap::PictureInfo &info) override {
        if (begun_ || info.width < 1 || info.height < 1 || info.orientation < 1 || info.orientation > 8 ||
            !(info.linearScale > 0))
            std::abort();
        begun_ = true;
        info_ = info;
        pixelsIn_.assign(size_t(info.height), 0);
        keep_ = uint64_t(info.width) * uint64_t(info.height) <= kMaxConvertedPixels;
        if (keep_) {
            seen_.assign(size_t(info.width) * info.height, false);
            picture.width = info.width;
            picture.height = info.height;
            const size_t values = size_t(info.width) * info.height * 3;
            if (info.samples == envmap::Samples::Linear) picture.linear.assign(values, 0.0f);
            else picture.srgb.assign(values, 0);
        }
        return "";
    }
    void srgb_row(int y, const uint8_t *rgba) override { srgb_part(y, 0, 1, info_.width, rgba); }
    void linear_row(int y, const float *rgba) override { linear_part(y, 0, 1, info_.width, rgba); }
    void srgb_part(int y, int x, int step, int count, const uint8_t *rgba) override {
        take(y, x, step, count, envmap::Samples::Srgb8);
        if (keep_)
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    picture.srgb[(size_t(y) * info_.width + x + size_t(i) * step) * 3 + c] = rgba[4 * i + c];
    }
    void linear_part(int y, int x, int step, int count, const float *rgba) override {
        take(y, x, step, count, envmap::Samples::Linear);
        if (keep_)
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    picture.linear[(size_t(y) * info_.width + x + size_t(i) * step) * 3 + c] = rgba[4 * i + c];
    }
    // Every row came: the picture is whole (and kept when small enough).
    bool whole() const {
        for (int64_t pixels : pixelsIn_)
            if (pixels != info_.width) return false;
        return begun_;
    }
    bool kept() const { return keep_; }
    envmap::Picture picture;

private:
    void take(int y, int x, int step, int count, envmap::Samples kind) {
        if (!begun_ || y < 0 || y >= info_.height || kind != info_.samples || x < 0 || step < 1 || count < 1 ||
            int64_t(x) + int64_t(step) * (count - 1) >= info_.width)
            std::abort();
        pixelsIn_[size_t(y)] += count;
        if (pixelsIn_[size_t(y)] > info_.width) std::abort();
        if (keep_)
            for (int i = 0; i < count; ++i) {
                const size_t at = size_t(y) * info_.width + x + size_t(i) * step;
                if (seen_[at]) std::abort();
                seen_[at] = true;
            }
    }
    envmap::PictureInfo info_;
    std::vector<int64_t> pixelsIn_;  // per row
    std::vector<bool> seen_;         // per pixel, of a picture kept
    bool begun_ = false, keep_ = false;
};

// The conversion make_map runs, over the same bytes.
void convert_streamed(const uint8_t *data, size_t size, const std::string &name, envmap::Kind kind, int high) {
    envmap::ConvertOptions options;
    options.projection = kind;
    options.size = 16;
    options.exposure = high == 0 ? envmap::Exposure::Auto
                       : high == 8 ? envmap::Exposure::Default
                                   : envmap::Exposure::Fixed;
    options.ev = high - 8;
    options.yawDegrees = (high - 8) * 22.5;
    options.pitchDegrees = (high % 5 - 2) * 30.0;
    std::vector<uint8_t> bgra;
    envmap::ConvertReport report;
    const std::string error = envmap::convert_picture(
        [&](envmap::RowSink &sink) { return envmap::decode_picture_bytes(data, size, name, sink); }, options, &bgra,
        &report);
    if (error.empty() && bgra.size() != 16 * 16 * 4) std::abort();
}

// The picture as each of a cube's six faces, as make_map converts them.
void convert_as_faces(const uint8_t *data, size_t size, const std::string &name, int high) {
    envmap::FaceFiles names;
    names.fill(name);
    envmap::CubeTurns turns;
    if (high & 1) turns.up = high >> 2;
    if (high & 2) turns.down = (high >> 1) & 3;
    envmap::ConvertOptions options;
    options.size = 16;
    std::vector<uint8_t> bgra;
    envmap::ConvertReport report;
    envmap::CubeReport cube;
    const std::string error = envmap::convert_cube_faces(
        names, [&](int, envmap::RowSink &sink) { return envmap::decode_picture_bytes(data, size, name, sink); },
        turns, options, &bgra, &report, &cube);
    if (error.empty() && (bgra.size() != 16 * 16 * 4 || cube.up.quarterTurns > 3 || cube.down.quarterTurns > 3))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const envmap::Kind kinds[] = {envmap::Kind::Auto, envmap::Kind::Equirect, envmap::Kind::Cross,
                                  envmap::Kind::Angular, envmap::Kind::MirrorBall};
    const envmap::Kind kind = kinds[(data[0] & 7) % 5];
    const std::string name = data[0] & 8 ? "picture.tga" : "picture";
    convert_streamed(data + 1, size - 1, name, kind, data[0] >> 4);
    CheckingSink sink;
    const std::string error = envmap::decode_picture_bytes(data + 1, size - 1, name, sink);
    if (!error.empty()) return 0;
    if (!sink.whole()) std::abort();
    if (!sink.kept()) return 0;
    const envmap::Picture &picture = sink.picture;
    if (picture.width == picture.height && picture.width <= kMostFuzzedFaceSide)
        convert_as_faces(data + 1, size - 1, name, data[0] >> 4);
    envmap::Projection projection;
    std::string refusal;
    if (!envmap::choose_projection(kind, picture.width, picture.height, &projection, &refusal)) return 0;
    const std::vector<uint8_t> map = envmap::render_sphere_map(picture, projection, 16, (data[0] >> 4) - 8);
    if (map.size() != 16 * 16 * 4) std::abort();
    return 0;
}
