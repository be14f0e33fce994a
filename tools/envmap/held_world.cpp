/*
 * Decodes a picture once, makes the first sphere map from it while keeping its rows, and answers
 * later requests from those rows. A load sends the decoder's rows through a sink that stores them
 * and passes them to the conversion; the finished rows then give the small reduction for quick
 * maps. Full maps are either the stored one or a replay of the rows through that same conversion,
 * and the panorama is rendered from the rows. The returned string is empty on success and holds
 * the reason on failure.
 */
#include "held_world.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "cube_faces.h"
#include "held_rows.h"
#include "pyramid.h"
#include "quick_reduction.h"
#include "quick_sphere_map.h"
#include "sphere_map.h"
#include "world_panorama.h"

namespace envmap {

namespace {

// Keeps each row and hands it on to the conversion.
class HoldingSink : public RowSink {
public:
    HoldingSink(HeldRows *rows, RowSink *conversion) : rows_(rows), conversion_(conversion) {}
    std::string begin(const PictureInfo &info) override {
        // The conversion goes first because it can refuse the picture; the rows are begun only
        // once it has accepted.
        std::string error = conversion_->begin(info);
        if (error.empty()) rows_->begin(info);
        return error;
    }
    void srgb_row(int y, const uint8_t *rgba) override {
        rows_->keep_srgb_row(y, rgba);
        conversion_->srgb_row(y, rgba);
    }
    void linear_row(int y, const float *rgba) override {
        rows_->keep_linear_row(y, rgba);
        conversion_->linear_row(y, rgba);
    }
    void srgb_part(int y, int x, int step, int count, const uint8_t *rgba) override {
        rows_->keep_srgb_part(y, x, step, count, rgba);
        conversion_->srgb_part(y, x, step, count, rgba);
    }
    void linear_part(int y, int x, int step, int count, const float *rgba) override {
        rows_->keep_linear_part(y, x, step, count, rgba);
        conversion_->linear_part(y, x, step, count, rgba);
    }

private:
    HeldRows *rows_;
    RowSink *conversion_;
};

// The quick maps read a reduction this many times smaller each way than
// the full map's, from its sixteenth of the memory.
constexpr int kQuickScale = 4;

// Whether two calls ask for the same map.
bool same_map(const ConvertOptions &a, const ConvertOptions &b) {
    // The projection is left out because sphere_map puts the load's in anyway. ev counts only for
    // Fixed: Auto with ev 0 and Auto with ev 3 are one map, Fixed 0 and Fixed 3 are two.
    return a.size == b.size && a.yawDegrees == b.yawDegrees && a.pitchDegrees == b.pitchDegrees &&
           a.exposure == b.exposure &&
           (a.exposure != Exposure::Fixed || a.ev == b.ev);
}

constexpr char kNoMemory[] = "not enough memory to convert the picture";

// "" for the options make_map takes, else what is wrong.
std::string refusal(const ConvertOptions &options) {
    // size & (size - 1) clears the lowest set bit, so it is zero for 256 but 256 for 384. Zero
    // would pass it too, which the lower bound prevents.
    if (options.size < 16 || options.size > 4096 || (options.size & (options.size - 1)) != 0)
        return "the map's side must be a power of two from 16 to 4096";
    if (!std::isfinite(options.ev) || !std::isfinite(options.yawDegrees) || !std::isfinite(options.pitchDegrees))
        return "the view or exposure is not a number";
    return "";
}

}  // namespace

struct HeldWorld::Held {
    ConvertOptions loaded;  // the options the world was loaded with
    ConvertReport report;
    HeldRows rows;
    std::vector<uint8_t> loadedMap;  // the map for the load's options
    Projection projection;  // the upright picture's
    // Declared after rows so that it is destroyed before them, since it is built from them.
    std::unique_ptr<QuickReduction> quick;

    // Default means automatic for linear samples only; for sRGB rows quick_sphere_map takes it as
    // ev 0.
    bool automatic(const ConvertOptions &options) const {
        return options.exposure == Exposure::Auto ||
               (options.exposure == Exposure::Default && rows.info().samples == Samples::Linear);
    }
};

HeldWorld::HeldWorld(std::unique_ptr<Held> held) : held_(std::move(held)) {}
// Defaulted here, where Held is complete, because unique_ptr needs the whole type to delete it.
HeldWorld::~HeldWorld() = default;

const ConvertReport &HeldWorld::report() const { return held_->report; }

std::string HeldWorld::load(const std::string &path, const ConvertOptions &options, std::unique_ptr<HeldWorld> *out) {
    return load_decoded([&](RowSink &sink) { return decode_picture_file(path, sink); }, options, out);
}

std::string HeldWorld::load_decoded(const DecodeStep &decode, const ConvertOptions &options,
                                    std::unique_ptr<HeldWorld> *out) {
    // Emptied first, so a failure on any path below leaves the caller with a null pointer.
    out->reset();
    const std::string refused = refusal(options);
    if (!refused.empty()) return refused;
    try {
        std::unique_ptr<Held> held(new Held);
        held->loaded = options;
        // The conversion make_map runs, the rows kept as they pass.
        const DecodeStep holding = [&](RowSink &conversion) {
            HoldingSink sink(&held->rows, &conversion);
            return decode(sink);
        };
        std::string error = convert_picture(holding, options, &held->loadedMap, &held->report);
        if (!error.empty()) return error;

        const ConvertReport &report = held->report;
        if (!choose_projection(report.projection, report.width, report.height, &held->projection, &error))
            return error;
        // A 1024 map gets a reduction for side 256; a 16 map would get 4 and is raised to 16. The
        // rows must be complete by now, and moving held below leaves Held at the same address.
        held->quick.reset(new QuickReduction(held->rows, report.projection, std::max(16, options.size / kQuickScale)));
        out->reset(new HeldWorld(std::move(held)));
        return "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

std::string HeldWorld::load_cube(const FaceFiles &files, const CubeTurns &turns, const ConvertOptions &options,
                                 std::unique_ptr<HeldWorld> *out, CubeReport *cube) {
    out->reset();
    CubeFaces faces;
    std::string error = read_cube(
        files, [&](int face, RowSink &sink) { return decode_picture_file(files[size_t(face)], sink); }, turns,
        &faces, cube);
    if (!error.empty()) return error;
    // The faces are streamed as a cross, so the caller's projection is replaced; the held options
    // keep Cross, and later replays use it too.
    ConvertOptions crossOptions = options;
    crossOptions.projection = Kind::Cross;
    error = load_decoded(
        [&](RowSink &sink) {
            return stream_cube_cross(faces, cube->up.quarterTurns, cube->down.quarterTurns, sink);
        },
        crossOptions, out);
    // The projection was worked out from the cross's own size inside load_decoded, so the face's
    // side may replace it in the report only now.
    if (error.empty()) (*out)->held_->report.width = (*out)->held_->report.height = faces.side;
    return error;
}

std::string HeldWorld::sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const {
    const Held &held = *held_;
    const std::string refused = refusal(options);
    if (!refused.empty()) return refused;
    if (same_map(options, held.loaded)) {
        *bgra = held.loadedMap;
        return "";
    }
    // The replayed rows take the decoder's place. The null report leaves report() telling of the
    // load.
    ConvertOptions again = options;
    again.projection = held.loaded.projection;
    return convert_picture([&](RowSink &sink) { return held.rows.replay(sink); }, again, bgra, nullptr);
}

std::string HeldWorld::quick_sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const {
    const Held &held = *held_;
    const std::string refused = refusal(options);
    if (!refused.empty()) return refused;
    std::string error;
    // Blocks until the reduction is ready; a null result means it failed and error says why.
    const Pyramid *reduction = held.quick->wait(&error);
    if (!reduction) return error;
    try {
        // The automatic exposure found over the small reduction: near the
        // full map's, not the same.
        const double ev = held.automatic(options) ? auto_exposure(*reduction, held.projection, options.turn())
                          : options.exposure == Exposure::Fixed ? options.ev
                                                                : 0;
        *bgra = render_quick_sphere_map(*reduction, held.projection, options.size, ev, options.turn());
        return "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

std::string HeldWorld::panorama(int width, double ev, std::vector<uint8_t> *rgba) const {
    // Width 2 is the least that gives a row, as the height is width / 2.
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
