// Work begun on the reduction while the picture is still decoded: the sink
// tells each reduced row once all of its rows have come, and texel sums
// and texels begun on rows as they complete come out as those made at the
// end, to the last bit, in a conversion as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "envmap/pyramid.h"
#include "envmap/reducing_sink.h"
#include "envmap/sphere_map.h"
#include "envmap/texel_sums.h"
#include "streamed_pictures.h"

namespace {

using envmap::Kind;

// Records the rows it is told of, checking each as it comes.
struct RowRecorder : envmap::EarlyWork {
    std::vector<int> told;
    std::function<void(int)> check;
    void row_complete(int y) override {
        told.push_back(y);
        check(y);
    }
    bool work_on(const envmap::Level &) override { return false; }
};

TEST(EarlyWork, TheSinkTellsEachReducedRowOnceAllItsRowsHaveCome) {
    // 51 rows: the last reduced row holds fewer than the others.
    const int width = 96, height = 51;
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

// Fills the rows of growing and tells work of each, in a scrambled order
// (every stride-th row round), but the missing ones. After each, either all
// the work ready is done, so that a piece is done as soon as it can be, or
// i % period pieces (i counting the rows), so that some are left for the
// end. Returns the pieces done.
int complete_rows(envmap::EarlyWork &work, envmap::Level *growing, int stride, int period, bool allReady,
                  const std::function<bool(int)> &missing) {
    int pieces = 0;
    for (int i = 0; i < growing->height(); ++i) {
        const int y = i * stride % growing->height();
        if (missing(y)) continue;
        fill_row(growing, y);
        work.row_complete(y);
        for (int k = 0; allReady || k < i % period; ++k) {
            if (!work.work_on(*growing)) break;
            ++pieces;
        }
    }
    return pieces;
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
    envmap::TexelSums atTheEnd(projection, size, 30, levelIndex, width, height, 0);
    atTheEnd.finish(whole);

    // Bands summed by the reducing thread as soon as they are complete, or
    // left midway; or handed to helper threads as they complete.
    const struct Case {
        const char *name;
        int helpers;
        bool allReady;
    } cases[] = {{"all ready work after each row", 0, true},
                 {"a piece or two after each row", 0, false},
                 {"three helpers", 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        envmap::Level growing(width, height);
        envmap::TexelSums early(projection, size, 30, levelIndex, width, height, c.helpers);
        const int pieces = complete_rows(early, &growing, 97, 3, c.allReady, missing);
        if (c.helpers > 0) {
            EXPECT_EQ(pieces, 0);  // none summed by the reducing thread
            early.end();
            EXPECT_EQ(early.bands_begun(), 7);  // every band but the one with missing rows
        } else {
            EXPECT_GT(pieces, 0);
            EXPECT_LT(pieces, height);
        }
        early.finish(growing);
        expect_same_sums(atTheEnd, early, size);
    }
}

// The texels read texel by texel, begun as rows complete from the top or
// from the bottom, come out as read at the end. The coarser levels are
// made only at the end, so the texels that read them must be left for it.
TEST(EarlyWork, TexelsReadAsTheirRowsCompleteEqualThoseReadAtTheEnd) {
    envmap::Projection projection;
    std::string error;
    ASSERT_TRUE(envmap::choose_projection(Kind::Auto, 512, 256, &projection, &error));
    const int width = 512, height = 256;
    const double yaw = 30;
    auto missing = [](int y) { return y >= 200 && y < 203; };
    envmap::Level whole(width, height);
    for (int y = 0; y < height; ++y)
        if (!missing(y)) fill_row(&whole, y);
    const envmap::Pyramid atTheEnd(std::move(whole), 0, true);
    // The 16 map's cells span several pixels, and read coarser levels.
    for (const int size : {16, 64})
        for (const bool fromTheTop : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (fromTheTop ? ", from the top" : ", from the bottom"));
            const std::vector<uint8_t> want = envmap::render_sphere_map(atTheEnd, projection, size, 0, yaw);
            envmap::Level growing(width, height);
            envmap::EarlyTexels texels(projection, size, yaw, 0, height, false);
            int pieces = 0;
            for (int i = 0; i < height; ++i) {
                const int y = fromTheTop ? i : height - 1 - i;
                if (missing(y)) continue;
                fill_row(&growing, y);
                texels.row_complete(y);
                while (texels.work_on(growing)) ++pieces;
            }
            EXPECT_GT(pieces, 0);
            const envmap::Pyramid pyramid(std::move(growing), 0, true);
            EXPECT_TRUE(envmap::render_sphere_map(pyramid, projection, size, 0, yaw, nullptr, &texels) == want);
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
    envmap::ConvertReport report;
    const std::vector<uint8_t> converted = make_map_test::convert(make_map_test::stream_made(width, height, pixel),
                                                                  options, &report);

    envmap::ReducingSink sink(Kind::Auto, options.size);
    ASSERT_EQ(make_map_test::stream_made(width, height, pixel)(sink), "");
    ASSERT_EQ(sink.finish(), "");
    const envmap::Pyramid pyramid(sink.take_level(), sink.level(), true);
    ASSERT_GE(envmap::TexelSums::centre_pixels(sink.projection(), options.size, sink.level()), 4);
    const double ev = envmap::auto_exposure(pyramid, sink.projection(), options.yawDegrees);
    EXPECT_EQ(report.ev, ev);
    EXPECT_TRUE(converted == envmap::render_sphere_map(pyramid, sink.projection(), options.size, ev,
                                                       options.yawDegrees));
}

}  // namespace
