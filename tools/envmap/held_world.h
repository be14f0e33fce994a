// A person's world decoded once and held in memory as it was decoded
// (linear light, or 8-bit sRGB), so that sphere maps for new views and
// exposures, and the panorama of the background, are made again without
// the file.
#ifndef TOOLS_ENVMAP_HELD_WORLD_H
#define TOOLS_ENVMAP_HELD_WORLD_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion.h"
#include "convert.h"
#include "cube_conversion.h"

namespace envmap {

class HeldWorld {
public:
    // The widest panorama made.
    static constexpr int kMostPanoramaWidth = 16384;

    // Decodes the picture at path (anything make_map --from takes, a
    // sphere-map TGA included): "" on success, else the reason, the same
    // as make_map gives. options: projection, exposure (Default/Auto/Fixed
    // + ev), yaw and size, as make_map takes them; the exposure chosen
    // (auto or fixed) is in report().ev.
    static std::string load(const std::string &path, const ConvertOptions &options,
                            std::unique_ptr<HeldWorld> *out);
    // The same over any decode step.
    static std::string load_decoded(const DecodeStep &decode, const ConvertOptions &options,
                                    std::unique_ptr<HeldWorld> *out);
    // Six cube face files, as make_map --from FACE1 ... FACE6 takes them:
    // held as the cross they make, the report's picture one face; *cube
    // tells the up and down faces' turns, or the face at fault.
    static std::string load_cube(const FaceFiles &files, const CubeTurns &turns, const ConvertOptions &options,
                                 std::unique_ptr<HeldWorld> *out, CubeReport *cube);
    ~HeldWorld();

    // What the load found: format, upright size, projection, and the
    // exposure for the load's options.
    const ConvertReport &report() const;

    // Every call below is const and safe on any thread while the others
    // run. options.projection is the load's whatever it says. The
    // automatic exposure is found again for each view, as make_map finds
    // it; for an exposure that stays put while the view turns (and for the
    // quick map's speed) pass Exposure::Fixed with report().ev.

    // The full footprint-mean map, byte for byte the one make_map makes for
    // these options (yaw, exposure, size): size x size B, G, R, A bytes,
    // first row t = 0. The load's own map is kept; any other runs the held
    // rows through make_map's conversion again.
    std::string sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const;

    // The same directions with a cheaper filter, for while the view moves:
    // a 256 map in a few milliseconds, from a small reduction of the
    // picture made on a thread of its own after the load (the first call
    // waits for it); each texel a look-up between the two levels about its
    // footprint's size. The automatic exposure is found over that
    // reduction: near the full map's, not the same.
    std::string quick_sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const;

    // The world as an equirectangular panorama, width x width / 2 (width a
    // power of two from 2 to kMostPanoramaWidth), R, G, B, A sRGB bytes
    // (A 255) at exposure ev, top row first, in the eye space of vec3.h
    // (camera looking along -z, +y up, +x right): pixel (column, row)
    // holds longitude (column + 0.5) * 360 / width - 180 degrees and
    // latitude 90 - (row + 0.5) * 360 / width degrees, the direction
    // (cos lat sin lon, sin lat, -cos lat cos lon). So row 0 lies at the
    // zenith, column 0 at the back (longitude -180), the middle column
    // straight ahead and longitude +90 (+x, what yaw +90 puts straight
    // ahead) three quarters across; the world is not turned by any yaw.
    std::string panorama(int width, double ev, std::vector<uint8_t> *rgba) const;

    struct Held;

private:
    explicit HeldWorld(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

}  // namespace envmap

#endif
