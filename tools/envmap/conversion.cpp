#include "conversion.h"

#include <new>

#include "pyramid.h"
#include "reducing_sink.h"
#include "sphere_map.h"

namespace envmap {

std::string convert_picture(const DecodeStep &decode, const ConvertOptions &options,
                            std::vector<uint8_t> *bgra, ConvertReport *report) {
    try {
        ReducingSink sink(options.projection, options.size);
        std::string error = decode(sink);
        if (error.empty()) error = sink.finish();
        if (!error.empty()) return error;
        const PictureInfo &info = sink.info();
        const Projection projection = sink.projection();
        const Pyramid pyramid(sink.take_level(), sink.level(), projection.kind == Kind::Equirect);

        ConvertReport done;
        done.format = info.format;
        done.width = info.upright_width();
        done.height = info.upright_height();
        done.projection = projection.kind;
        const bool automatic = options.exposure == Exposure::Auto ||
                               (options.exposure == Exposure::Default && info.samples == Samples::Linear);
        done.evAuto = automatic;
        done.ev = automatic ? auto_exposure(pyramid, projection, options.yawDegrees)
                  : options.exposure == Exposure::Fixed ? options.ev
                                                        : 0;
        *bgra = render_sphere_map(pyramid, projection, options.size, done.ev, options.yawDegrees);
        if (report) *report = done;
        return "";
    } catch (const std::bad_alloc &) {
        return "not enough memory to convert the picture";
    }
}

}  // namespace envmap
