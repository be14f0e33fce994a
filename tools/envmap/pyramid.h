// The source picture in linear light at every power-of-two reduction, for
// averaging it over areas of any size. Pixels that hold no part of the
// surroundings (outside a disc, between the faces of a cross) have no
// weight, so they never mix into an average.
#ifndef TOOLS_ENVMAP_PYRAMID_H
#define TOOLS_ENVMAP_PYRAMID_H

#include <memory>
#include <vector>

#include "picture.h"
#include "projection.h"
#include "vec3.h"

namespace envmap {

class Pyramid {
public:
    // Levels 1 to finestLevel - 1 are left out, for callers that never
    // average over fewer pixels than level finestLevel holds.
    Pyramid(const Picture &picture, const Projection &projection, int finestLevel = 1);

    // The mean colour around (x, y), in level-0 pixels, over about
    // 2^level pixels each way (level from 0, fractions blend two levels).
    Vec sample(double x, double y, double level) const;

    int levels() const { return finest_ + int(levels_.size()); }

private:
    // Colour times weight, and weight: a weight of 1 is a full pixel.
    struct Texel {
        float r, g, b, w;
    };
    struct Level {
        int width, height;
        std::unique_ptr<Texel[]> texels;
    };
    static Level make_level(int width, int height);
    Texel base_texel(int x, int y) const;
    // Adds row y of the picture, in linear light, to sums of 2^finest_ pixels.
    void add_base_row(int y, Texel *sums) const;
    Texel texel(int level, int x, int y) const;
    // Bilinear weighted sum at one level, coordinates in that level's pixels.
    void accumulate(int level, double x, double y, double share, double sum[4]) const;

    const Picture &picture_;
    const Projection &projection_;
    bool wraps_;      // the left and right edges meet (equirect)
    int finest_;
    std::vector<Level> levels_;  // level finest_ upwards; level 0 is the picture
};

}  // namespace envmap

#endif
