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

#include "grid_cover.h"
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
// straight ahead, the one direction the map spreads over its whole rim: it
// is left out. Its image lies within a small part of a texel of the rim,
// in texels across it, which are read texel by texel (resampler.h).
constexpr double kWidestImage = 64;
// A pixel whose image is longer than this, near the rim, curves along it:
// it is cut into parts about this long (at most kMostParts each way), each
// placed on the map itself.
constexpr double kLongestPart = 1.5;
constexpr int kMostParts = 64;
// A panorama is summed at the coarsest level at which a texel at the map's
// centre still spans this many pixels: a pixel shared out whole mixes its
// parts on either side of a texel's edge.
constexpr double kSharpPixels = 10;
// Threads that sum bands while the picture is decoded, at most.
constexpr int kMostHelpers = 8;
// Bands waiting for a helper, per helper, at most: the reduction waits
// beyond that, so that rows read once are not kept far ahead of the sums.
constexpr size_t kWaitingBandsPerHelper = 1;

// A pixel corner's place on the map, in texels from the map's corner
// (column, row), and the texel it lies in.
struct Corner {
    double u, v;
    int column, row;
};

// The place on a size x size map of the eye-space direction d, the disc
// point (x, y) whose reflection it is: (d.x, d.y) / sqrt(2 (1 + d.z)).
inline Corner place_on_map(const Vec &d, int size) {
    const double lift = 2 * (1 + d.z);
    Corner c;
    if (lift > 1e-24) {
        const double scale = 1 / std::sqrt(lift);
        c.u = (d.x * scale + 1) * size / 2;
        c.v = (d.y * scale + 1) * size / 2;
    } else {
        // Straight ahead, every point of the rim: placed far from the
        // others, so that its pixels count as too wide.
        c.u = c.v = 1e9;
    }
    c.column = floor_int(c.u), c.row = floor_int(c.v);
    return c;
}

// Places points of the level's pixels on the map: (x, y) in pixels of
// the level, from its corner.
struct CornerPlacer {
    int size;
    double block, width, height;
    const ViewTurn &turn;
    Corner at(double x, double y) const {
        const double longitude = (std::min(x * block, width) / width - 0.5) * 2 * kPi - turn.yaw;
        const double latitude = (0.5 - std::min(y * block, height) / height) * kPi;
        const double flat = std::cos(latitude);
        const Vec d = {flat * std::sin(longitude), std::sin(latitude), -flat * std::cos(longitude)};
        return place_on_map(turn.unpitched(d), size);
    }
    // The area of pixel (x, y)'s image, in texels: the disc of size / 2
    // texels across shows the whole sphere, each part by its solid angle.
    double area(int x, int y) const {
        const double longitudes = (std::min((x + 1) * block, width) - std::min(x * block, width)) / width * 2 * kPi;
        const double top = (0.5 - std::min(y * block, height) / height) * kPi;
        const double bottom = (0.5 - std::min((y + 1) * block, height) / height) * kPi;
        return longitudes * (std::sin(top) - std::sin(bottom)) * size * size / 16;
    }
};

// Whether the quadrilateral with these corners (top left, top right,
// bottom left, bottom right) is at most reach texels long each way; its
// greatest squared lengths across and down.
inline bool within_reach(const Corner &a, const Corner &b, const Corner &c, const Corner &d, double reach,
                         double *across, double *down) {
    auto squared_length = [](const Corner &p, const Corner &q) {
        return (q.u - p.u) * (q.u - p.u) + (q.v - p.v) * (q.v - p.v);
    };
    *across = std::max(squared_length(a, b), squared_length(c, d));
    *down = std::max(squared_length(a, c), squared_length(b, d));
    return *across <= reach * reach && *down <= reach * reach;
}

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

    // Adds pixel (x, y), whose image has these corners (top left, top
    // right, bottom left, bottom right), across a texel's edge, to the
    // texels its image covers by the area of it each holds: the image taken
    // as the quadrilateral of its corners, cut along the grid; a long one,
    // whose sides curve, in parts each placed on its own.
    void add_pixel(const Corner &a, const Corner &b, const Corner &c, const Corner &d, const Weighted &pixel,
                   int x, int y, const CornerPlacer &placer) {
        double across, down;
        if (!within_reach(a, b, c, d, kWidestImage, &across, &down)) return;
        auto quadrilateral = [](const Corner &p, const Corner &q, const Corner &r, const Corner &s) {
            GridPolygon image;
            image.count = 4;
            image.u[0] = p.u, image.v[0] = p.v, image.u[1] = q.u, image.v[1] = q.v;
            image.u[2] = s.u, image.v[2] = s.v, image.u[3] = r.u, image.v[3] = r.v;
            return image;
        };
        auto to_texels = [&](double perArea) {
            return [this, &pixel, perArea](int column, int row, double held) {
                if (held > 0) add(column, row, pixel, float(perArea * held));
            };
        };
        // Most images are short enough to share out whole; their texels
        // are those of their corners.
        if (across <= kLongestPart * kLongestPart && down <= kLongestPart * kLongestPart) {
            const GridPolygon image = quadrilateral(a, b, c, d);
            const double area = area_of(image);
            if (area > 1e-18) {
                cover_grid(image, area, std::min(std::min(a.column, b.column), std::min(c.column, d.column)),
                           std::max(std::max(a.column, b.column), std::max(c.column, d.column)),
                           std::min(std::min(a.row, b.row), std::min(c.row, d.row)),
                           std::max(std::max(a.row, b.row), std::max(c.row, d.row)), to_texels(1 / area));
            } else {
                add(floor_int((a.u + d.u) / 2), floor_int((a.v + d.v) / 2), pixel, 1);
            }
            return;
        }
        const int n = std::clamp(ceil_int(std::sqrt(across) / kLongestPart), 1, kMostParts);
        const int m = std::clamp(ceil_int(std::sqrt(down) / kLongestPart), 1, kMostParts);
        // The parts, a row at a time, each by its share of the image's
        // own area (the pixel's solid angle: the map keeps areas).
        const double perArea = 1 / placer.area(x, y);
        Corner rows[2][kMostParts + 1];
        Corner *above = rows[0], *below = rows[1];
        for (int i = 0; i <= n; ++i) above[i] = placer.at(x + double(i) / n, y);
        for (int j = 1; j <= m; ++j) {
            for (int i = 0; i <= n; ++i) below[i] = placer.at(x + double(i) / n, y + double(j) / m);
            for (int i = 0; i < n; ++i) {
                if (!within_reach(above[i], above[i + 1], below[i], below[i + 1], 2 * kLongestPart, &across, &down))
                    continue;
                const GridPolygon part = quadrilateral(above[i], above[i + 1], below[i], below[i + 1]);
                cover_grid(part, area_of(part), to_texels(perArea));
            }
            std::swap(above, below);
        }
    }

    // Adds the row of pixels whose corners are upper and lower: a run of
    // pixels wholly inside one texel in one addition.
    void add_row(const std::vector<Corner> &upper, const std::vector<Corner> &lower, const Weighted *row,
                 int width, int y, const CornerPlacer &placer) {
        for (int x = 0; x < width;) {
            const Corner &first = upper[size_t(x)];
            if (!(same_texel(first, upper[size_t(x) + 1]) && same_texel(first, lower[size_t(x)]) &&
                  same_texel(first, lower[size_t(x) + 1]))) {
                if (row[x].w > 0)
                    add_pixel(first, upper[size_t(x) + 1], lower[size_t(x)], lower[size_t(x) + 1], row[x], x, y,
                              placer);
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

    // Adds the band's tiles, taking those this holds none of.
    void add_band(BandSums &&band) {
        for (size_t i = 0; i < tiles_.size(); ++i) {
            std::unique_ptr<Tile> &from = band.tiles_[i], &to = tiles_[i];
            if (!from) continue;
            if (!to) {
                to = std::move(from);
                continue;
            }
            for (int t = 0; t < kTileSide * kTileSide; ++t) {
                Weighted &a = to->texels[t];
                const Weighted &b = from->texels[t];
                a.r += b.r, a.g += b.g, a.b += b.b, a.w += b.w;
            }
        }
    }

    // The sums of the texel, or null where nothing reached its tile.
    const Weighted *texel(int column, int row) const {
        const Tile *t = tiles_[size_t(row / kTileSide) * tilesAcross_ + column / kTileSide].get();
        return t ? &t->texels[(row % kTileSide) * kTileSide + column % kTileSide] : nullptr;
    }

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

int TexelSums::finest_level(const Projection &projection, int size) {
    int level = 0;
    while (level < 30 && centre_pixels(projection, size, level + 1) >= kSharpPixels) ++level;
    return level;
}

// The helpers' queue of bands ready to sum, in the level they are read
// from.
struct TexelSums::Helpers {
    std::mutex lock;
    std::condition_variable changed;
    std::condition_variable room;  // a band taken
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
      rowsLeft_(bands_.size()), summed_(bands_.size(), 0), helpersWanted_(helpers),
      turn_(turn), total_(new BandSums(size)) {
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
    for (; i <= width_; ++i)
        corners->at[size_t(i)] =
            place_on_map(turn_.unpitched({flat * sines_[size_t(i)], up, -flat * cosines_[size_t(i)]}), size_);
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
        bands_[size_t(cursor->band)]->add_row(cursor->upper.at, cursor->lower.at, row, width_, cursor->row,
                                              {size_, block_, double(projection_.width),
                                               double(projection_.height), turn_});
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
        std::unique_lock<std::mutex> hold(helpers_->lock);
        const size_t most = kWaitingBandsPerHelper * helpers_->threads.size();
        helpers_->room.wait(hold, [&] { return helpers_->bands.size() < most; });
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
        // The oldest first, so that the bands are added up and freed soon.
        const int band = helpers_->bands.front();
        helpers_->bands.erase(helpers_->bands.begin());
        helpers_->room.notify_all();
        const Level &level = *helpers_->level;
        hold.unlock();
        try {
            if (!cursor) cursor.reset(new Cursor(width_ + 1));
            begin_band(band, cursor.get());
            while (sum_next_row(cursor.get(), level)) {}
            band_summed(band, level);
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

// Tells the level the band's rows are read, and adds the bands summed
// since the last one added, in their order, to the total.
void TexelSums::band_summed(int band, const Level &level) {
    level.done_with(band * kBandRows, (band + 1) * kBandRows);
    std::lock_guard<std::mutex> hold(totalLock_);
    summed_[size_t(band)] = 1;
    for (; added_ < bands_.size() && summed_[added_]; ++added_) {
        total_->add_band(std::move(*bands_[added_]));
        bands_[added_].reset();
    }
}

void TexelSums::finish(const Level &level) {
    if (finished_) return;
    finished_ = true;
    end();
    std::vector<int> left;
    for (size_t band = 0; band < bands_.size(); ++band)
        if (!summed_[band]) left.push_back(int(band));
    in_parallel(int(left.size()), [&](int first, int last) {
        Cursor cursor(width_ + 1);
        for (int i = first; i < last; ++i) {
            begin_band(left[size_t(i)], &cursor);
            while (sum_next_row(&cursor, level)) {}
            band_summed(left[size_t(i)], level);
        }
    });
    bands_.clear();
}

bool TexelSums::mean(int column, int row, Vec *colour) const {
    const Weighted *sum = total_->texel(column, row);
    if (!sum || !(sum->w > 0)) return false;
    const double w = sum->w;
    *colour = {sum->r / w, sum->g / w, sum->b / w};
    return true;
}

}  // namespace envmap
