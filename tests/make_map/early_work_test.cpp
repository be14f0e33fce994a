// Work begun on the reduction while the picture is still decoded: the sink
// tells each reduced row once all of its rows have come, and texel sums
// and texels begun on rows as they complete come out as those made at the
// end, to the last bit, in a conversion as well.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "early_texels.h"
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
    envmap::TexelSums atTheEnd(projection, size, envmap::ViewTurn::of_degrees(30, 0), levelIndex, width, height, 0);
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
        envmap::TexelSums early(projection, size, envmap::ViewTurn::of_degrees(30, 0), levelIndex, width, height, c.helpers);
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
    const envmap::ViewTurn yaw = envmap::ViewTurn::of_degrees(30, 0);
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
    const double ev = envmap::auto_exposure(pyramid, sink.projection(), options.turn());
    EXPECT_EQ(report.ev, ev);
    EXPECT_TRUE(converted == envmap::render_sphere_map(pyramid, sink.projection(), options.size, ev,
                                                       options.turn()));
}

// The level a conversion of a width x height panorama to a size map
// reduces to, and its projection.
struct LevelFor {
    envmap::Projection projection;
    int level = 0, width = 0, height = 0;
};
LevelFor level_for(int width, int height, int size) {
    envmap::ReducingSink sink(Kind::Auto, size);
    envmap::PictureInfo info;
    info.width = width, info.height = height;
    EXPECT_EQ(sink.begin(info), "");
    return {sink.projection(), sink.level(), sink.level_width(), sink.level_height()};
}

// Sums every band of a full level a row at a time, as the reducing thread
// does between rows.
void sum_all_early(envmap::TexelSums &sums, const envmap::Level &level) {
    for (int y = 0; y < level.height(); ++y) sums.row_complete(y);
    while (sums.work_on(level)) {}
    sums.end();  // the helpers', if any
}

// With the map summed, only the ring reads the finest level after the last
// row: the rows beyond those the early texels keep for it are never read,
// whatever the map's size and turn.
TEST(EarlyWork, RowsBeyondThoseKeptForTheRingAreNeverReadAgain) {
    const struct Case {
        int width, height, size;
        double yaw;
    } cases[] = {{1000, 500, 16, 0},    {2048, 1024, 32, 90},  {2048, 1024, 64, -45},
                 {4096, 2048, 128, 0},  {4096, 2048, 256, 180}, {3000, 1500, 128, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " + std::to_string(c.size) +
                     ", turned " + std::to_string(c.yaw));
        const LevelFor at = level_for(c.width, c.height, c.size);
        const envmap::ViewTurn turn = envmap::ViewTurn::of_degrees(c.yaw, 0);
        envmap::Level whole(at.width, at.height), handedBack(at.width, at.height);
        for (int y = 0; y < at.height; ++y) fill_row(&whole, y), fill_row(&handedBack, y);
        const envmap::Pyramid full(std::move(whole), at.level, true);
        const std::vector<uint8_t> want = envmap::render_sphere_map(full, at.projection, c.size, 0, turn);

        std::unique_ptr<envmap::TexelSums> sums =
            envmap::map_texel_sums(at.projection, c.size, turn, at.level, at.width, at.height);
        ASSERT_NE(sums, nullptr);
        sum_all_early(*sums, handedBack);
        const envmap::EarlyTexels texels(at.projection, c.size, turn, at.level, at.height, true, true);
        int blocks = 0, gone = 0;
        for (int first = 0; first < at.height; first += handedBack.block_rows(), ++blocks) {
            const int end = std::min(at.height, first + handedBack.block_rows());
            ASSERT_TRUE(sums->done_with(first, end));
            if (texels.done_with(first, end)) handedBack.hand_back(first / handedBack.block_rows()), ++gone;
        }
        if (c.size >= 128) {
            EXPECT_GE(gone, blocks / 3);
        }
        const envmap::Pyramid pyramid(std::move(handedBack), at.level, true);
        EXPECT_TRUE(envmap::render_sphere_map(pyramid, at.projection, c.size, 0, turn, sums.get()) == want);
        EXPECT_FALSE(pyramid.level(at.level).missed());
    }
}

// Last among a sink's early works: tells the decoder each time the
// reducing thread has run out of other work, so that it can wait for that.
struct Idle : envmap::EarlyWork {
    std::mutex lock;
    std::condition_variable changed;
    int times = 0;
    void row_complete(int) override {}
    bool done_with(int, int) const override { return true; }
    bool work_on(const envmap::Level &) override {
        std::lock_guard<std::mutex> hold(lock);
        ++times;
        changed.notify_all();
        return false;
    }
    // Runs give(), then waits for the reducing thread to run out of work.
    void after(const std::function<void()> &give) {
        int before;
        {
            std::lock_guard<std::mutex> hold(lock);
            before = times;
        }
        give();
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return times > before; });
    }
};

// A picture large enough to be reduced on a thread of its own, each
// reduced row's rows handed over once the work on the rows before is done:
// the blocks of rows summed and beyond the ring's serve the rows to come,
// and the map is the same. With the ring's rows handed back too, its reads
// are told to have missed them.
TEST(EarlyWork, TheSinkHandsBackTheBlocksItsWorksAreDoneWith) {
    const int width = 3072, height = 1536, size = 128;
    for (const bool ringToo : {false, true}) {
        SCOPED_TRACE(ringToo ? "the ring's rows too" : "beyond the ring's");
        std::unique_ptr<envmap::TexelSums> sums;
        std::unique_ptr<envmap::EarlyTexels> texels;
        Idle idle;
        envmap::ReducingSink sink(Kind::Auto, size, [&](const envmap::ReducingSink &begun) {
            sums.reset(new envmap::TexelSums(begun.projection(), size, envmap::ViewTurn{}, begun.level(), begun.level_width(),
                                             begun.level_height(), 0));
            texels.reset(new envmap::EarlyTexels(begun.projection(), size, envmap::ViewTurn{}, begun.level(), begun.level_height(),
                                                 true, true));
            if (ringToo) return std::vector<envmap::EarlyWork *>{sums.get(), &idle};
            return std::vector<envmap::EarlyWork *>{sums.get(), texels.get(), &idle};
        });
        envmap::PictureInfo info;
        info.width = width, info.height = height, info.samples = envmap::Samples::Linear;
        ASSERT_EQ(sink.begin(info), "");
        ASSERT_EQ(sink.level(), 1);
        std::vector<float> row(size_t(width) * 4);
        for (int y = 0; y < height; y += 2)
            idle.after([&] {
                for (int v = y; v < y + 2; ++v) {
                    for (int x = 0; x < width; ++x) make_map_test::grainy_bright_pixel(x, v, &row[4 * size_t(x)]);
                    sink.linear_row(v, row.data());
                }
            });
        ASSERT_EQ(sink.finish(), "");
        envmap::Level level = sink.take_level();
        // Held: the blocks kept for the ring, and at most a band's worth
        // more, complete but not yet summed.
        const int rows = level.block_rows();
        int blocks = 0, keptBlocks = 0;
        for (int first = 0; first < level.height(); first += rows, ++blocks)
            keptBlocks += !ringToo && !texels->done_with(first, std::min(level.height(), first + rows));
        EXPECT_LE(keptBlocks + 4, blocks);
        EXPECT_LE(level.bytes(),
                  sizeof(envmap::Weighted) * size_t(level.width()) * size_t(rows) * size_t(keptBlocks + 2));
        const envmap::Pyramid pyramid(std::move(level), 1, true);
        const std::vector<uint8_t> map = envmap::render_sphere_map(pyramid, sink.projection(), size, 0, envmap::ViewTurn{}, sums.get(),
                                                                   ringToo ? nullptr : texels.get());
        EXPECT_EQ(pyramid.level(1).missed(), ringToo);
        if (ringToo) continue;

        envmap::ReducingSink whole(Kind::Auto, size);
        ASSERT_EQ(make_map_test::stream_made(width, height, make_map_test::grainy_bright_pixel)(whole), "");
        ASSERT_EQ(whole.finish(), "");
        const envmap::Pyramid kept(whole.take_level(), 1, true);
        EXPECT_TRUE(map == envmap::render_sphere_map(kept, whole.projection(), size, 0));
    }
}

// A conversion whose decode can run twice hands rows back; should a read
// reach one (as when the ring's rows go too), it decodes again keeping
// them all. The map is the same each way, its exposure too.
TEST(EarlyWork, AConversionHandingBackRowsMakesTheSameMapAndDecodesAgainOnAMiss) {
    const int width = 3072, height = 1536;
    for (const envmap::Exposure exposure : {envmap::Exposure::Auto, envmap::Exposure::Fixed}) {
        SCOPED_TRACE(exposure == envmap::Exposure::Auto ? "automatic exposure" : "fixed exposure");
        envmap::ConvertOptions options;
        options.size = 128;
        options.exposure = exposure;
        options.ev = -1;
        options.yawDegrees = 40;
        std::vector<uint8_t> want;
        envmap::ConvertReport wantReport;
        const struct Case {
            const char *name;
            envmap::SummedRows rows;
            int decodes;
        } cases[] = {{"kept", envmap::SummedRows::Keep, 1},
                     {"handed back", envmap::SummedRows::HandBack, 1},
                     {"the ring's too", envmap::SummedRows::HandBackRingToo, 2}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            int decodes = 0;
            const envmap::DecodeStep made = make_map_test::stream_made(width, height, make_map_test::grainy_bright_pixel);
            // A decoder slow enough that the bands are summed as they come.
            const envmap::DecodeStep decode = [&](envmap::RowSink &sink) {
                ++decodes;
                if (c.rows == envmap::SummedRows::Keep) return made(sink);
                struct Slow : envmap::RowSink {
                    envmap::RowSink &to;
                    explicit Slow(envmap::RowSink &sink) : to(sink) {}
                    std::string begin(const envmap::PictureInfo &info) override { return to.begin(info); }
                    void srgb_row(int y, const uint8_t *rgba) override { to.srgb_row(y, rgba); }
                    void linear_row(int y, const float *rgba) override {
                        to.linear_row(y, rgba);
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                } slow(sink);
                return made(slow);
            };
            std::vector<uint8_t> bgra;
            envmap::ConvertReport report;
            ASSERT_EQ(envmap::convert_picture(decode, options, &bgra, &report, c.rows), "");
            EXPECT_EQ(decodes, c.decodes);
            if (want.empty()) {
                want = bgra, wantReport = report;
                continue;
            }
            EXPECT_TRUE(bgra == want);
            EXPECT_EQ(report.ev, wantReport.ev);
        }
    }
}

}  // namespace
