// A picture of the surroundings, converted into the demo's sphere map.
#ifndef TOOLS_ENVMAP_CONVERT_H
#define TOOLS_ENVMAP_CONVERT_H

#include <cstdint>
#include <string>
#include <vector>

#include "projection.h"
#include "view_turn.h"

namespace envmap {

enum class Exposure {
    Default,  // Auto for linear-light pictures (HDR, EXR), 0 EV for 8-bit ones
    Auto,     // the log-average luminance over the sphere lands at 18% grey
    Fixed,    // ev
};

struct ConvertOptions {
    Kind projection = Kind::Auto;
    Exposure exposure = Exposure::Default;
    double ev = 0;          // with Exposure::Fixed
    double yawDegrees = 0;    // +90: what lay at longitude +90 degrees is straight ahead
    double pitchDegrees = 0;  // then +90: what lay straight up is straight ahead
    int size = 256;

    ViewTurn turn() const { return ViewTurn::of_degrees(yawDegrees, pitchDegrees); }
};

// What a conversion did, for the line make_map prints on success.
struct ConvertReport {
    std::string format;  // as the decoder names it, e.g. "Radiance HDR"
    int width = 0;       // upright
    int height = 0;
    Kind projection = Kind::Equirect;  // the one used (never Auto)
    double ev = 0;                     // the one applied
    bool evAuto = false;               // chosen by the auto rule
    double yawDegrees = 0;             // the view's turn, as asked for
    double pitchDegrees = 0;
};

// Decodes the picture at path and renders the map: size x size texels,
// B, G, R, A bytes, first row t = 0. "" on success, else the reason.
std::string convert_picture_file(const std::string &path, const ConvertOptions &options,
                                 std::vector<uint8_t> *bgra, ConvertReport *report);

}  // namespace envmap

#endif
