#include "reducing_sink.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "parallel.h"
#include "srgb.h"
#include "texel_sums.h"

namespace envmap {

namespace {

// The finest level kept is at most this large; a bigger map reads a
// coarser one.
constexpr double kMostLevelBytes = double(1 << 30);

// Pictures of more pixels than this are reduced on a thread of their own,
// which keeps at most kQueuedRows rows waiting.
constexpr uint64_t kThreadedPixels = uint64_t(1) << 22;
constexpr size_t kQueuedRows = 16;
// Parts of rows go to that thread gathered, this many pixels or more at a
// time (tiles one pixel wide bring parts of one pixel).
constexpr size_t kGatheredPartPixels = 4096;
// A level of this many bytes or more has its blocks made ahead, this many
// at most.
constexpr double kSuppliedBytes = double(64 << 20);
constexpr int kBlocksAhead = 4;

// The cells outside a cross count as flat when no channel varies by more
// than this many sRGB steps over them (compression ripples included).
constexpr int kFlatSteps = 8;

// A linear value as the sums can take it: negative and NaN as 0, no
// infinity.
inline float usable(float v) { return v >= 0 ? std::min(v, 1e20f) : 0.0f; }

// Whether every pixel of a part lies in the picture.
bool within(int y, int x, int step, int count, int width, int height) {
    return y >= 0 && y < height && x >= 0 && step > 0 && count > 0 &&
           int64_t(x) + int64_t(step) * (count - 1) < width;
}

}  // namespace

std::string ReducingSink::begin(const PictureInfo &info) {
    info_ = info;
    if (info_.orientation < 1 || info_.orientation > 8) info_.orientation = 1;
    const uint64_t width = uint64_t(std::max(0, info.width)), height = uint64_t(std::max(0, info.height));
    if (width == 0 || height == 0) return "the picture has no pixels";
    const std::string refusal = claim_refusal(width, height);
    if (!refusal.empty()) return refusal;
    const int uprightWidth = info_.upright_width(), uprightHeight = info_.upright_height();
    std::string error;
    if (!choose_projection(requested_, uprightWidth, uprightHeight, &projection_, &error)) return error;
    checkCross_ = requested_ == Kind::Auto && projection_.kind == Kind::Cross;
    margin_ = projection_.face / 16;

    const Projection &p = projection_;
    // However large the map, the reduction stays within kMostLevelBytes.
    auto bytes = [&](int level) {
        return double((uprightWidth >> level) + 1) * double((uprightHeight >> level) + 1) * sizeof(Weighted);
    };
    auto within_bytes = [&](int level) {
        while (bytes(level) > kMostLevelBytes) ++level;
        return level;
    };
    auto made_level = [&](int level) {
        return new Level(int((uprightWidth + (1 << level) - 1) >> level),
                         int((uprightHeight + (1 << level) - 1) >> level));
    };
    // By the reduced row's centre, so that the rows of one reduced texel
    // count alike and alternating rows still average evenly.
    auto row_weights = [&](int level) {
        std::vector<float> weights(static_cast<size_t>(uprightHeight));
        const int block = 1 << level;
        for (int v = 0; v < uprightHeight; ++v) {
            const double centre = std::min((v / block + 0.5) * block, (uprightHeight + v / block * block) / 2.0);
            weights[size_t(v)] = float(std::cos((0.5 - centre / uprightHeight) * kPi));
        }
        return weights;
    };
    keptIndex_ = levelIndex_ = within_bytes(texel_read_level(p, mapSize_));
    // A panorama's texels are summed from its pixels, which must be small
    // beside a texel for the sums to be sharp.
    if (p.kind == Kind::Equirect) levelIndex_ = within_bytes(std::min(levelIndex_, TexelSums::finest_level(p, mapSize_)));
    level_.reset(made_level(levelIndex_));
    if (p.kind == Kind::Equirect) rowWeights_ = row_weights(levelIndex_);
    if (plan_)
        for (EarlyWork *work : plan_(*this))
            if (work) early_.push_back(work);
    if (!early_.empty()) {
        rowsIn_.assign(size_t(level_->height()), 0);
        partPixelsIn_.assign(size_t(info_.height), 0);
    }
    if (keptIndex_ == levelIndex_ + 1 && !early_.empty()) {
        // The early work reads the finer level as its rows complete, and
        // its blocks are freed once read; the level kept is reduced from
        // it a pair of rows at a time, as a pyramid reduces its levels.
        kept_.reset(made_level(keptIndex_));
        keptMade_.assign(size_t(kept_->height()), 0);
        level_->share_among(int(early_.size()));
    } else {
        keptIndex_ = levelIndex_;
    }
    if (width * height >= kThreadedPixels) {
        // With a core to spare beside the decoder's and the reducer's, a
        // large level's blocks are made ahead there.
        const int blocks = level_->height() / level_->block_rows();
        if (usable_cores() > 2 && double(blocks) * double(level_->block_bytes()) >= kSuppliedBytes) {
            try {
                supply_.reset(new BlockSupply(level_->block_bytes(), kBlocksAhead, blocks));
                level_->take_blocks_from([supply = supply_.get()] { return supply->take(); });
            } catch (const std::system_error &) {
                // The reducer makes them.
            }
        }
        try {
            reducer_ = std::thread([this] { reduce_queued(); });
        } catch (const std::system_error &) {
            // Reduced on the decoder's thread instead.
        }
    }
    return "";
}

ReducingSink::Row ReducingSink::spare_row() {
    Row row;
    std::lock_guard<std::mutex> hold(lock_);
    if (!spare_.empty()) row = std::move(spare_.front()), spare_.pop_front();
    return row;
}

bool ReducingSink::push(Row &&row) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return queued_.size() < kQueuedRows || failure_; });
    if (failure_) return false;  // finish reports it
    queued_.push_back(std::move(row));
    changed_.notify_all();
    return true;
}

void ReducingSink::queue(int y, const uint8_t *srgb, const float *linear) {
    queue_pending();
    Row row = spare_row();
    row.y = y;
    row.parts.clear();
    const size_t samples = size_t(info_.width) * 4;
    if (srgb) row.srgb.assign(srgb, srgb + samples), row.linear.clear();
    else row.linear.assign(linear, linear + samples), row.srgb.clear();
    push(std::move(row));
}

void ReducingSink::queue_part(const Part &part, const uint8_t *srgb, const float *linear) {
    if (pending_.parts.empty()) {
        pending_ = spare_row();
        pending_.parts.clear(), pending_.srgb.clear(), pending_.linear.clear();
    }
    const size_t samples = size_t(part.count) * 4;
    Part kept = part;
    kept.at = srgb ? pending_.srgb.size() : pending_.linear.size();
    if (srgb) pending_.srgb.insert(pending_.srgb.end(), srgb, srgb + samples);
    else pending_.linear.insert(pending_.linear.end(), linear, linear + samples);
    pending_.parts.push_back(kept);
    if (kept.at + samples >= 4 * kGatheredPartPixels) queue_pending();
}

void ReducingSink::queue_pending() {
    if (pending_.parts.empty()) return;
    push(std::move(pending_));
    pending_ = Row();
}

void ReducingSink::reduce_queued() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return !queued_.empty() || ended_; });
        if (queued_.empty()) return;
        Row row = std::move(queued_.front());
        queued_.pop_front();
        hold.unlock();
        try {
            if (!row.parts.empty()) reduce_parts(row);
            else if (!row.srgb.empty()) reduce_srgb_row(row.y, row.srgb.data());
            else reduce_linear_row(row.y, row.linear.data());
        } catch (...) {
            hold.lock();
            failure_ = std::current_exception();
            queued_.clear();
            changed_.notify_all();
            return;
        }
        hold.lock();
        spare_.push_back(std::move(row));
        changed_.notify_all();
    }
}

void ReducingSink::count_row(int y) {
    if (early_.empty() || y < 0 || y >= info_.height) return;
    const RowPlace at = place_of_row(y);
    if (at.dv != 0) return;
    const int row = at.v0 >> levelIndex_, block = 1 << levelIndex_;
    if (++rowsIn_[size_t(row)] != std::min(block, info_.upright_height() - row * block)) return;
    // The pair's other row complete too (a pair read before its rows are
    // freed: the early work's bands are of whole pairs).
    if (kept_) {
        const int pair = row / 2, other = row ^ 1;
        if (other >= level_->height() || rowsIn_[size_t(other)] == std::min(block, info_.upright_height() - other * block))
            reduce_kept_row(pair);
    }
    for (EarlyWork *work : early_) work->rows_complete(*level_, row, row + 1);
}

void ReducingSink::drain() {
    if (reducer_.joinable()) {
        queue_pending();
        {
            std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
        }
        changed_.notify_all();
        reducer_.join();
        spare_.clear();
    }
    if (supply_) {
        level_->take_blocks_from(nullptr);
        supply_.reset();
    }
    for (EarlyWork *work : early_) work->end();
}

void ReducingSink::srgb_part(int y, int x, int step, int count, const uint8_t *rgba) {
    const Part part{y, x, step, count, 0};
    if (!within(y, x, step, count, info_.width, info_.height)) return;
    if (reducer_.joinable()) queue_part(part, rgba, nullptr);
    else reduce_srgb_part(part, rgba);
}

void ReducingSink::linear_part(int y, int x, int step, int count, const float *rgba) {
    const Part part{y, x, step, count, 0};
    if (!within(y, x, step, count, info_.width, info_.height)) return;
    if (reducer_.joinable()) queue_part(part, nullptr, rgba);
    else reduce_linear_part(part, rgba);
}

void ReducingSink::srgb_row(int y, const uint8_t *rgba) {
    if (reducer_.joinable()) queue(y, rgba, nullptr);
    else reduce_srgb_row(y, rgba);
}

void ReducingSink::linear_row(int y, const float *rgba) {
    if (reducer_.joinable()) queue(y, nullptr, rgba);
    else reduce_linear_row(y, rgba);
}

ReducingSink::RowPlace ReducingSink::place_of_row(int y) const {
    const int w = info_.width, h = info_.height;
    switch (info_.orientation) {
    case 2: return {w - 1, y, -1, 0};
    case 3: return {w - 1, h - 1 - y, -1, 0};
    case 4: return {0, h - 1 - y, 1, 0};
    case 5: return {y, 0, 0, 1};
    case 6: return {h - 1 - y, 0, 0, 1};
    case 7: return {h - 1 - y, w - 1, 0, -1};
    case 8: return {y, w - 1, 0, -1};
    default: return {0, y, 1, 0};
    }
}

// Relative solid angles, 1 where a pixel spans the most.
double ReducingSink::solid_angle(int u, int v) const {
    const Projection &p = projection_;
    switch (p.kind) {
    case Kind::Cross: {
        const double a = 2 * (u % p.face + 0.5) / p.face - 1, b = 2 * (v % p.face + 0.5) / p.face - 1;
        const double s = 1 + a * a + b * b;
        return 1 / (s * std::sqrt(s));
    }
    case Kind::Angular: {
        const double r = std::hypot(u + 0.5 - p.centreX, v + 0.5 - p.centreY) / p.radius;
        const double angle = kPi * std::min(r, 1.0);
        return angle > 1e-9 ? std::sin(angle) / angle : 1;
    }
    case Kind::MirrorBall: return 1;
    default: return rowWeights_[size_t(v)];
    }
}

void ReducingSink::add_pixel(int u, int v, const float rgb[3]) {
    const float weight = float(solid_angle(u, v));
    Weighted &sum = level_->row(v >> levelIndex_)[u >> levelIndex_];
    sum.r += weight * rgb[0], sum.g += weight * rgb[1], sum.b += weight * rgb[2], sum.w += weight;
}

void ReducingSink::reduce_kept_row(int row) {
    const Weighted *upper = level_->row_if_any(2 * row);
    const Weighted *lower = 2 * row + 1 < level_->height() ? level_->row_if_any(2 * row + 1) : nullptr;
    if (upper || lower) reduce_rows(upper, lower, level_->width(), kept_->row(row));
    keptMade_[size_t(row)] = 1;
}

Level ReducingSink::take_level() {
    drain();
    if (!kept_) return std::move(*level_);
    // Rows turned into columns complete no reduced row before the last.
    for (int row = 0; row < kept_->height(); ++row)
        if (!keptMade_[size_t(row)]) reduce_kept_row(row);
    for (EarlyWork *work : early_) work->finish(*level_);
    level_.reset();
    return std::move(*kept_);
}

void ReducingSink::check_flat(int u, int v, const uint8_t code[3]) {
    const int face = projection_.face;
    const int inU = u % face, inV = v % face;
    if (inU < margin_ || inU >= face - margin_ || inV < margin_ || inV >= face - margin_) return;
    Cell &cell = cells_[size_t(u / face + 4 * (v / face))];
    for (int c = 0; c < 3; ++c) {
        cell.low[c] = std::min<int>(cell.low[c], code[c]);
        cell.high[c] = std::max<int>(cell.high[c], code[c]);
    }
}

template <class Colour, class Code>
void ReducingSink::add_row(int y, const Colour &colour, const Code &code, const uint8_t *alpha8,
                           const float *alphaLinear) {
    if (y < 0 || y >= info_.height) return;
    const RowPlace at = place_of_row(y);
    const int shift = levelIndex_;
    auto add = [&](int x, int u, int v) {
        float rgb[3];
        colour(x, rgb);
        add_pixel(u, v, rgb);
    };
    auto opaque = [&](int x) {
        return alpha8 ? alpha8[4 * x + 3] != 0 : !(alphaLinear[4 * x + 3] <= 0);
    };
    if (at.dv == 0) {
        // The row stays a row: its held pixels are one run.
        int first, last;
        held_columns(projection_, at.v0, &first, &last);
        if (checkCross_)
            for (int x = 0; x < info_.width; ++x) {
                const int u = at.u0 + at.du * x;
                if ((u < first || u >= last) && opaque(x)) {
                    uint8_t codes[3];
                    code(x, codes);
                    check_flat(u, at.v0, codes);
                }
            }
        if (first >= last) return;
        // Stored columns of the held run, in either direction.
        int xFirst = at.du > 0 ? first - at.u0 : at.u0 - (last - 1);
        int xLast = at.du > 0 ? last - at.u0 : at.u0 - first + 1;
        xFirst = std::max(0, xFirst), xLast = std::min(info_.width, xLast);
        Weighted *sums = level_->row(at.v0 >> shift);
        if (projection_.kind == Kind::Equirect || projection_.kind == Kind::MirrorBall) {
            // One weight for the row: each reduced texel's pixels are
            // summed first, then weighed once.
            const float weight = float(solid_angle(0, at.v0));
            // Adds stored pixels [x, end), all in one reduced texel.
            auto add_cell = [&](int x, int end) {
                float r = 0, g = 0, b = 0;
                for (int i = x; i < end; ++i) {
                    float rgb[3];
                    colour(i, rgb);
                    r += rgb[0], g += rgb[1], b += rgb[2];
                }
                Weighted &sum = sums[(at.u0 + at.du * x) >> shift];
                sum.r += weight * r, sum.g += weight * g, sum.b += weight * b, sum.w += weight * float(end - x);
            };
            int x = xFirst;
            // The usual case, an upright row from left to right two pixels
            // to a texel: each whole texel's pair in one step whose length
            // the compiler knows.
            if (at.du == 1 && shift == 1) {
                if (x % 2 != 0) add_cell(x, x + 1), ++x;
                for (; x + 2 <= xLast; x += 2) add_cell(x, x + 2);
            }
            while (x < xLast) {
                const int cell = (at.u0 + at.du * x) >> shift;
                // The stored columns up to where the upright ones leave the cell.
                const int edge = at.du > 0 ? ((cell + 1) << shift) - at.u0 : at.u0 - (cell << shift) + 1;
                const int end = std::min(xLast, edge);
                add_cell(x, end);
                x = end;
            }
        } else {
            for (int x = xFirst; x < xLast; ++x) add(x, at.u0 + at.du * x, at.v0);
        }
        return;
    }
    // The row is an upright column.
    for (int x = 0; x < info_.width; ++x) {
        const int v = at.v0 + at.dv * x;
        if (holds_picture(projection_, at.u0, v)) {
            add(x, at.u0, v);
        } else if (checkCross_ && opaque(x)) {
            uint8_t codes[3];
            code(x, codes);
            check_flat(at.u0, v, codes);
        }
    }
}

void ReducingSink::reduce_srgb_row(int y, const uint8_t *rgba) {
    const float *table = srgb_to_linear_table();
    add_row(
        y,
        [&](int x, float rgb[3]) {
            rgb[0] = table[rgba[4 * x]], rgb[1] = table[rgba[4 * x + 1]], rgb[2] = table[rgba[4 * x + 2]];
        },
        [&](int x, uint8_t codes[3]) { std::copy(rgba + 4 * x, rgba + 4 * x + 3, codes); }, rgba, nullptr);
    count_row(y);
}

void ReducingSink::reduce_linear_row(int y, const float *rgba) {
    const float scale = float(info_.linearScale > 0 ? info_.linearScale : 1);
    add_row(
        y,
        [&](int x, float rgb[3]) {
            for (int c = 0; c < 3; ++c) rgb[c] = usable(scale * rgba[4 * x + c]);
        },
        [&](int x, uint8_t codes[3]) {
            for (int c = 0; c < 3; ++c) codes[c] = linear_to_srgb(usable(scale * rgba[4 * x + c]));
        },
        nullptr, rgba);
    count_row(y);
}

template <class Colour, class Code>
void ReducingSink::add_part(const Part &part, const Colour &colour, const Code &code, const uint8_t *alpha8,
                            const float *alphaLinear) {
    const RowPlace at = place_of_row(part.y);
    // A row that stays a row holds the same columns all along.
    int first = 0, last = 0;
    if (at.dv == 0) held_columns(projection_, at.v0, &first, &last);
    for (int i = 0; i < part.count; ++i) {
        const int x = part.x + i * part.step;
        const int u = at.u0 + at.du * x, v = at.v0 + at.dv * x;
        if (at.dv == 0 ? u >= first && u < last : holds_picture(projection_, u, v)) {
            float rgb[3];
            colour(i, rgb);
            add_pixel(u, v, rgb);
        } else if (checkCross_ && (alpha8 ? alpha8[4 * i + 3] != 0 : !(alphaLinear[4 * i + 3] <= 0))) {
            uint8_t codes[3];
            code(i, codes);
            check_flat(u, v, codes);
        }
    }
}

void ReducingSink::count_part(int y, int count) {
    if (early_.empty()) return;
    int &in = partPixelsIn_[size_t(y)];
    in += count;
    if (in == info_.width) count_row(y);
}

void ReducingSink::reduce_srgb_part(const Part &part, const uint8_t *rgba) {
    const float *table = srgb_to_linear_table();
    add_part(
        part,
        [&](int i, float rgb[3]) {
            rgb[0] = table[rgba[4 * i]], rgb[1] = table[rgba[4 * i + 1]], rgb[2] = table[rgba[4 * i + 2]];
        },
        [&](int i, uint8_t codes[3]) { std::copy(rgba + 4 * i, rgba + 4 * i + 3, codes); }, rgba, nullptr);
    count_part(part.y, part.count);
}

void ReducingSink::reduce_linear_part(const Part &part, const float *rgba) {
    const float scale = float(info_.linearScale > 0 ? info_.linearScale : 1);
    add_part(
        part,
        [&](int i, float rgb[3]) {
            for (int c = 0; c < 3; ++c) rgb[c] = usable(scale * rgba[4 * i + c]);
        },
        [&](int i, uint8_t codes[3]) {
            for (int c = 0; c < 3; ++c) codes[c] = linear_to_srgb(usable(scale * rgba[4 * i + c]));
        },
        nullptr, rgba);
    count_part(part.y, part.count);
}

void ReducingSink::reduce_parts(const Row &row) {
    for (const Part &part : row.parts) {
        if (!row.srgb.empty()) reduce_srgb_part(part, row.srgb.data() + part.at);
        else reduce_linear_part(part, row.linear.data() + part.at);
    }
}

std::string ReducingSink::finish() {
    drain();
    if (failure_) std::rethrow_exception(failure_);
    if (!checkCross_) return "";
    for (const Cell &cell : cells_)
        for (int c = 0; c < 3; ++c)
            if (cell.high[c] - cell.low[c] > kFlatSteps) {
                const bool wide = projection_.width > projection_.height;
                return std::string("the picture is ") + (wide ? "4:3" : "3:4") + " (" +
                       std::to_string(projection_.width) + " x " + std::to_string(projection_.height) +
                       ") but not a cube cross: the cells outside the cross are not each of one flat "
                       "colour; give its projection with --projection (angular, cross, equirect or "
                       "mirror-ball)";
            }
    return "";
}

}  // namespace envmap
