// Pyramid::add_box against a brute-force sum: every pixel of the level read
// weighted by the share of it the box covers, over boxes inside the
// picture, of one column, across the seam of a wrapped (equirect) picture,
// wider than the whole circle, partly outside an unwrapped one, and read at
// a coarser level; a row never written counts as empty. The coarser
// levels, made when first read, read first from many threads at once, hold
// the sums of the pixels they cover. And a level's rows, taken by the
// block, come zeroed and apart, and cost only the blocks written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "block_supply.h"
#include "parallel.h"
#include "pyramid.h"

namespace {

constexpr int kWidth = 13, kHeight = 7;  // odd, so that the coarser level has a half-filled column and row
constexpr int kEmptyRow = 4;

// Distinct values for each pixel and channel; the weight varies too.
envmap::Weighted pixel(int x, int y) {
    return {float(1 + x + 17 * y), float(100 + 3 * x * y), float(7 + (x * 5 + y * 11) % 23), float(0.5 + 0.25 * ((x + y) % 3))};
}

envmap::Pyramid made(bool wraps) {
    envmap::Level level(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        if (y == kEmptyRow) continue;
        envmap::Weighted *row = level.row(y);
        for (int x = 0; x < kWidth; ++x) row[x] = pixel(x, y);
    }
    return envmap::Pyramid(std::move(level), 0, wraps);
}

// The level's pixel (x, y): the sum of the picture's pixels it covers.
void level_pixel(int level, int x, int y, double out[4]) {
    const int block = 1 << level;
    for (int v = y * block; v < std::min(kHeight, (y + 1) * block); ++v)
        for (int u = x * block; u < std::min(kWidth, (x + 1) * block); ++u) {
            if (v == kEmptyRow) continue;
            const envmap::Weighted p = pixel(u, v);
            out[0] += p.r, out[1] += p.g, out[2] += p.b, out[3] += p.w;
        }
}

double overlap(double a, double b, int i) { return std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i))); }

// Each column the box spans (taken round the circle when wrapped), each row.
void brute_force(int level, bool wraps, double x0, double y0, double x1, double y1, double out[4]) {
    const double scale = std::ldexp(1.0, -level);
    x0 *= scale, x1 *= scale, y0 *= scale, y1 *= scale;
    const int width = (kWidth + (1 << level) - 1) >> level, height = (kHeight + (1 << level) - 1) >> level;
    for (int y = 0; y < height; ++y) {
        const double rowShare = overlap(y0, y1, y);
        if (rowShare <= 0) continue;
        for (int c = int(std::floor(x0)); c < int(std::ceil(x1)); ++c) {
            const double share = overlap(x0, x1, c);
            int x = c;
            if (wraps) x = ((c % width) + width) % width;
            else if (c < 0 || c >= width) continue;
            double p[4] = {0, 0, 0, 0};
            level_pixel(level, x, y, p);
            for (int k = 0; k < 4; ++k) out[k] += rowShare * share * p[k];
        }
    }
}

TEST(PyramidBox, AgreesWithTheBruteForceSum) {
    const struct Case {
        const char *name;
        bool wraps;
        int level;
        double x0, y0, x1, y1;
    } cases[] = {
        {"inside", false, 0, 2.25, 1.5, 7.75, 5.125},
        {"inside, wrapped", true, 0, 2.25, 1.5, 7.75, 5.125},
        {"within one column", true, 0, 3.25, 0.5, 3.75, 2.5},
        {"two columns", false, 0, 3.25, 0.5, 4.5, 2.5},
        {"whole columns", true, 0, 3, 1, 9, 6},
        {"across the seam", true, 0, 10.5, 0.25, 15.25, 6.75},
        {"across the seam from the left", true, 0, -2.75, 2, 1.5, 3},
        {"a turn away", true, 0, 28.5, 1, 31.25, 3},
        {"ending at the seam", true, 0, 10.5, 1, 13, 3},
        {"partly outside", false, 0, -2.5, -1.25, 3.5, 2.75},
        {"partly outside on the right", false, 0, 10.5, 5, 16, 9},
        {"outside", false, 0, 14, 1, 16, 3},
        {"coarser", false, 1, 1.5, 0.75, 11.25, 6.5},
        {"coarser, across the seam", true, 1, 9.5, 0.75, 15.5, 6.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const envmap::Pyramid pyramid = made(c.wraps);
        double got[4] = {0, 0, 0, 0}, want[4] = {0, 0, 0, 0};
        pyramid.add_box(c.level, c.x0, c.y0, c.x1, c.y1, got);
        brute_force(c.level, c.wraps, c.x0, c.y0, c.x1, c.y1, want);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-5 * std::max(1.0, std::fabs(want[k]))) << "channel " << k;
    }
}

TEST(PyramidBox, ABoxWiderThanTheCircleReadsEachColumnOnce) {
    const envmap::Pyramid pyramid = made(true);
    for (const double x0 : {-3.6, 0.0, 5.3}) {
        SCOPED_TRACE(x0);
        double got[4] = {0, 0, 0, 0}, want[4] = {0, 0, 0, 0};
        pyramid.add_box(0, x0, 1.5, x0 + 2.5 * kWidth, 3.5, got);
        // Rows 1 and 3 half, row 2 whole; every column once.
        for (int y = 1; y <= 3; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const envmap::Weighted p = pixel(x, y);
                const double share = y == 2 ? 1 : 0.5;
                want[0] += share * p.r, want[1] += share * p.g, want[2] += share * p.b, want[3] += share * p.w;
            }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-5 * want[k]) << "channel " << k;
    }
}

TEST(PyramidLevel, CoarserLevelsReadFirstFromManyThreadsHoldTheSumsOfTheirPixels) {
    const envmap::Pyramid pyramid = made(false);
    const int top = pyramid.top_level();
    ASSERT_EQ(top, 4);  // 13 x 7, 7 x 4, 4 x 2, 2 x 1, 1 x 1
    // Each thread asks for the levels in its own order, the top first for
    // some, so that they meet while the levels are being made.
    std::vector<const envmap::Level *> seen(size_t(top + 1) * 8);
    envmap::in_parallel(
        8,
        [&](int first, int last) {
            for (int t = first; t < last; ++t)
                for (int i = 0; i <= top; ++i) {
                    const int level = t % 2 ? top - i : (i + t) % (top + 1);
                    seen[size_t(t) * (top + 1) + size_t(level)] = &pyramid.level(level);
                }
        },
        8);
    for (int level = 0; level <= top; ++level) {
        SCOPED_TRACE(level);
        const envmap::Level &at = pyramid.level(level);
        for (int t = 0; t < 8; ++t) EXPECT_EQ(seen[size_t(t) * (top + 1) + size_t(level)], &at);
        ASSERT_EQ(at.width(), (kWidth + (1 << level) - 1) >> level);
        ASSERT_EQ(at.height(), (kHeight + (1 << level) - 1) >> level);
        for (int y = 0; y < at.height(); ++y) {
            // Only level 0's empty row is empty: above it, its partner fills.
            ASSERT_EQ(at.row_if_any(y) == nullptr, level == 0 && y == kEmptyRow) << y;
            if (!at.row_if_any(y)) continue;
            for (int x = 0; x < at.width(); ++x) {
                double want[4] = {0, 0, 0, 0};
                level_pixel(level, x, y, want);
                const envmap::Weighted &got = at.row_if_any(y)[x];
                EXPECT_EQ(got.r, want[0]) << x << ", " << y;
                EXPECT_EQ(got.g, want[1]) << x << ", " << y;
                EXPECT_EQ(got.b, want[2]) << x << ", " << y;
                EXPECT_EQ(got.w, want[3]) << x << ", " << y;
            }
        }
    }
}

TEST(PyramidLevel, RowsComeZeroedApartAndCostOnlyTheBlocksWritten) {
    // Rows of 64 KiB: 16 to a block, the last block of 8 rows.
    constexpr int kWide = 4096, kRows = 40, kRowBytes = kWide * int(sizeof(envmap::Weighted));
    envmap::Level level(kWide, kRows);
    EXPECT_EQ(level.bytes(), 0u);
    const int written[] = {39, 0, 17, 16, 33};
    for (const int y : written) {
        envmap::Weighted *row = level.row(y);
        for (int x = 0; x < kWide; ++x) ASSERT_EQ(row[x].r + row[x].g + row[x].b + row[x].w, 0) << y << ", " << x;
        for (int x = 0; x < kWide; ++x) row[x] = {float(y), float(x), 1, 2};
    }
    EXPECT_EQ(level.row(17), level.row_if_any(17));  // taken once
    for (int y = 0; y < kRows; ++y) {
        const bool wasWritten = std::find(std::begin(written), std::end(written), y) != std::end(written);
        const envmap::Weighted *row = level.row_if_any(y);
        ASSERT_EQ(row != nullptr, wasWritten) << y;
        if (!wasWritten) continue;
        for (const int x : {0, 1, kWide - 1}) EXPECT_EQ(row[x].r, y) << y << ", " << x;
    }
    EXPECT_EQ(level.bytes(), size_t(16 + 16 + 8) * kRowBytes);

    // Only the first block, for a picture whose data ends in it.
    envmap::Level ended(kWide, kRows);
    ended.row(3);
    EXPECT_EQ(ended.bytes(), size_t(16) * kRowBytes);
}

TEST(PyramidLevel, ASupplyMakesZeroedBlocksAheadAndTheLevelTakesThemFirst) {
    constexpr size_t kBytes = size_t(1) << 20;
    {
        envmap::BlockSupply supply(kBytes, 2, 3);
        for (int i = 0; i < 3; ++i) {
            const envmap::ZeroedBlock block = supply.take();
            ASSERT_NE(block.data(), nullptr) << i;
            ASSERT_EQ(block.bytes(), kBytes);
            const auto *bytes = static_cast<const unsigned char *>(block.data());
            EXPECT_TRUE(std::all_of(bytes, bytes + kBytes, [](unsigned char b) { return b == 0; })) << i;
        }
        EXPECT_EQ(supply.take().data(), nullptr);  // all three taken
    }
    // Blocks made and never taken are freed with the supply.
    { envmap::BlockSupply unused(kBytes, 4, 100); }

    // Rows of 64 KiB: 16 to a block, the last block of 8 rows. The first
    // block comes from the supply, the others the level makes; the short
    // last one it always makes.
    constexpr int kWide = 4096, kRows = 40;
    envmap::Level level(kWide, kRows);
    envmap::BlockSupply supply(level.block_bytes(), 1, 2);
    level.take_blocks_from([&] { return supply.take(); });
    for (const int y : {3, 39}) {
        const envmap::Weighted *row = level.row(y);
        for (int x = 0; x < kWide; ++x) ASSERT_EQ(row[x].r + row[x].g + row[x].b + row[x].w, 0) << y << ", " << x;
    }
    level.take_blocks_from(nullptr);
    level.row(20);
    EXPECT_NE(supply.take().data(), nullptr);  // the second, never taken by the level
    EXPECT_EQ(supply.take().data(), nullptr);
    EXPECT_EQ(level.bytes(), 2 * level.block_bytes() + level.block_bytes() / 2);
}

}  // namespace
