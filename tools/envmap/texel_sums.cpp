#include "texel_sums.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "int_rounding.h"
#include "parallel.h"

namespace envmap {

namespace {

// Rows of the level per band. Each band sums into its own tiles of the
// map, and the bands are added in their order: the result is the same
// however many cores share them.
constexpr int kBandRows = 32;
// Texels per tile side: a band takes memory only for the tiles it reaches.
constexpr int kTileSide = 16;
// A pixel whose image reaches across more texels than this lies next to
// straight ahead, the one direction the map spreads over its whole rim,
// whose texels are read from the other side (resampler.h): it is left
// out.
constexpr double kWidestImage = 8;
// A pixel across a texel's edge is cut into parts whose images are at most
// this many texels long, each shared out by the area of its box.
constexpr double kLongestPart = 1.0;
// Threads that sum bands while the picture is decoded, at most.
constexpr int kMostHelpers = 8;

// A pixel corner's place on the map, in texels from the map's corner
// (column, row), and the texel it lies in.
struct Corner {
    double u, v;
    int column, row;
};

inline bool same_texel(const Corner &p, const Corner &q) { return p.column == q.column && p.row == q.row; }

struct Tile {
    Weighted texels[kTileSide * kTileSide];
};

}  // namespace

// The tiles one band of rows adds to.
class BandSums {
public:
    explicit BandSums(int size)
        : size_(size), tilesAcross_((size + kTileSide - 1) / kTileSide), tiles_(size_t(tilesAcross_) * tilesAcross_) {}

    // Adds share of the pixel to the texel.
    void add(int column, int row, const Weighted &pixel, float share) {
        const unsigned c = unsigned(column), r = unsigned(row);
        if (c >= unsigned(size_) || r >= unsigned(size_)) return;
        std::unique_ptr<Tile> &tile = tiles_[size_t(r / kTileSide) * tilesAcross_ + c / kTileSide];
        if (!tile) {
            tile.reset(new Tile);
            std::memset(static_cast<void *>(tile.get()), 0, sizeof(Tile));
        }
        Weighted &to = tile->texels[(r % kTileSide) * kTileSide + c % kTileSide];
        to.r += share * pixel.r, to.g += share * pixel.g, to.b += share * pixel.b, to.w += share * pixel.w;
    }

    // Adds share of the pixel whose image is the quadrilateral a b c d
    // (corners in order round it: top left, top right, bottom left, bottom
    // right) to the texels of the box of its area around its centre, by
    // the share of the box each holds.
    void add_box(Corner a, Corner b, Corner c, Corner d, const Weighted &pixel, double share) {
        const double area =
            0.5 * std::fabs((d.u - a.u) * (c.v - b.v) - (d.v - a.v) * (c.u - b.u));
        const double u0 = std::min({a.u, b.u, c.u, d.u}), u1 = std::max({a.u, b.u, c.u, d.u});
        const double v0 = std::min({a.v, b.v, c.v, d.v}), v1 = std::max({a.v, b.v, c.v, d.v});
        const double mu = (u0 + u1) / 2, mv = (v0 + v1) / 2;
        const double bounds = (u1 - u0) * (v1 - v0);
        if (!(area > 1e-18 && bounds > 1e-18)) {
            add(floor_int(mu), floor_int(mv), pixel, float(share));
            return;
        }
        const double fit = std::min(1.0, std::sqrt(area / bounds));
        const double hu = (u1 - u0) * fit / 2, hv = (v1 - v0) * fit / 2;
        const double bu0 = mu - hu, bu1 = mu + hu, bv0 = mv - hv, bv1 = mv + hv;
        const double perArea = share / (4 * hu * hv);
        if (hu <= 0.5 && hv <= 0.5) {
            // Within two texels each way: the first, and the next one
            // along where the box reaches it.
            const int column = floor_int(bu0), row = floor_int(bv0);
            const double u = std::min(bu1, column + 1.0) - bu0, v = std::min(bv1, row + 1.0) - bv0;
            const double uNext = std::max(0.0, bu1 - (column + 1.0)), vNext = std::max(0.0, bv1 - (row + 1.0));
            add(column, row, pixel, float(perArea * u * v));
            if (uNext > 0) add(column + 1, row, pixel, float(perArea * uNext * v));
            if (vNext > 0) {
                add(column, row + 1, pixel, float(perArea * u * vNext));
                if (uNext > 0) add(column + 1, row + 1, pixel, float(perArea * uNext * vNext));
            }
            return;
        }
        for (int row = floor_int(bv0); row < bv1; ++row) {
            const double dv = std::min(bv1, row + 1.0) - std::max(bv0, double(row));
            for (int column = floor_int(bu0); column < bu1; ++column) {
                const double du = std::min(bu1, column + 1.0) - std::max(bu0, double(column));
                add(column, row, pixel, float(perArea * du * dv));
            }
        }
    }

    // Adds the pixel whose image has these corners, across a texel's edge,
    // as one box or in parts at most kLongestPart long.
    void add_pixel(const Corner &a, const Corner &b, const Corner &c, const Corner &d, const Weighted &pixel) {
        auto squared_length = [](const Corner &p, const Corner &q) {
            return (q.u - p.u) * (q.u - p.u) + (q.v - p.v) * (q.v - p.v);
        };
        const double across = std::max(squared_length(a, b), squared_length(c, d));
        const double down = std::max(squared_length(a, c), squared_length(b, d));
        if (!(across <= kWidestImage * kWidestImage && down <= kWidestImage * kWidestImage)) return;
        if (across <= kLongestPart * kLongestPart && down <= kLongestPart * kLongestPart) {
            add_box(a, b, c, d, pixel, 1);
            return;
        }
        const int n = std::max(1, ceil_int(std::sqrt(across) / kLongestPart));
        const int m = std::max(1, ceil_int(std::sqrt(down) / kLongestPart));
        // The parts' corners, between the pixel's own.
        auto at = [&](double s, double t) {
            Corner p;
            p.u = (1 - t) * ((1 - s) * a.u + s * b.u) + t * ((1 - s) * c.u + s * d.u);
            p.v = (1 - t) * ((1 - s) * a.v + s * b.v) + t * ((1 - s) * c.v + s * d.v);
            return p;
        };
        const double share = 1.0 / (n * m);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i) {
                const double s0 = double(i) / n, s1 = double(i + 1) / n, t0 = double(j) / m, t1 = double(j + 1) / m;
                add_box(at(s0, t0), at(s1, t0), at(s0, t1), at(s1, t1), pixel, share);
            }
    }

    // Adds the row of pixels whose corners are upper and lower: a run of
    // pixels wholly inside one texel in one addition.
    void add_row(const std::vector<Corner> &upper, const std::vector<Corner> &lower, const Weighted *row,
                 int width) {
        for (int x = 0; x < width;) {
            const Corner &first = upper[size_t(x)];
            if (!(same_texel(first, upper[size_t(x) + 1]) && same_texel(first, lower[size_t(x)]) &&
                  same_texel(first, lower[size_t(x) + 1]))) {
                if (row[x].w > 0) add_pixel(first, upper[size_t(x) + 1], lower[size_t(x)], lower[size_t(x) + 1], row[x]);
                ++x;
                continue;
            }
            Weighted run = row[x];
            for (++x; x < width && same_texel(first, upper[size_t(x) + 1]) && same_texel(first, lower[size_t(x) + 1]); ++x)
                run.r += row[x].r, run.g += row[x].g, run.b += row[x].b, run.w += row[x].w;
            add(first.column, first.row, run, 1);
        }
    }

    const Tile *tile(size_t index) const { return tiles_[index].get(); }

private:
    int size_, tilesAcross_;
    std::vector<std::unique_ptr<Tile>> tiles_;
};

struct TexelSums::Corners {
    explicit Corners(int count) : at(size_t(count)) {}
    std::vector<Corner> at;
};

double TexelSums::centre_pixels(const Projection &projection, int size, int level) {
    if (projection.kind != Kind::Equirect) return 0;
    // At the centre a texel spans 4 / size radians each way.
    return 4.0 / size / (2 * kPi / projection.width) / std::ldexp(1.0, level);
}

// The helpers' queue of bands ready to sum, in the level they are read
// from.
struct TexelSums::Helpers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> bands;
    const Level *level = nullptr;
    bool ended = false;
    std::vector<std::thread> threads;
};

int TexelSums::default_helpers() { return std::clamp(usable_cores() - 2, 1, kMostHelpers); }

TexelSums::TexelSums(const Projection &projection, int size, const ViewTurn &turn, int level, int width, int height,
                     int helpers)
    : projection_(projection), size_(size), width_(width), height_(height), block_(std::ldexp(1.0, level)),
      sines_(size_t(width) + 1), cosines_(size_t(width) + 1), bands_(size_t((height + kBandRows - 1) / kBandRows)),
      rowsLeft_(bands_.size()), helpersWanted_(helpers),
      turn_(turn) {
    // The map shows what lies at longitude yaw straight ahead: a pixel's
    // longitude counts from there.
    const double yaw = turn.yaw;
    for (int i = 0; i <= width; ++i) {
        const double longitude = (std::min(i * block_, double(projection.width)) / projection.width - 0.5) * 2 * kPi;
        sines_[size_t(i)] = std::sin(longitude - yaw), cosines_[size_t(i)] = std::cos(longitude - yaw);
    }
    for (size_t band = 0; band < bands_.size(); ++band)
        rowsLeft_[band] = std::min(kBandRows, height - int(band) * kBandRows);
}

TexelSums::~TexelSums() { end(); }

// Where the corners of row y of the pixels lie on the map: the disc point
// (x, y) whose reflection is the corner's direction d in eye space (turned
// back by the yaw, then by the pitch) is (d.x, d.y) / sqrt(2 (1 + d.z)).
// Two corners at a time where SSE2 is at hand, by the
// same operations in the same order, so to the same bits.
void TexelSums::corner_row(int y, Corners *corners) const {
    const double latitude = (0.5 - std::min(y * block_, double(projection_.height)) / projection_.height) * kPi;
    const double up = std::sin(latitude), flat = std::cos(latitude), side = size_;
    int i = 0;
#if defined(__SSE2__)
    const __m128d flats = _mm_set1_pd(flat), ups = _mm_set1_pd(up), sides = _mm_set1_pd(side);
    const __m128d one = _mm_set1_pd(1), two = _mm_set1_pd(2), half = _mm_set1_pd(0.5), least = _mm_set1_pd(1e-24);
    const __m128d far = _mm_set1_pd(1e9), low = _mm_set1_pd(-1e9);
    const bool pitched = turn_.pitched();
    const __m128d pitchCosines = _mm_set1_pd(turn_.pitchCosine), pitchSines = _mm_set1_pd(turn_.pitchSine);
    // floor_int for two.
    auto floors = [&](__m128d v) {
        v = _mm_min_pd(_mm_max_pd(v, low), far);
        const __m128i whole = _mm_cvttpd_epi32(v);
        const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(whole), v));
        // The comparison's 64-bit masks, as two 32-bit ones: -1 where above.
        return _mm_add_epi32(whole, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
    };
    for (; i + 1 <= width_; i += 2) {
        __m128d y = ups, z = _mm_mul_pd(_mm_sub_pd(_mm_setzero_pd(), flats), _mm_loadu_pd(&cosines_[size_t(i)]));
        if (pitched) {
            const __m128d level = y;
            y = _mm_add_pd(_mm_mul_pd(level, pitchCosines), _mm_mul_pd(z, pitchSines));
            z = _mm_sub_pd(_mm_mul_pd(z, pitchCosines), _mm_mul_pd(level, pitchSines));
        }
        const __m128d lift = _mm_mul_pd(two, _mm_add_pd(one, z));
        const __m128d scale = _mm_div_pd(one, _mm_sqrt_pd(lift));
        const __m128d onMap = _mm_cmpgt_pd(lift, least);
        __m128d u = _mm_mul_pd(_mm_mul_pd(flats, _mm_loadu_pd(&sines_[size_t(i)])), scale);
        u = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(u, one), sides), half);
        __m128d v = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(y, scale), one), sides), half);
        u = _mm_or_pd(_mm_and_pd(onMap, u), _mm_andnot_pd(onMap, far));
        v = _mm_or_pd(_mm_and_pd(onMap, v), _mm_andnot_pd(onMap, far));
        alignas(16) double us[2], vs[2];
        alignas(16) int columns[4], rows[4];
        _mm_store_pd(us, u), _mm_store_pd(vs, v);
        _mm_store_si128(reinterpret_cast<__m128i *>(columns), floors(u));
        _mm_store_si128(reinterpret_cast<__m128i *>(rows), floors(v));
        for (int k = 0; k < 2; ++k) corners->at[size_t(i + k)] = {us[k], vs[k], columns[k], rows[k]};
    }
#endif
    for (; i <= width_; ++i) {
        Corner &c = corners->at[size_t(i)];
        const Vec d = turn_.unpitched({flat * sines_[size_t(i)], up, -flat * cosines_[size_t(i)]});
        const double lift = 2 * (1 + d.z);
        if (lift > 1e-24) {
            const double scale = 1 / std::sqrt(lift);
            c.u = (d.x * scale + 1) * side / 2;
            c.v = (d.y * scale + 1) * side / 2;
        } else {
            // Straight ahead, every point of the rim: placed far from the
            // others, so that its pixels count as too wide.
            c.u = c.v = 1e9;
        }
        c.column = floor_int(c.u), c.row = floor_int(c.v);
    }
}

// A band being summed a row at a time: its next row, where it ends, and
// that row's upper corners.
struct TexelSums::Cursor {
    explicit Cursor(int corners) : upper(corners), lower(corners) {}
    int band = -1, row = 0, end = 0;
    Corners upper, lower;
};

void TexelSums::begin_band(int band, Cursor *cursor) {
    bands_[size_t(band)].reset(new BandSums(size_));
    cursor->band = band, cursor->row = band * kBandRows, cursor->end = std::min(height_, cursor->row + kBandRows);
    corner_row(cursor->row, &cursor->upper);
}

bool TexelSums::sum_next_row(Cursor *cursor, const Level &level) {
    corner_row(cursor->row + 1, &cursor->lower);
    if (const Weighted *row = level.row_if_any(cursor->row))
        bands_[size_t(cursor->band)]->add_row(cursor->upper.at, cursor->lower.at, row, width_);
    std::swap(cursor->upper.at, cursor->lower.at);
    if (++cursor->row < cursor->end) return true;
    cursor->band = -1;
    return false;
}

void TexelSums::rows_complete(const Level &level, int first, int end) {
    std::vector<int> complete;
    for (int y = std::max(0, first); y < std::min(end, height_); ++y)
        if (--rowsLeft_[size_t(y / kBandRows)] == 0) complete.push_back(y / kBandRows);
    if (!complete.empty()) hand_over(level, complete);
}

// Hands complete bands to the helpers, starting them the first time; where
// none can start, the bands are left to finish().
void TexelSums::hand_over(const Level &level, const std::vector<int> &bands) {
    if (!helpers_) {
        if (helpersWanted_ == 0) return;
        helpers_.reset(new Helpers);
        helpers_->level = &level;
        helpers_->threads = start_threads(helpersWanted_, [this] { help(); });
        helpersWanted_ = 0;
        if (helpers_->threads.empty()) {
            helpers_.reset();
            return;
        }
    }
    {
        std::lock_guard<std::mutex> hold(helpers_->lock);
        helpers_->bands.insert(helpers_->bands.end(), bands.begin(), bands.end());
    }
    helpers_->changed.notify_all();
}

// A helper's loop: the bands handed over, until end() and none is left. A
// band that fails (out of memory) is left unsummed, for finish().
void TexelSums::help() {
    std::unique_ptr<Cursor> cursor;
    std::unique_lock<std::mutex> hold(helpers_->lock);
    for (;;) {
        helpers_->changed.wait(hold, [&] { return !helpers_->bands.empty() || helpers_->ended; });
        if (helpers_->bands.empty()) return;
        const int band = helpers_->bands.back();
        helpers_->bands.pop_back();
        const Level &level = *helpers_->level;
        hold.unlock();
        try {
            if (!cursor) cursor.reset(new Cursor(width_ + 1));
            begin_band(band, cursor.get());
            while (sum_next_row(cursor.get(), level)) {}
        } catch (...) {
            bands_[size_t(band)].reset();
            if (cursor) cursor->band = -1;
        }
        hold.lock();
    }
}

void TexelSums::end() {
    if (!helpers_) return;
    {
        std::lock_guard<std::mutex> hold(helpers_->lock);
        helpers_->ended = true;
    }
    helpers_->changed.notify_all();
    for (std::thread &thread : helpers_->threads) thread.join();
    helpers_.reset();
}

void TexelSums::finish(const Level &level) {
    if (finished_) return;
    finished_ = true;
    end();
    std::vector<int> left;
    for (size_t band = 0; band < bands_.size(); ++band)
        if (!bands_[band]) left.push_back(int(band));
    in_parallel(int(left.size()), [&](int first, int last) {
        Cursor cursor(width_ + 1);
        for (int i = first; i < last; ++i) {
            begin_band(left[size_t(i)], &cursor);
            while (sum_next_row(&cursor, level)) {}
        }
    });
    // Tile by tile, the bands added in their order.
    sums_.assign(size_t(size_) * size_ * 4, 0);
    const int tilesAcross = (size_ + kTileSide - 1) / kTileSide;
    in_parallel(tilesAcross * tilesAcross, [&](int first, int last) {
        for (int index = first; index < last; ++index) {
            const int row0 = index / tilesAcross * kTileSide, column0 = index % tilesAcross * kTileSide;
            for (const auto &band : bands_) {
                const Tile *tile = band->tile(size_t(index));
                if (!tile) continue;
                for (int j = 0; j < kTileSide && row0 + j < size_; ++j)
                    for (int i = 0; i < kTileSide && column0 + i < size_; ++i) {
                        const Weighted &t = tile->texels[j * kTileSide + i];
                        double *to = &sums_[(size_t(row0 + j) * size_ + column0 + i) * 4];
                        to[0] += t.r, to[1] += t.g, to[2] += t.b, to[3] += t.w;
                    }
            }
        }
    });
    bands_.clear();
}

bool TexelSums::mean(int column, int row, Vec *colour) const {
    const double *sum = &sums_[(size_t(row) * size_ + column) * 4];
    if (!(sum[3] > 0)) return false;
    *colour = {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
    return true;
}

}  // namespace envmap
