#include "conversion.h"

#include <memory>
#include <new>

#include "pyramid.h"
#include "reducing_sink.h"
#include "sphere_map.h"

namespace envmap {

namespace {

bool automatic_exposure(const ConvertOptions &options, const PictureInfo &info) {
    return options.exposure == Exposure::Auto ||
           (options.exposure == Exposure::Default && info.samples == Samples::Linear);
}

// One run of decode and the map; *missed: a read reached a row handed
// back, and nothing was returned.
std::string convert_once(const DecodeStep &decode, const ConvertOptions &options, SummedRows summedRows,
                         std::vector<uint8_t> *bgra, ConvertReport *report, bool *missed) {
    // The texel sums of the map and of the automatic exposure's map,
    // and the map's texels read texel by texel, begun while the picture
    // is decoded.
    std::unique_ptr<TexelSums> mapSums, exposureSums;
    std::unique_ptr<EarlyTexels> texels;
    const auto plan = [&](const ReducingSink &begun) {
        auto sums = [&](int size) {
            return map_texel_sums(begun.projection(), size, options.turn(), begun.level(),
                                  begun.level_width(), begun.level_height());
        };
        mapSums = sums(options.size);
        const bool automatic = automatic_exposure(options, begun.info());
        if (automatic) exposureSums = sums(kExposureMapSize);
        // Rows are kept for what the sums leave: the ring, or all.
        // Without the early texels, the sums alone tell which rows are
        // done with.
        if (summedRows == SummedRows::HandBackRingToo)
            return std::vector<EarlyWork *>{mapSums.get(), exposureSums.get()};
        const bool ringOnly = summedRows == SummedRows::HandBack && mapSums && (!automatic || exposureSums);
        texels.reset(new EarlyTexels(begun.projection(), options.size, options.turn(), begun.level(),
                                     begun.level_height(), mapSums != nullptr, ringOnly));
        return std::vector<EarlyWork *>{mapSums.get(), exposureSums.get(), texels.get()};
    };
    ReducingSink sink(options.projection, options.size, plan);
    std::string error = decode(sink);
    if (error.empty()) error = sink.finish();
    if (!error.empty()) return error;
    const PictureInfo &info = sink.info();
    const Projection projection = sink.projection();
    Level finest = sink.take_level();
    if (summedRows == SummedRows::HandBackRingToo && mapSums) {
        // However far the sums got while the picture came: summed to the
        // end, and every block handed back, the ring's included.
        for (TexelSums *sums : {mapSums.get(), exposureSums.get()})
            if (sums) sums->finish(finest);
        for (int block = 0; block * finest.block_rows() < finest.height(); ++block) finest.hand_back(block);
    }
    const Pyramid pyramid(std::move(finest), sink.level(), projection.kind == Kind::Equirect);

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
    std::vector<uint8_t> map = render_sphere_map(pyramid, projection, options.size, done.ev,
                                                 options.turn(), mapSums.get(), texels.get());
    // What a read of a row handed back found was incomplete.
    *missed = pyramid.level(pyramid.finest_level()).missed();
    if (*missed) return "";
    *bgra = std::move(map);
    if (report) *report = done;
    return "";
}

}  // namespace

std::string convert_picture(const DecodeStep &decode, const ConvertOptions &options,
                            std::vector<uint8_t> *bgra, ConvertReport *report, SummedRows summedRows) {
    try {
        bool missed = false;
        std::string error = convert_once(decode, options, summedRows, bgra, report, &missed);
        if (missed) error = convert_once(decode, options, SummedRows::Keep, bgra, report, &missed);
        return error;
    } catch (const std::bad_alloc &) {
        return "not enough memory to convert the picture";
    }
}

}  // namespace envmap
