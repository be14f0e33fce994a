/*
 * Renders a sphere map without keeping the whole picture: the decoder pushes rows into a
 * ReducingSink, whose finished level becomes the Pyramid that auto_exposure and render_sphere_map
 * read. Texel sums are planned once the sink has begun, and are handed to those two calls after
 * decoding. Running out of memory comes back as text, just as a decoding error does.
 */
#include "conversion.h"

#include <memory>
#include <new>

#include "pyramid.h"
#include "reducing_sink.h"
#include "sphere_map.h"

namespace envmap {

namespace {

// Asked once inside plan and once after decoding. Both answers must agree, or auto_exposure would
// run without the sums begun for it.
bool automatic_exposure(const ConvertOptions &options, const PictureInfo &info) {
    return options.exposure == Exposure::Auto ||
           (options.exposure == Exposure::Default && info.samples == Samples::Linear);
}

std::string convert_decoded(const DecodeStep &decode, const ConvertOptions &options, std::vector<uint8_t> *bgra,
                            ConvertReport *report) {
    // The texel sums of the map and of the automatic exposure's map,
    // begun while the picture is decoded.
    std::unique_ptr<TexelSums> mapSums, exposureSums;
    const auto plan = [&](const ReducingSink &begun) {
        auto sums = [&](int size) {
            return map_texel_sums(begun.projection(), size, options.turn(), begun.level(), begun.level_width(),
                                  begun.level_height());
        };
        mapSums = sums(options.size);
        if (automatic_exposure(options, begun.info())) exposureSums = sums(kExposureMapSize);
        // The sink gets bare pointers, the second one null when the exposure is not automatic.
        // mapSums and exposureSums own the work and are declared before the sink, so they outlive
        // it.
        return std::vector<EarlyWork *>{mapSums.get(), exposureSums.get()};
    };
    ReducingSink sink(options.projection, options.size, plan);
    std::string error = decode(sink);
    if (error.empty()) error = sink.finish();
    if (!error.empty()) return error;
    const PictureInfo &info = sink.info();
    const Projection projection = sink.projection();
    const Pyramid pyramid(sink.take_level(), sink.kept_level(), projection.kind == Kind::Equirect);

    ConvertReport done;
    done.format = info.format;
    done.width = info.upright_width();
    done.height = info.upright_height();
    done.projection = projection.kind;
    const bool automatic = automatic_exposure(options, info);
    done.evAuto = automatic;
    done.yawDegrees = options.yawDegrees;
    done.pitchDegrees = options.pitchDegrees;
    done.ev = automatic ? auto_exposure(pyramid, projection, options.turn(), exposureSums.get())
              : options.exposure == Exposure::Fixed ? options.ev
                                                    : 0;
    *bgra = render_sphere_map(pyramid, projection, options.size, done.ev, options.turn(), mapSums.get());
    // Reached only once rendering has succeeded, so after an error the caller's report is
    // untouched. A null report is allowed.
    if (report) *report = done;
    return "";
}

}  // namespace

std::string convert_picture(const DecodeStep &decode, const ConvertOptions &options,
                            std::vector<uint8_t> *bgra, ConvertReport *report) {
    try {
        return convert_decoded(decode, options, bgra, report);
    } catch (const std::bad_alloc &) {
        return "not enough memory to convert the picture";
    }
}

}  // namespace envmap
