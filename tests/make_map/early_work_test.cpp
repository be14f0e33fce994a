// Work begun on the reduction while the picture is still decoded: the sink
// tells each reduced row once all of its rows have come, and texel sums
// begun on rows as they complete come out as those made at the end, to the
// last bit, in a conversion as well; a level read as its rows complete is
// freed as its readers finish with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "pyramid.h"
#include "reducing_sink.h"
#include "sphere_map.h"
#include "texel_sums.h"
#include "streamed_pictures.h"

namespace {

using envmap::Kind;

// Records the rows it is told of, checking each as it comes.
struct RowRecorder : envmap::EarlyWork {
    std::vector<int> told;
    std::function<void(int)> check;
    void rows_complete(const envmap::Level &, int first, int end) override {
        for (int y = first; y < end; ++y) {
            told.push_back(y);
            check(y);
        }
    }
};

TEST(EarlyWork, TheSinkTellsEachReducedRowOnceAllItsRowsHaveCome) {
    // 153 rows: the last reduced row holds fewer than the others.
    const int width = 192, height = 153;
    for (const int orientation : {1, 2, 3, 4, 6, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        RowRecorder recorder;
        envmap::ReducingSink sink(Kind::Equirect, 4, [&](const envmap::ReducingSink &) {
            return std::vector<envmap::EarlyWork *>{&recorder};
        });
        envmap::PictureInfo info;
        info.width = width, info.height = height, info.orientation = orientation;
        ASSERT_EQ(sink.begin(info), "");
        ASSERT_GE(sink.level(), 1);
        const int block = 1 << sink.level(), uprightHeight = info.upright_height();
        std::vector<bool> given(size_t(height), false);
        recorder.check = [&](int y) {
            for (int v = y * block; v < std::min(uprightHeight, (y + 1) * block); ++v) {
                const bool flipped = orientation == 3 || orientation == 4;
                EXPECT_TRUE(given[size_t(flipped ? height - 1 - v : v)]) << "reduced row " << y << ", row " << v;
            }
        };
        const std::vector<uint8_t> row(size_t(width) * 4, 200);
        for (int y = 0; y < height; ++y) {
            given[size_t(y)] = true;
            sink.srgb_row(y, row.data());
        }
        std::vector<int> told = recorder.told;
        std::sort(told.begin(), told.end());
        std::vector<int> each;
        // Rows turned into columns complete no reduced row before the last.
        if (orientation <= 4)
            for (int y = 0; y < sink.level_height(); ++y) each.push_back(y);
        EXPECT_EQ(told, each);
    }
}

// A grainy panorama's reduction at level 1, its rows weighed as the sink
// weighs them.
void fill_row(envmap::Level *level, int y) {
    envmap::Weighted *row = level->row(y);
    const float weight = float(std::cos((0.5 - (y + 0.5) / level->height()) * envmap::kPi));
    for (int x = 0; x < level->width(); ++x) {
        const uint32_t hash = uint32_t(x * 73856093u) ^ uint32_t(y * 19349663u);
        const float v = float((hash * 2654435761u) >> 8) / float(1 << 24);
        row[x] = {weight * v, weight * (1 - v), weight * 0.5f * v, weight};
    }
}

// Fills the rows of growing and tells work of them, but the missing ones:
// in runs of `run` rows, the runs in a scrambled order (every stride-th
// run round).
void complete_rows(envmap::EarlyWork &work, envmap::Level *growing, int run, int stride,
                   const std::function<bool(int)> &missing) {
    const int runs = (growing->height() + run - 1) / run;
    for (int i = 0; i < runs; ++i) {
        const int first = i * stride % runs * run, end = std::min(growing->height(), first + run);
        for (int y = first; y < end; ++y)
            if (!missing(y)) fill_row(growing, y);
        // Each stretch of rows filled, told at once.
        for (int y = first; y < end;) {
            if (missing(y)) {
                ++y;
                continue;
            }
            int last = y;
            while (last + 1 < end && !missing(last + 1)) ++last;
            work.rows_complete(*growing, y, last + 1);
            y = last + 1;
        }
    }
}

// Every texel's sums alike to the last bit.
void expect_same_sums(const envmap::TexelSums &atTheEnd, const envmap::TexelSums &early, int size) {
    int found = 0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            envmap::Vec a{}, b{};
            const bool inA = atTheEnd.mean(column, row, &a), inB = early.mean(column, row, &b);
            ASSERT_EQ(inA, inB) << column << ", " << row;
            found += inA;
            EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << column << ", " << row;
        }
    EXPECT_GT(found, size * size / 2);
}

TEST(EarlyWork, TexelSumsBegunOnRowsAsTheyCompleteEqualThoseSummedAtTheEnd) {
    envmap::Projection projection;
    std::string error;
    ASSERT_TRUE(envmap::choose_projection(Kind::Auto, 1024, 512, &projection, &error));
    const int size = 64, levelIndex = 1, width = 512, height = 256;
    ASSERT_GE(envmap::TexelSums::centre_pixels(projection, size, levelIndex), 4);
    // Rows the picture never filled complete nothing.
    auto missing = [](int y) { return y >= 100 && y < 104; };

    envmap::Level whole(width, height);
    for (int y = 0; y < height; ++y)
        if (!missing(y)) fill_row(&whole, y);
    envmap::TexelSums atTheEnd(projection, size, envmap::ViewTurn::of_degrees(30, 0), levelIndex, width, height, 0);
    atTheEnd.finish(whole);

    // Bands handed to helper threads as they complete, the rows told one
    // at a time or several at once; or, with no helper, all summed at the
    // end.
    const struct Case {
        const char *name;
        int helpers, run, stride;
    } cases[] = {{"one helper, rows one at a time", 1, 1, 97},
                 {"three helpers, rows one at a time", 3, 1, 97},
                 {"three helpers, runs of five rows", 3, 5, 7},
                 {"no helper", 0, 1, 97}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        envmap::Level growing(width, height);
        envmap::TexelSums early(projection, size, envmap::ViewTurn::of_degrees(30, 0), levelIndex, width, height,
                                c.helpers);
        complete_rows(early, &growing, c.run, c.stride, missing);
        early.finish(growing);
        expect_same_sums(atTheEnd, early, size);
    }
}

// A picture large enough to be reduced on a thread of its own, whose texel
// sums (the map's and the automatic exposure's) begin while it comes.
TEST(EarlyWork, AConversionMakesTheMapAndExposureOfSumsMadeAtTheEnd) {
    const int width = 3072, height = 1536;
    const auto pixel = make_map_test::grainy_bright_pixel;
    envmap::ConvertOptions options;
    options.size = 128;
    options.exposure = envmap::Exposure::Auto;
    options.yawDegrees = 40;
    options.pitchDegrees = -25;
    envmap::ConvertReport report;
    const std::vector<uint8_t> converted = make_map_test::convert(make_map_test::stream_made(width, height, pixel),
                                                                  options, &report);

    envmap::ReducingSink sink(Kind::Auto, options.size);
    ASSERT_EQ(make_map_test::stream_made(width, height, pixel)(sink), "");
    ASSERT_EQ(sink.finish(), "");
    const envmap::Pyramid pyramid(sink.take_level(), sink.level(), true);
    ASSERT_GE(envmap::TexelSums::centre_pixels(sink.projection(), options.size, sink.level()), 4);
    const double ev = envmap::auto_exposure(pyramid, sink.projection(), options.turn());
    EXPECT_EQ(report.ev, ev);
    EXPECT_TRUE(converted == envmap::render_sphere_map(pyramid, sink.projection(), options.size, ev,
                                                       options.turn()));
}

// Two readers of a level of 36 rows, 16 to a block: a block goes once
// both are done with all of its rows, and rows outside the level change
// nothing.
TEST(EarlyWork, ASharedLevelFreesEachBlockOnceEveryReaderIsDoneWithAllItsRows) {
    envmap::Level level(4096, 36);
    ASSERT_EQ(level.block_rows(), 16);
    for (int y = 0; y < level.height(); ++y) level.row(y)[0].w = 1;
    level.share_among(2);
    const size_t block = level.block_bytes(), last = block / 4;
    ASSERT_EQ(level.bytes(), 2 * block + last);
    struct Step {
        int first, end;
        size_t bytes;
        int firstRowLeft;  // the first row still held, the level's height for none
    };
    const Step steps[] = {
        {0, 16, 2 * block + last, 0},   // one reader done with block 0
        {-8, 0, 2 * block + last, 0},   // rows above the level
        {0, 10, 2 * block + last, 0},   // the other, with part of it
        {10, 20, block + last, 16},     // and the rest: block 0 freed
        {16, 36, block + last, 16},     // one reader done with the rest
        {36, 50, block + last, 16},     // rows below the level
        {20, 36, 0, 36},                // the other too: all freed
    };
    for (const Step &step : steps) {
        SCOPED_TRACE("rows " + std::to_string(step.first) + " to " + std::to_string(step.end));
        level.done_with(step.first, step.end);
        EXPECT_EQ(level.bytes(), step.bytes);
        for (int y = 0; y < level.height(); ++y)
            EXPECT_EQ(level.row_if_any(y) != nullptr, y >= step.firstRowLeft) << "row " << y;
    }
}

}  // namespace
