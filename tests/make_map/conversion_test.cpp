// The conversion as make_map runs it, fed row by row or in parts of rows:
// orientation, the Radiance exposure scale, how a 4:3 or 3:4 picture is
// told to be a cross, the exposure rules, the turn about the vertical, and
// the pixel limit and memory of pictures that claim more than they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "direction_pictures.h"
#include "picture_stream.h"
#include "picture_writers.h"
#include "reducing_sink.h"
#include "streamed_pictures.h"

namespace make_map_test {
namespace {

using envmap::ConvertOptions;
using envmap::ConvertReport;
using envmap::Exposure;
using envmap::Kind;

int largest_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? largest : 256;
}

Rgba8 direction_rgba(Layout layout, int width, int height) {
    return with_alpha(direction_picture_srgb(layout, width, height), width, height);
}

ConvertOptions options_for(int size, Kind kind = Kind::Auto) {
    ConvertOptions options;
    options.size = size;
    options.projection = kind;
    return options;
}

TEST(Conversion, EveryExifOrientationGivesTheUprightPicturesMap) {
    const Rgba8 upright = direction_rgba(Layout::Equirect, 256, 128);
    ConvertReport report;
    const std::vector<uint8_t> want = convert(stream(upright), options_for(32), &report);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const Rgba8 stored = stored_for(upright, orientation);
        ASSERT_EQ(stored.width, orientation >= 5 ? 128 : 256);
        const std::vector<uint8_t> got = convert(stream(stored, orientation), options_for(32), &report);
        EXPECT_LE(largest_difference(got, want), 1);
        EXPECT_EQ(report.width, 256);  // the report gives the upright size
        EXPECT_EQ(report.height, 128);
        EXPECT_EQ(report.projection, Kind::Equirect);
    }
}

// Rows handed over in parts (interlaced passes, tiles, in any order) give
// the map their whole rows give, in every orientation and projection, and
// for a picture large enough to be reduced on a thread of its own.
TEST(Conversion, RowsInPartsGiveTheMapOfWholeRows) {
    struct Case {
        const char *name;
        Layout layout;
        int width, height, orientation, step, span;
    };
    const Case cases[] = {
        {"interlaced, upright", Layout::Equirect, 256, 128, 1, 8, 1 << 20},
        {"interlaced, turned a quarter", Layout::Equirect, 256, 128, 6, 2, 1 << 20},
        {"interlaced, mirrored and flipped", Layout::Equirect, 256, 128, 3, 4, 1 << 20},
        {"tiles one pixel wide", Layout::Equirect, 256, 128, 1, 1, 1},
        {"tiles, a cross", Layout::HorizontalCross, 256, 192, 1, 1, 13},
        {"interlaced, a mirror ball", Layout::MirrorBall, 128, 128, 8, 2, 1 << 20},
        {"interlaced, angular", Layout::Angular, 128, 128, 1, 8, 3},
        // Over 2^22 pixels: reduced on a thread, the parts gathered.
        {"tiles of a large picture", Layout::Equirect, 4096, 2048, 1, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rgba8 upright = direction_rgba(c.layout, c.width, c.height);
        const Rgba8 stored = stored_for(upright, c.orientation);
        ConvertReport rowsReport, partsReport;
        const std::vector<uint8_t> rows = convert(stream(stored, c.orientation), options_for(32), &rowsReport);
        const std::vector<uint8_t> parts =
            convert(stream_in_parts(stored, c.orientation, c.step, c.span), options_for(32), &partsReport);
        EXPECT_LE(largest_difference(parts, rows), 1);
        EXPECT_EQ(partsReport.projection, rowsReport.projection);
    }
    // Linear light, as OpenEXR tiles come.
    const RgbaLinear linear = with_alpha(direction_picture_linear(Layout::Equirect, 256, 128, 2), 256, 128);
    EXPECT_LE(largest_difference(convert(stream_in_parts(linear, 1, 1, 16), options_for(32)),
                                 convert(stream(linear), options_for(32))),
              1);
}

TEST(Conversion, LinearScaleAppliesBeforeTheExposure) {
    const int width = 256, height = 128;
    const RgbaLinear plain = with_alpha(direction_picture_linear(Layout::Equirect, width, height, 1), width, height);
    const RgbaLinear bright = with_alpha(direction_picture_linear(Layout::Equirect, width, height, 8), width, height);
    ConvertOptions fixed = options_for(32);
    fixed.exposure = Exposure::Fixed;
    fixed.ev = 0;
    const std::vector<uint8_t> want = convert(stream(plain), fixed);
    EXPECT_LE(largest_difference(convert(stream(bright, 1.0 / 8), fixed), want), 1);
    // Unscaled, the bright one clips.
    EXPECT_GT(largest_difference(convert(stream(bright), fixed), want), 50);
}

// A 4:3 picture: the horizontal cross of direction colours, its six empty
// cells filled by fill(cell column, cell row, x, y, rgba).
template <typename Fill>
Rgba8 cross_with(int face, bool vertical, const Fill &fill) {
    const int width = vertical ? 3 * face : 4 * face, height = vertical ? 4 * face : 3 * face;
    Rgba8 picture = direction_rgba(vertical ? Layout::VerticalCross : Layout::HorizontalCross, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Direction d;
            if (!pixel_direction(vertical ? Layout::VerticalCross : Layout::HorizontalCross, width, height, x, y, &d))
                fill(x / face, y / face, x, y, picture.at(x, y));
        }
    return picture;
}

uint8_t noise(int x, int y) { return uint8_t((x * 7919 + y * 104729) * 2654435761u >> 24); }

TEST(Conversion, AutoTakesFourByThreeForACrossOnlyWhenTheCellsOutsideItAreFlat) {
    struct Case {
        const char *name;
        bool vertical;
        // 0 one colour per cell, 1 transparent noise, 2 ripples of 3 steps,
        // 3 a photo, 4 a smooth shading of 24 steps across each cell
        int fill;
        bool cross;
        int orientation = 1;  // stored turned, with this EXIF orientation
    };
    const Case cases[] = {
        {"flat cells, a colour each", false, 0, true},   {"transparent noise", false, 1, true},
        {"ripples of a few steps", false, 2, true},      {"a photo", false, 3, false},
        {"vertical, flat cells", true, 0, true},         {"vertical photo", true, 3, false},
        {"shaded cells", false, 4, false},               {"flat cells, stored turned", false, 0, true, 6},
        {"a photo, stored turned", false, 3, false, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rgba8 picture = cross_with(32, c.vertical, [&](int cellX, int cellY, int x, int y, uint8_t *px) {
            const uint8_t flat = uint8_t(40 * cellX + 20 * cellY);
            switch (c.fill) {
            case 0: px[0] = px[1] = px[2] = flat; break;
            case 1: px[0] = noise(x, y), px[1] = noise(y, x), px[2] = 9, px[3] = 0; break;
            case 2: px[0] = px[1] = px[2] = uint8_t(flat + noise(x, y) % 4); break;
            case 4: px[0] = px[1] = px[2] = uint8_t(flat + (x % 32) * 24 / 31); break;
            default: px[0] = noise(x, y), px[1] = uint8_t(x), px[2] = uint8_t(y); break;
            }
        });
        std::vector<uint8_t> bgra;
        ConvertReport report;
        const Rgba8 stored = stored_for(picture, c.orientation);
        const std::string error =
            envmap::convert_picture(stream(stored, c.orientation), options_for(32), &bgra, &report);
        if (c.cross) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(report.projection, Kind::Cross);
            continue;
        }
        EXPECT_NE(error.find(c.vertical ? "3:4" : "4:3"), std::string::npos) << error;
        EXPECT_NE(error.find("not a cube cross"), std::string::npos) << error;
        EXPECT_NE(error.find("--projection"), std::string::npos) << error;
        // Asked for, it is converted all the same.
        EXPECT_EQ(envmap::convert_picture(stream(stored, c.orientation), options_for(32, Kind::Cross), &bgra, &report),
                  "");
        EXPECT_EQ(report.projection, Kind::Cross);
    }
}

// A camera's JPEG of a cross: block artefacts ring at the cells' edges, so a
// flat cell is flat only inside a margin along them.
TEST(Conversion, AutoTakesAJpegCrossWithFlatCellsForACross) {
    const int face = 64;
    for (const int quality : {75, 90}) {
        SCOPED_TRACE(quality);
        const Rgba8 picture = cross_with(face, false, [](int, int, int, int, uint8_t *px) { px[0] = px[1] = px[2] = 0; });
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < picture.pixels.size(); i += 4)
            rgb.insert(rgb.end(), picture.pixels.begin() + long(i), picture.pixels.begin() + long(i) + 3);
        envmap::JpegOptions options;
        options.quality = quality;
        const std::vector<uint8_t> jpeg = envmap::encode_jpeg_with(rgb, 4 * face, 3 * face, options);
        std::vector<uint8_t> bgra;
        ConvertReport report;
        const envmap::DecodeStep decode = [&](envmap::RowSink &sink) {
            return envmap::decode_picture_bytes(jpeg.data(), jpeg.size(), "cross.jpg", sink);
        };
        EXPECT_EQ(envmap::convert_picture(decode, options_for(32), &bgra, &report), "");
        EXPECT_EQ(report.projection, Kind::Cross);
    }
}

TEST(Conversion, SquareStaysAMirrorBallUnderAuto) {
    ConvertReport report;
    convert(stream(direction_rgba(Layout::MirrorBall, 128, 128)), options_for(32), &report);
    EXPECT_EQ(report.projection, Kind::MirrorBall);
    EXPECT_STREQ(envmap::kind_name(report.projection), "mirror-ball");
    for (Kind kind : {Kind::Auto, Kind::Equirect, Kind::Cross, Kind::Angular, Kind::MirrorBall}) {
        Kind back = Kind::Auto;
        EXPECT_TRUE(envmap::parse_kind(envmap::kind_name(kind), &back));
        EXPECT_EQ(back, kind);
    }
}

// An equirect panorama of value polar beyond 60 degrees of latitude and
// value rest elsewhere, grey.
RgbaLinear banded(int width, int height, float polar, float rest) {
    RgbaLinear picture;
    picture.width = width, picture.height = height;
    picture.pixels.resize(size_t(width) * height * 4, 1.0f);
    for (int y = 0; y < height; ++y) {
        const double latitude = (0.5 - (y + 0.5) / height) * 180;
        for (int x = 0; x < width; ++x)
            std::fill_n(picture.at(x, y), 3, std::fabs(latitude) > 60 ? polar : rest);
    }
    return picture;
}

TEST(Conversion, AutoExposureWeighsEachDirectionByItsShareOfTheSphere) {
    // Beyond 60 degrees lies 1 - sin 60 = 13.4% of the sphere, but a third
    // of the panorama's rows.
    const double polarShare = 1 - std::sqrt(3.0) / 2;
    const double bySolidAngle = std::log2(0.18) - polarShare * std::log2(100.0);
    const double byPixels = std::log2(0.18) - std::log2(100.0) / 3;
    ConvertReport report;
    convert(stream(banded(512, 256, 100, 1)), options_for(64), &report);  // Default: linear light is Auto
    EXPECT_TRUE(report.evAuto);
    EXPECT_NEAR(report.ev, bySolidAngle, 0.1);
    EXPECT_GT(std::fabs(report.ev - byPixels), 1.0);
}

TEST(Conversion, AutoExposureBringsAnEvenWorldTo18PercentGrey) {
    for (const float value : {0.05f, 2.0f, 300.0f}) {
        ConvertReport report;
        const std::vector<uint8_t> map = convert(stream(banded(256, 128, value, value)), options_for(32), &report);
        EXPECT_NEAR(report.ev, std::log2(0.18 / value), 0.01);
        for (size_t i = 0; i < map.size(); i += 4) ASSERT_NEAR(map[i + 1], to_srgb(0.18), 1) << value;
    }
}

TEST(Conversion, EightBitPicturesKeepZeroEvUnlessAsked) {
    const Rgba8 picture = direction_rgba(Layout::Equirect, 256, 128);
    ConvertReport report;
    const std::vector<uint8_t> plain = convert(stream(picture), options_for(32), &report);
    EXPECT_FALSE(report.evAuto);
    EXPECT_EQ(report.ev, 0);
    ConvertOptions options = options_for(32);
    options.exposure = Exposure::Fixed;
    options.ev = 1;
    const std::vector<uint8_t> brighter = convert(stream(picture), options, &report);
    EXPECT_EQ(report.ev, 1);
    EXPECT_FALSE(report.evAuto);
    // Twice the light, clipped at 1.
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(brighter[i], to_srgb(2 * std::pow((plain[i] / 255.0 + 0.055) / 1.055, 2.4)), 2);
    options.exposure = Exposure::Auto;
    convert(stream(picture), options, &report);
    EXPECT_TRUE(report.evAuto);
}

// A view turned by yaw about the vertical, then by pitch about its own
// right axis (positive looking up).
struct Turn {
    double yawDegrees, pitchDegrees;
};

// The world's direction that eye-space direction d shows through the view
// turned so: pitched first (straight ahead rises to latitude pitch), then
// turned about the vertical (straight ahead goes to longitude yaw).
Direction seen_through(Turn turn, Direction d) {
    const double pi = 3.14159265358979323846;
    const double yaw = turn.yawDegrees * pi / 180, pitch = turn.pitchDegrees * pi / 180;
    const Direction pitched = {d.x, d.y * std::cos(pitch) - d.z * std::sin(pitch),
                               d.y * std::sin(pitch) + d.z * std::cos(pitch)};
    return {pitched.x * std::cos(yaw) - pitched.z * std::sin(yaw), pitched.y,
            pitched.x * std::sin(yaw) + pitched.z * std::cos(yaw)};
}

// What a map of the turned view must hold: direction colours over each
// texel's footprint, each direction turned by hand.
std::vector<uint8_t> expected_turned_map(int size, Turn turn) {
    constexpr int kDense = 8;
    std::vector<uint8_t> rgb(size_t(size) * size * 3, 0);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int j = 0; j < kDense; ++j)
                for (int i = 0; i < kDense; ++i) {
                    Direction d;
                    if (!sphere_map_point((column + (i + 0.5) / kDense) / size, (row + (j + 0.5) / kDense) / size, &d))
                        continue;
                    const Direction colour = direction_colour(seen_through(turn, d));
                    sum[0] += colour.x, sum[1] += colour.y, sum[2] += colour.z;
                    ++n;
                }
            if (n == kDense * kDense)
                for (int k = 0; k < 3; ++k) rgb[(size_t(row) * size + column) * 3 + k] = to_srgb(sum[k] / n);
        }
    return rgb;
}

// Whether texel (column, row) sees within 20 degrees of the one direction
// an angular map (behind) or a mirror ball (ahead) spreads over its rim,
// where such a picture holds little (the direction test's rim tolerance).
bool near_fold(Layout layout, int column, int row, int size, Turn turn) {
    if (layout != Layout::Angular && layout != Layout::MirrorBall) return false;
    Direction d;
    if (!sphere_map_point((column + 0.5) / size, (row + 0.5) / size, &d)) return true;
    const double z = seen_through(turn, d).z;
    return (layout == Layout::Angular ? z : -z) > std::cos(20 * 3.14159265358979323846 / 180);
}

TEST(Conversion, TheViewIsTurnedBeforeMappingInEveryProjection) {
    struct Case {
        const char *name;
        Layout layout;
        Kind kind;
        int width, height;
    };
    // The larger panorama's texels are summed from the picture's side.
    const Case cases[] = {{"equirect", Layout::Equirect, Kind::Equirect, 512, 256},
                          {"large equirect", Layout::Equirect, Kind::Equirect, 1024, 512},
                          {"cross", Layout::HorizontalCross, Kind::Cross, 512, 384},
                          {"angular", Layout::Angular, Kind::Angular, 384, 384},
                          {"mirror ball", Layout::MirrorBall, Kind::MirrorBall, 384, 384}};
    constexpr int kSize = 48;
    const Turn turns[] = {{90, 0}, {-30, 0}, {0, 35}, {-120, -60}, {45, 90}};
    for (const Turn &turn : turns) {
        const std::vector<uint8_t> want = expected_turned_map(kSize, turn);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at yaw " + std::to_string(turn.yawDegrees) + ", pitch " +
                         std::to_string(turn.pitchDegrees));
            ConvertOptions options = options_for(kSize, c.kind);
            options.yawDegrees = turn.yawDegrees;
            options.pitchDegrees = turn.pitchDegrees;
            const std::vector<uint8_t> map = convert(stream(direction_rgba(c.layout, c.width, c.height)), options);
            int worst = 0;
            for (int row = 0; row < kSize; ++row)
                for (int column = 0; column < kSize; ++column) {
                    const double x = 2 * (column + 0.5) / kSize - 1, y = 2 * (row + 0.5) / kSize - 1;
                    if (std::hypot(x, y) > 1 - 4.0 / kSize) continue;  // away from the rim
                    const uint8_t *got = map.data() + (size_t(row) * kSize + column) * 4;
                    const uint8_t *w = want.data() + (size_t(row) * kSize + column) * 3;
                    if (near_fold(c.layout, column, row, kSize, turn)) continue;
                    worst = std::max({worst, std::abs(got[2] - w[0]), std::abs(got[1] - w[1]), std::abs(got[0] - w[2])});
                }
            EXPECT_LE(worst, 3);
        }
    }
}

TEST(Conversion, PicturesOverTheLimitAreRefusedFromTheHeader) {
    for (const auto &size : {std::pair<int, int>{65536, 32769}, {2147483647, 2}}) {
        envmap::ReducingSink sink(Kind::Auto, 256);
        envmap::PictureInfo info;
        info.width = size.first, info.height = size.second;
        const std::string error = sink.begin(info);
        EXPECT_NE(error.find(std::to_string(size.first) + " x " + std::to_string(size.second)), std::string::npos)
            << error;
        // The decoders' text, whichever way the claim comes.
        EXPECT_EQ(error, "the picture claims " + std::to_string(size.first) + " x " + std::to_string(size.second) +
                             " pixels; make_map converts up to 2147483648, at most 1048576 on a side");
    }
}

TEST(Conversion, AClaimOfTheMostPixelsCostsOnlyWhatItsRowsFill) {
    // 2^31 pixels claimed, eight rows given.
    envmap::ReducingSink sink(Kind::Auto, 256);
    envmap::PictureInfo info;
    info.width = 65536, info.height = 32768;
    ASSERT_EQ(sink.begin(info), "");
    std::vector<uint8_t> row(size_t(info.width) * 4, 200);
    for (int y = 0; y < 8; ++y) sink.srgb_row(y, row.data());
    envmap::Level level = sink.take_level();
    EXPECT_LE(level.bytes(), size_t(1) << 20);
    // Reduced to what a 256 map needs, the whole of it would still be
    // small beside the claim.
    EXPECT_LE(size_t(level.width()) * level.height() * sizeof(envmap::Weighted), size_t(256) << 20);

    // Nor for the largest map.
    envmap::ReducingSink large(Kind::Auto, 4096);
    ASSERT_EQ(large.begin(info), "");
    const envmap::Level whole = large.take_level();
    EXPECT_LE(size_t(whole.width()) * whole.height() * sizeof(envmap::Weighted), size_t(1) << 30);

    // A truncated picture is the decoder's error.
    std::vector<uint8_t> bgra;
    EXPECT_EQ(envmap::convert_picture(stream(direction_rgba(Layout::Equirect, 64, 32), 1, 5), options_for(16),
                                      &bgra, nullptr),
              "truncated");
}

TEST(Conversion, TheReductionFollowsTheMapSizeNotThePictures) {
    // The same world at two resolutions keeps about the same reduction.
    size_t bytes[2];
    int i = 0;
    for (const int width : {2048, 4096}) {
        envmap::ReducingSink sink(Kind::Auto, 64);
        envmap::PictureInfo info;
        info.width = width, info.height = width / 2;
        ASSERT_EQ(sink.begin(info), "");
        std::vector<uint8_t> row(size_t(width) * 4, 128);
        for (int y = 0; y < info.height; ++y) sink.srgb_row(y, row.data());
        bytes[i++] = sink.take_level().bytes();
    }
    EXPECT_LE(bytes[1], bytes[0] * 2);
}

}  // namespace
}  // namespace make_map_test
