// The exact area means of a sphere map's texels over a panorama, found from
// the picture's side: each pixel of a pyramid level goes to the texels its
// image on the map covers, each by the share of the image it holds. Where
// texels span many pixels this costs one visit per pixel instead of many
// box reads per texel.
#ifndef TOOLS_ENVMAP_TEXEL_SUMS_H
#define TOOLS_ENVMAP_TEXEL_SUMS_H

#include <vector>

#include "projection.h"
#include "pyramid.h"
#include "vec3.h"

namespace envmap {

class TexelSums {
public:
    // The sums over level `level` of an equirect panorama's pyramid for a
    // size x size map of the world turned by yawDegrees.
    TexelSums(const Pyramid &pyramid, const Projection &projection, int size, double yawDegrees, int level);

    // The mean linear colour over the part of the texel inside the disc;
    // false when no pixel holding the picture reached it.
    bool mean(int column, int row, Vec *colour) const;

    // The pixels across a texel at the map's centre, at the given level:
    // the sums are exact only where they span several.
    static double centre_pixels(const Projection &projection, int size, int level);

private:
    int size_;
    std::vector<double> sums_;  // R, G, B (times weight) and weight per texel, rows of size_
};

}  // namespace envmap

#endif
