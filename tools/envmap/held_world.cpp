#include "held_world.h"

#include <cmath>
#include <new>

#include "held_rows.h"
#include "pyramid.h"
#include "quick_sphere_map.h"
#include "reducing_sink.h"
#include "sphere_map.h"
#include "world_panorama.h"

namespace envmap {

namespace {

// Keeps each row and hands it on to the conversion's reduction.
class HoldingSink : public RowSink {
public:
    HoldingSink(HeldRows *rows, ReducingSink *reduction) : rows_(rows), reduction_(reduction) {}
    std::string begin(const PictureInfo &info) override {
        std::string error = reduction_->begin(info);
        if (error.empty()) rows_->begin(info);
        return error;
    }
    void srgb_row(int y, const uint8_t *rgba) override {
        rows_->keep_srgb_row(y, rgba);
        reduction_->srgb_row(y, rgba);
    }
    void linear_row(int y, const float *rgba) override {
        rows_->keep_linear_row(y, rgba);
        reduction_->linear_row(y, rgba);
    }

private:
    HeldRows *rows_;
    ReducingSink *reduction_;
};

constexpr char kNoMemory[] = "not enough memory to convert the picture";

// "" for the options make_map takes, else what is wrong.
std::string refusal(const ConvertOptions &options) {
    if (options.size < 16 || options.size > 4096 || (options.size & (options.size - 1)) != 0)
        return "the map's side must be a power of two from 16 to 4096";
    if (!std::isfinite(options.ev) || !std::isfinite(options.yawDegrees)) return "the view or exposure is not a number";
    return "";
}

}  // namespace

struct HeldWorld::Held {
    ConvertOptions loaded;  // the options the world was loaded with
    ConvertReport report;
    HeldRows rows;
    Projection projection;
    std::unique_ptr<Pyramid> pyramid;  // the reduction a map of loaded.size reads

    bool automatic(const ConvertOptions &options) const {
        return options.exposure == Exposure::Auto ||
               (options.exposure == Exposure::Default && rows.info().samples == Samples::Linear);
    }
    // The exposure make_map applies for these options, over a pyramid
    // reduced for their map size.
    double exposure(const ConvertOptions &options, const Pyramid &reduction) const {
        if (automatic(options)) return auto_exposure(reduction, projection, options.yawDegrees);
        return options.exposure == Exposure::Fixed ? options.ev : 0;
    }
};

HeldWorld::HeldWorld(std::unique_ptr<Held> held) : held_(std::move(held)) {}
HeldWorld::~HeldWorld() = default;

const ConvertReport &HeldWorld::report() const { return held_->report; }

std::string HeldWorld::load(const std::string &path, const ConvertOptions &options, std::unique_ptr<HeldWorld> *out) {
    return load_decoded([&](RowSink &sink) { return decode_picture_file(path, sink); }, options, out);
}

std::string HeldWorld::load_decoded(const DecodeStep &decode, const ConvertOptions &options,
                                    std::unique_ptr<HeldWorld> *out) {
    out->reset();
    const std::string refused = refusal(options);
    if (!refused.empty()) return refused;
    try {
        std::unique_ptr<Held> held(new Held);
        held->loaded = options;
        ReducingSink reduction(options.projection, options.size);
        HoldingSink holding(&held->rows, &reduction);
        std::string error = decode(holding);
        if (error.empty()) error = reduction.finish();
        if (!error.empty()) return error;
        held->projection = reduction.projection();
        held->pyramid.reset(
            new Pyramid(reduction.take_level(), reduction.level(), held->projection.kind == Kind::Equirect));
        // Every level made now, so that no map made later waits for one.
        held->pyramid->level(held->pyramid->top_level());

        const PictureInfo &info = held->rows.info();
        ConvertReport &report = held->report;
        report.format = info.format;
        report.width = info.upright_width();
        report.height = info.upright_height();
        report.projection = held->projection.kind;
        report.evAuto = held->automatic(options);
        report.ev = held->exposure(options, *held->pyramid);
        out->reset(new HeldWorld(std::move(held)));
        return "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

std::string HeldWorld::sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const {
    const Held &held = *held_;
    const std::string refused = refusal(options);
    if (!refused.empty()) return refused;
    try {
        if (options.size != held.loaded.size) {
            // Another size reads another reduction: the held rows go
            // through the whole conversion again.
            ConvertOptions again = options;
            again.projection = held.loaded.projection;
            return convert_picture([&](RowSink &sink) { return held.rows.replay(sink); }, again, bgra, nullptr);
        }
        const double ev = held.exposure(options, *held.pyramid);
        *bgra = render_sphere_map(*held.pyramid, held.projection, options.size, ev, options.yawDegrees);
        return "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

std::string HeldWorld::quick_sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const {
    const Held &held = *held_;
    const std::string refused = refusal(options);
    if (!refused.empty()) return refused;
    try {
        const double ev = held.exposure(options, *held.pyramid);
        *bgra = render_quick_sphere_map(*held.pyramid, held.projection, options.size, ev, options.yawDegrees);
        return "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

std::string HeldWorld::panorama(int width, double ev, std::vector<uint8_t> *rgba) const {
    if (width < 2 || width > kMostPanoramaWidth || (width & (width - 1)) != 0)
        return "the panorama's width must be a power of two from 2 to " + std::to_string(kMostPanoramaWidth);
    if (!std::isfinite(ev)) return "the exposure is not a number";
    try {
        *rgba = render_panorama(held_->rows, held_->projection, width, ev);
        return "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

}  // namespace envmap
