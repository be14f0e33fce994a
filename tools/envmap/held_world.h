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

#include "convert.h"

namespace envmap {

class HeldWorld {
public:
    // Decodes the picture at path (anything make_map --from takes, a
    // sphere-map TGA included): "" on success, else the reason.
    // options: projection, exposure (Default/Auto/Fixed + ev), size;
    // the exposure chosen (auto or fixed) is in report().ev.
    static std::string load(const std::string &path, const ConvertOptions &options,
                            std::unique_ptr<HeldWorld> *out);
    ~HeldWorld();

    const ConvertReport &report() const;

    // The full footprint-mean map, the same as make_map makes for these
    // options (yaw, ev, size): size x size B, G, R, A bytes, first row t = 0.
    // Safe to call from a worker thread while other const calls run.
    std::string sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const;

    // The same directions with a cheaper filter, for while the view moves.
    std::string quick_sphere_map(const ConvertOptions &options, std::vector<uint8_t> *bgra) const;

    // The world as an equirectangular panorama, width x width / 2 (width a
    // power of two), R, G, B, A sRGB bytes at exposure ev; eye space as in
    // vec3.h (camera looking along -z, +y up, +x right).
    std::string panorama(int width, double ev, std::vector<uint8_t> *rgba) const;

    struct Held;

private:
    explicit HeldWorld(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

}  // namespace envmap

#endif
