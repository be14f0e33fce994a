#include "sphere_map.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "pyramid.h"
#include "srgb.h"

namespace envmap {

namespace {

// Sample points per texel side: enough to follow the footprint's shape on
// small maps, one on large maps, whose texels are small already.
int samples_per_side(int size) { return std::clamp(1024 / size, 1, 4); }

class Resampler {
public:
    Resampler(const Picture &picture, const Projection &projection, int size)
        : projection_(projection), size_(size), samples_(samples_per_side(size)),
          step_(1.0 / (size * samples_)),
          pyramid_(picture, projection, finest_level_needed(projection, step_)) {}

    // The mean colour over the sample cell centred on (s, t), or false
    // outside the map's disc.
    bool cell_colour(double s, double t, Vec *colour) const {
        Vec d;
        if (!sphere_map_direction(s, t, &d)) return false;
        // The sphere map keeps areas: every cell covers the same solid
        // angle. Its longest side is the radial one, the difference of the
        // angles at its inner and outer edge.
        const double x = 2 * s - 1, y = 2 * t - 1;
        const double rho = std::sqrt(x * x + y * y), half = step_;  // in disc units: 2 * step / 2
        const double extent = 2 * (std::asin(std::min(1.0, rho + half)) - std::asin(rho - half));
        // A cell about a pixel wide or more averages at least two pixels
        // each way, so that detail at the source's own resolution (one-pixel
        // stripes) cannot beat against the cells' spacing.
        const SourcePoint at = locate(projection_, d);
        const double level = std::log2(extent / at.pixelAngle);
        const double minimum = std::clamp(level + 1, 0.0, 1.0);
        *colour = pyramid_.sample(at.x, at.y, std::max(level, minimum));
        return true;
    }

    // The colour straight ahead: the mean over the cells of the outermost
    // ring of texels, which all look nearly straight ahead.
    Vec straight_ahead() const {
        const int cells = size_ * samples_;
        const double inner = 1 - 2.0 / size_;
        Vec sum = {0, 0, 0};
        int count = 0;
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const double s = (i + 0.5) * step_, t = (j + 0.5) * step_;
                const double x = 2 * s - 1, y = 2 * t - 1;
                const double r2 = x * x + y * y;
                Vec c;
                if (r2 >= inner * inner && cell_colour(s, t, &c)) {
                    sum = sum + c;
                    ++count;
                }
            }
        return count ? (1.0 / count) * sum : locate_colour({0, 0, -1});
    }

    Vec texel(int column, int row, Vec ahead) const {
        Vec sum = {0, 0, 0};
        for (int j = 0; j < samples_; ++j)
            for (int i = 0; i < samples_; ++i) {
                Vec c;
                if (!cell_colour((column * samples_ + i + 0.5) * step_,
                                 (row * samples_ + j + 0.5) * step_, &c))
                    c = ahead;
                sum = sum + c;
            }
        return (1.0 / (samples_ * samples_)) * sum;
    }

private:
    Vec locate_colour(Vec d) const {
        const SourcePoint at = locate(projection_, d);
        return pyramid_.sample(at.x, at.y, 0);
    }

    // No cell is narrower than 4 steps of angle (the map's centre), and
    // no averaging there goes finer than that over the largest pixel.
    static int finest_level_needed(const Projection &projection, double step) {
        const double level = std::floor(std::log2(4 * step / largest_pixel_angle(projection)));
        return level > 1 ? int(std::min(level, 24.0)) : 1;  // also for NaN
    }

    const Projection &projection_;
    int size_;
    int samples_;
    double step_;  // a sample cell's side in s and t
    Pyramid pyramid_;
};

}  // namespace

std::vector<uint8_t> render_sphere_map(const Picture &picture, const Projection &projection,
                                       int size, double exposure) {
    const Resampler resampler(picture, projection, size);
    const Vec ahead = resampler.straight_ahead();
    const double gain = std::exp2(exposure);
    std::vector<uint8_t> bgra(size_t(size) * size * 4);
    in_two_halves(size, [&](int first, int last) {
        for (int row = first; row < last; ++row)
            for (int column = 0; column < size; ++column) {
                const Vec c = gain * resampler.texel(column, row, ahead);
                uint8_t *out = bgra.data() + (size_t(row) * size + column) * 4;
                out[0] = linear_to_srgb(c.z);
                out[1] = linear_to_srgb(c.y);
                out[2] = linear_to_srgb(c.x);
                out[3] = 255;
            }
    });
    return bgra;
}

}  // namespace envmap
