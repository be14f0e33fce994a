// The world held in memory for the viewer: its sphere maps are make_map's
// byte for byte without the file, its quick maps show the same directions,
// its panorama puts each direction where its header says, and its calls
// run side by side on several threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

#include "city_world.h"
#include "direction_pictures.h"
#include "held_world.h"
#include "picture_writers.h"
#include "run_make_map.h"
#include "streamed_pictures.h"

namespace make_map_test {
namespace {

using envmap::ConvertOptions;
using envmap::Exposure;
using envmap::HeldWorld;
using envmap::Kind;

constexpr double kPi = 3.14159265358979323846;

// A linear colour for each direction.
using Colour = std::function<Direction(Direction)>;

// Two of these need care in picture_file: Hdr alone keeps values above 1, and TurnedPngWithAlpha
// alone is stored in another orientation than it is drawn. Tga has no case of its own in the
// switches that end in a default for it, so a new format must be given one there.
enum class Format { Png, TurnedPngWithAlpha, Jpeg, Hdr, Tga };

// Describes one input picture. The size is that of the upright picture; for TurnedPngWithAlpha,
// orientation 6 is a quarter turn, so a 1024 x 512 case is stored 512 wide and 1024 high.
struct PictureCase {
    Layout layout;
    int width, height;  // upright
    Format format;
};

// The picture file whose pixels show colour(direction) (black where they
// show nothing). TurnedPngWithAlpha is stored turned, with EXIF orientation
// 6, and has a transparent band of rows across its upper middle; it is
// interlaced, so that its rows come in parts.
envmap::Bytes picture_file(const PictureCase &c, const Colour &colour) {
    // Starts as zeros, so the pixels passed over below stay black without being written.
    std::vector<float> linear(size_t(c.width) * c.height * 3, 0.0f);
    for (int row = 0; row < c.height; ++row)
        for (int column = 0; column < c.width; ++column) {
            Direction d;
            // Some layouts have pixels that stand for no direction, such as the empty corners of a
            // cross. There d holds nothing to colour, so colour must not be called.
            if (!pixel_direction(c.layout, c.width, c.height, column, row, &d)) continue;
            const Direction rgb = colour(d);
            float *out = linear.data() + (size_t(row) * c.width + column) * 3;
            out[0] = float(rgb.x), out[1] = float(rgb.y), out[2] = float(rgb.z);
        }
    // Leaves before the 8-bit conversion, so linear values above 1, such as the sun of 60 in
    // bright_with_sun, reach the file. The other formats hold sRGB codes and go through to_srgb
    // first.
    if (c.format == Format::Hdr) return envmap::encode_hdr(linear, c.width, c.height);
    envmap::Bytes rgb(linear.size());
    for (size_t i = 0; i < linear.size(); ++i) rgb[i] = to_srgb(linear[i]);
    switch (c.format) {
    case Format::Png: return envmap::encode_png(rgb, c.width, c.height);
    case Format::Jpeg: return envmap::encode_jpeg(rgb, c.width, c.height, 95);
    case Format::TurnedPngWithAlpha: {
        // The band is cut while the picture is still upright, and the turn comes after, so it lies
        // along rows of the picture as seen. With a height of 512 it covers rows 128 to 133,
        // latitudes 45 down to about 42.9, well clear of the landmark at latitude -10 that is
        // drawn in this format.
        Rgba8 upright = with_alpha(rgb, c.width, c.height);
        for (int row = c.height / 4; row < c.height / 4 + 6; ++row)
            for (int column = 0; column < c.width; ++column) upright.at(column, row)[3] = 0;
        // The pixels are turned to match the orientation tag set below. The two must agree: with
        // only one of them, a reader that honours the tag would show the world lying on its side.
        const Rgba8 stored = stored_for(upright, 6);
        envmap::PngOptions options;
        options.alpha = true;
        options.orientation = 6;
        options.interlaced = true;
        return envmap::encode_png_with(stored.pixels, stored.width, stored.height, options);
    }
    default: return envmap::encode_tga(rgb, c.width, c.height);
    }
}

// The name is used both to write the picture and to load it, so both uses must come from here. The
// two PNG formats share the default name.
std::string file_name(Format format) {
    switch (format) {
    case Format::Jpeg: return "world.jpg";
    case Format::Hdr: return "world.hdr";
    case Format::Tga: return "world.tga";
    default: return "world.png";
    }
}

// city_colour's values are treated as sRGB-coded, while a Colour must be linear, so they are
// decoded here; 0.5 becomes about 0.214. picture_file codes them again for the 8-bit formats.
Direction city(Direction d) {
    const envmap::Vec c = envmap::city_colour({d.x, d.y, d.z});
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return {linear(c.x), linear(c.y), linear(c.z)};
}

// Direction colours four times too bright, with a sun of 60 near the zenith.
Direction bright_with_sun(Direction d) {
    const Direction c = direction_colour(d);
    // y points up, so y > 0.99 is a cap of about 8 degrees around the zenith (the arc cosine of
    // 0.99). The sun is added equally to the three channels, on top of the colour already there.
    const double sun = d.y > 0.99 ? 60 : 0;
    return {4 * c.x + sun, 4 * c.y + sun, 4 * c.z + sun};
}

// Builds the options for one view. Pitch comes last, so a pitched view has to spell out size,
// exposure and EV too, as in view(30, 64, Exposure::Default, 0, -40).
ConvertOptions view(double yaw, int size = 64, Exposure exposure = Exposure::Default, double ev = 0,
                    double pitch = 0) {
    ConvertOptions options;
    options.yawDegrees = yaw;
    options.pitchDegrees = pitch;
    options.size = size;
    options.exposure = exposure;
    options.ev = ev;
    return options;
}

// Uses EXPECT because the fatal ASSERT macros can't be used in a function that returns a value. A
// failed load is recorded but the test runs on, so callers must check the pointer with ASSERT_TRUE
// before using it.
std::unique_ptr<HeldWorld> held_or_fail(const std::string &path, const ConvertOptions &options) {
    std::unique_ptr<HeldWorld> world;
    const std::string error = HeldWorld::load(path, options, &world);
    EXPECT_EQ(error, "");
    // The error text and the pointer must tell the same story: a world exactly when the text is
    // empty.
    EXPECT_EQ(error.empty(), world != nullptr);
    return world;
}

// For each picture, makes the expected maps from the file first, then loads the world, deletes the
// file and asks the world for the same views. The comparison is exact, so any difference in
// rounding, sampling or exposure between the two paths fails the test.
TEST(HeldWorld, MapsAreMakeMapsByteForByteWithoutTheFile) {
    struct Case {
        const char *name;
        PictureCase picture;
        Colour colour;
        ConvertOptions load;
        std::vector<ConvertOptions> views;  // Fixed at NaN: report().ev + 0.5
    };
    // Marks views whose EV depends on the picture's report, which isn't known when the table is
    // written. Both loops below must replace it before the options are used, since a Fixed
    // exposure at NaN is refused.
    const double nan = std::nan("");
    ConvertOptions angular = view(0);
    angular.projection = Kind::Angular;
    // The load itself settles on an automatic exposure here, so that the views left at
    // Exposure::Default are checked against a world whose loading options weren't the default.
    ConvertOptions autoExposure = view(25, 64, Exposure::Auto);
    const Case cases[] = {
        {"city jpeg",
         {Layout::Equirect, 1024, 512, Format::Jpeg},
         city,
         view(0),
         {view(0), view(90), view(-137.25, 64, Exposure::Fixed, 1.5), view(45, 64, Exposure::Auto), view(10, 32),
          view(0, 64, Exposure::Fixed, nan), view(30, 64, Exposure::Default, 0, -40)}},
        {"bright hdr, automatic exposure",
         {Layout::Equirect, 512, 256, Format::Hdr},
         bright_with_sun,
         autoExposure,
         {view(25, 64, Exposure::Auto), view(200), view(200, 64, Exposure::Fixed, nan), view(0, 128),
          view(-60, 64, Exposure::Auto, 0, 70)}},
        {"turned png with alpha", {Layout::Equirect, 512, 256, Format::TurnedPngWithAlpha}, direction_colour, view(0),
         {view(0), view(-90)}},
        {"horizontal cross", {Layout::HorizontalCross, 512, 384, Format::Png}, direction_colour, view(0),
         {view(0), view(45), view(45, 64, Exposure::Default, 0, 15)}},
        {"angular hdr", {Layout::Angular, 256, 256, Format::Hdr}, direction_colour, angular,
         {view(0), view(180)}},
        {"mirror-ball tga", {Layout::MirrorBall, 256, 256, Format::Tga}, direction_colour, view(0),
         {view(0), view(90)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch dir;
        const std::string path = dir.file(file_name(c.picture.format));
        dir.write(file_name(c.picture.format), picture_file(c.picture, c.colour));
        envmap::ConvertReport want;
        std::vector<uint8_t> map;
        // This conversion is run for its report, which the held world's report must equal later;
        // its map is overwritten by the next conversion.
        ASSERT_EQ(envmap::convert_picture_file(path, c.load, &map, &want), "");
        // make_map's maps first; then the file goes before the world makes its own.
        std::vector<std::vector<uint8_t>> wanted;
        for (ConvertOptions options : c.views) {
            // The file is read anew for each view, so the layout must be named each time. The
            // second loop doesn't do this: there the maps match only if the world goes by the
            // layout settled at load.
            options.projection = c.load.projection;
            if (std::isnan(options.ev)) options.ev = want.ev + 0.5;
            ASSERT_EQ(envmap::convert_picture_file(path, options, &map, nullptr), "");
            wanted.push_back(map);
        }
        const std::unique_ptr<HeldWorld> world = held_or_fail(path, c.load);
        ASSERT_TRUE(world);
        // From here on the world has nothing to read from disk under this path, so a map that
        // depended on opening the file again would fail. The unlink must stay after the load and
        // after the expected maps.
        ASSERT_EQ(unlink(path.c_str()), 0);
        const envmap::ConvertReport &got = world->report();
        EXPECT_EQ(got.format, want.format);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.projection, want.projection);
        // Compared exactly, not within a tolerance: the views marked NaN take want.ev + 0.5 in one
        // loop and got.ev + 0.5 in the other, and their maps can be asked to match bytewise only
        // if the two are equal.
        EXPECT_EQ(got.ev, want.ev);
        EXPECT_EQ(got.evAuto, want.evAuto);
        for (size_t i = 0; i < c.views.size(); ++i) {
            ConvertOptions options = c.views[i];
            SCOPED_TRACE("yaw " + std::to_string(options.yawDegrees) + ", pitch " + std::to_string(options.pitchDegrees) +
                         ", size " + std::to_string(options.size));
            if (std::isnan(options.ev)) options.ev = got.ev + 0.5;
            ASSERT_EQ(world->sphere_map(options, &map), "");
            EXPECT_TRUE(map == wanted[i]);
        }
    }
}

// Writes six face files, then has convert_cube_files and HeldWorld::load_cube each put them
// together, and compares the turns they report and the maps they make. A last load with one face
// missing checks how failure is told.
TEST(HeldWorld, SixFacesAreHeldAsTheCrossMakeMapMakesOfThem) {
    // The faces cut from the horizontal cross of the direction world, the
    // up face turned a quarter turn, so that the turn must be found.
    const int n = 96;
    const Scratch dir;
    envmap::FaceFiles files;
    // Column and row place the face in the cross's grid of 4 x 3 cells, counted from the top-left.
    struct Cell {
        envmap::CubeFace face;
        int column, row;
    };
    for (const Cell &cell : {Cell{envmap::kLeft, 0, 1}, Cell{envmap::kFront, 1, 1}, Cell{envmap::kRight, 2, 1},
                             Cell{envmap::kBack, 3, 1}, Cell{envmap::kUp, 1, 0}, Cell{envmap::kDown, 1, 2}}) {
        envmap::Bytes rgb(size_t(n) * n * 3);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Up: stored turned anticlockwise, so a clockwise turn brings it back.
                const int x = cell.face == envmap::kUp ? n - 1 - j : i, y = cell.face == envmap::kUp ? i : j;
                Direction d;
                // Maps a face pixel to the pixel of the 384 x 288 cross that it is cut from: the
                // right face, column 2 and row 1, starts at (192, 96). For the up face the stored
                // top-left pixel comes from x = 95, y = 0 of its cell, the upright face's
                // top-right corner. The six cells used are the filled ones, so a direction must be
                // found for each pixel.
                ASSERT_TRUE(pixel_direction(Layout::HorizontalCross, 4 * n, 3 * n, cell.column * n + x, cell.row * n + y, &d));
                const Direction c = direction_colour(d);
                uint8_t *out = rgb.data() + (size_t(j) * n + i) * 3;
                out[0] = to_srgb(c.x), out[1] = to_srgb(c.y), out[2] = to_srgb(c.z);
            }
        const std::string name = "face" + std::to_string(int(cell.face)) + ".png";
        dir.write(name, envmap::encode_png(rgb, n, n));
        files[size_t(cell.face)] = dir.file(name);
    }
    // Left at its defaults, which leave the turns to be found from the pictures; the check for
    // Chosen::Found below relies on that.
    const envmap::CubeTurns found;
    envmap::ConvertReport wantReport;
    envmap::CubeReport wantCube, gotCube;
    std::vector<uint8_t> want, got;
    ASSERT_EQ(envmap::convert_cube_files(files, found, view(0), &want, &wantReport, &wantCube), "");
    std::unique_ptr<HeldWorld> world;
    ASSERT_EQ(HeldWorld::load_cube(files, found, view(0), &world, &gotCube), "");
    ASSERT_TRUE(world);
    // The turns are compared with what convert_cube_files reports rather than with fixed numbers,
    // so this shows agreement between the two paths; the maps below depend on the same turns.
    EXPECT_EQ(gotCube.up.quarterTurns, wantCube.up.quarterTurns);
    EXPECT_EQ(gotCube.up.chosen, envmap::FaceTurn::Chosen::Found);
    EXPECT_EQ(gotCube.down.quarterTurns, wantCube.down.quarterTurns);
    // The size reported for six faces is that of one face, 96 x 96, not that of the 384 x 288
    // cross, although the projection is reported as a cross.
    EXPECT_EQ(world->report().width, n);
    EXPECT_EQ(world->report().height, n);
    EXPECT_EQ(world->report().projection, Kind::Cross);
    for (const ConvertOptions &options : {view(0), view(60, 64, Exposure::Default, 0, 20)}) {
        ASSERT_EQ(envmap::convert_cube_files(files, found, options, &want, nullptr, &wantCube), "");
        ASSERT_EQ(world->sphere_map(options, &got), "");
        EXPECT_TRUE(got == want) << "yaw " << options.yawDegrees;
    }
    // world still holds the cube loaded above, so the check that it is empty afterwards shows that
    // a failed load clears the caller's pointer rather than leaving the earlier world in it.
    files[size_t(envmap::kDown)] = dir.file("missing.png");
    EXPECT_NE(HeldWorld::load_cube(files, found, view(0), &world, &gotCube), "");
    EXPECT_FALSE(world);
    EXPECT_EQ(gotCube.failedFace, int(envmap::kDown));
}

// Runs each bad input through convert_picture_file and through HeldWorld::load and asks for the
// same message, so a change of wording in one path must reach the other.
TEST(HeldWorld, ALoadThatFailsSaysWhyAsMakeMapDoes) {
    struct Case {
        const char *name;
        envmap::Bytes bytes;  // none: no file
        Kind projection;
    };
    // A plain grey picture twice as wide as high. Whole, it serves as the picture that can't be
    // read as a cross; its first half serves as a file that begins as a PNG but ends too soon.
    const envmap::Bytes equirect = envmap::encode_png(envmap::Bytes(64 * 32 * 3, 128), 64, 32);
    envmap::Bytes cut = equirect;
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"no file", {}, Kind::Auto},
        {"not a picture", envmap::Bytes(100, 'x'), Kind::Auto},
        {"cut short", cut, Kind::Auto},
        {"not a cross", equirect, Kind::Cross},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch dir;
        // With no bytes nothing is written, so the path below names a file that doesn't exist.
        if (!c.bytes.empty()) dir.write("picture.png", c.bytes);
        ConvertOptions options = view(0);
        options.projection = c.projection;
        std::vector<uint8_t> map;
        const std::string want = envmap::convert_picture_file(dir.file("picture.png"), options, &map, nullptr);
        // Without this, an input that both paths accepted would give two empty messages and pass
        // as agreement.
        ASSERT_NE(want, "");
        std::unique_ptr<HeldWorld> world;
        EXPECT_EQ(HeldWorld::load(dir.file("picture.png"), options, &world), want);
        EXPECT_FALSE(world);
    }
}

// Checks refusals at load and then on a good world. Size 100 lies between 64 and 128, which other
// tests here use, so it is turned down for more than being too small or too large.
TEST(HeldWorld, CallsOutsideWhatMakeMapTakesAreRefused) {
    const Scratch dir;
    dir.write("world.png", picture_file({Layout::Equirect, 128, 64, Format::Png}, direction_colour));
    std::unique_ptr<HeldWorld> world;
    EXPECT_NE(HeldWorld::load(dir.file("world.png"), view(0, 100), &world), "");
    EXPECT_FALSE(world);
    world = held_or_fail(dir.file("world.png"), view(0));
    ASSERT_TRUE(world);
    // A recognisable content for the output. The refused calls below all share it, and the last
    // check shows that none of them cleared, resized or wrote it.
    std::vector<uint8_t> bytes = {1, 2, 3};
    for (const ConvertOptions &options : {view(0, 8), view(0, 8192), view(std::nan("")),
                                          view(0, 64, Exposure::Fixed, std::nan(""))}) {
        EXPECT_NE(world->sphere_map(options, &bytes), "");
        EXPECT_NE(world->quick_sphere_map(options, &bytes), "");
    }
    for (int width : {0, 1, 96, 2 * HeldWorld::kMostPanoramaWidth}) EXPECT_NE(world->panorama(width, 0, &bytes), "");
    EXPECT_NE(world->panorama(64, std::nan(""), &bytes), "");
    EXPECT_EQ(bytes, std::vector<uint8_t>({1, 2, 3}));  // untouched
}

// Decodes one sRGB code to linear light. Codes 0 to 10 fall on the straight part of the curve, as
// 10 / 255 is about 0.0392. One step at the top, from 254 to 255, is about 0.009 in linear light,
// which is what the limit of 0.01 below leaves room for.
double linear_of(uint8_t code) {
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Differences in linear light between two maps' texels inside the disc,
// away from its outermost two rings: the mean and the largest.
void inside_differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int size, double *mean,
                        double *largest) {
    double sum = 0;
    int count = 0;
    *largest = 0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            // The texel's centre, with the map's side running from -1 to 1 and the disc's rim at
            // radius 1. A texel is 2 / size wide, so 4 / size is two texels: for a map of 256,
            // texels beyond radius 0.984 are left out.
            const double x = (column + 0.5) * 2 / size - 1, y = (row + 0.5) * 2 / size - 1;
            if (std::sqrt(x * x + y * y) > 1 - 4.0 / size) continue;
            for (int c = 0; c < 3; ++c) {
                // Four bytes a texel, of which the first three are compared and the fourth passed
                // over. The order of the colours doesn't matter as long as both maps have the same
                // one.
                const size_t at = (size_t(row) * size + column) * 4 + c;
                const double d = std::fabs(linear_of(a[at]) - linear_of(b[at]));
                sum += d, ++count, *largest = std::max(*largest, d);
            }
        }
    *mean = sum / count;
}

// Compares quick_sphere_map with sphere_map on the same held world, turned three ways. The angular
// picture's layout is named because it has the same square shape as the mirror ball, which is left
// to Kind::Auto.
TEST(HeldWorld, QuickMapsAgreeWithFullOnesOverASmoothWorld) {
    struct Case {
        PictureCase picture;
        Kind projection;
        double largest;  // in linear light; the mean stays within a tenth of a percent
    };
    // From measurement: the largest differences are one 8-bit step in the
    // brights (0.009), but for a mirror ball where its picture squeezes
    // the world most, near its rim (0.06).
    const Case cases[] = {
        {{Layout::Equirect, 1024, 512, Format::Png}, Kind::Auto, 0.01},
        {{Layout::HorizontalCross, 768, 576, Format::Png}, Kind::Auto, 0.01},
        {{Layout::Angular, 512, 512, Format::Png}, Kind::Angular, 0.01},
        {{Layout::MirrorBall, 512, 512, Format::Png}, Kind::Auto, 0.08},
    };
    for (const Case &c : cases) {
        const Scratch dir;
        dir.write("world.png", picture_file(c.picture, direction_colour));
        ConvertOptions options = view(0, 256);
        options.projection = c.projection;
        const std::unique_ptr<HeldWorld> world = held_or_fail(dir.file("world.png"), options);
        ASSERT_TRUE(world);
        for (const std::pair<double, double> &turn : {std::make_pair(0.0, 0.0), {73.5, 0.0}, {-160.0, -35.0}}) {
            const double yaw = turn.first;
            SCOPED_TRACE(std::string(envmap::kind_name(world->report().projection)) + ", yaw " + std::to_string(yaw));
            options.yawDegrees = yaw;
            options.pitchDegrees = turn.second;
            std::vector<uint8_t> full, quick;
            ASSERT_EQ(world->sphere_map(options, &full), "");
            ASSERT_EQ(world->quick_sphere_map(options, &quick), "");
            // Must hold before the comparison, which reads both maps at the same positions.
            ASSERT_EQ(quick.size(), full.size());
            double mean, largest;
            inside_differences(full, quick, 256, &mean, &largest);
            std::printf("%s, yaw %.1f, pitch %.1f: quick against full in linear light, mean %.5f, largest %.4f\n",
                        envmap::kind_name(world->report().projection), yaw, turn.second, mean, largest);
            EXPECT_LT(mean, 0.001);
            EXPECT_LT(largest, c.largest);
        }
    }
}

// Where world direction (longitude, latitude in degrees) shows: in an
// equirect panorama of the given width, and on the sphere map of a view
// turned by yaw, then pitched (OpenGL's sphere-map rule), as continuous
// pixel and texel coordinates from the top-left, first row t = 0.
struct Place {
    double x, y;
};
// Latitude is also divided by 360 because the height is half the width. Longitude 60, latitude 20
// at width 512 gives x = 240 / 360 * 512 = 341.3 and y = 70 / 360 * 512 = 99.6.
Place panorama_place(double longitude, double latitude, int width) {
    return {(longitude + 180) / 360 * width, (90 - latitude) / 360 * width};
}
Place sphere_map_place(double longitude, double latitude, double yaw, double pitch, int size) {
    // Turned back about the vertical by the yaw, then back about the
    // view's right axis by the pitch.
    const double lon = (longitude - yaw) * kPi / 180, lat = latitude * kPi / 180, p = pitch * kPi / 180;
    // Ahead is -z, right is +x and up is +y. yawed and zawed are y and z after the yaw alone; the
    // pitch then mixes these two and leaves x as it is.
    const double x = std::cos(lat) * std::sin(lon), yawed = std::sin(lat), zawed = -std::cos(lat) * std::cos(lon);
    const double y = yawed * std::cos(p) + zawed * std::sin(p), z = zawed * std::cos(p) - yawed * std::sin(p);
    // Directly behind the view z is 1, so m is 4 and the place is the map's middle. For longitude
    // 60, latitude 20, yaw 240, pitch -20, x and y come to 0 and the result is (32, 32) at size
    // 64. The direction must not be straight ahead, where m is 0 and the whole rim shows the one
    // direction; no landmark below lies there.
    const double m = 2 * std::sqrt(x * x + y * y + (z + 1) * (z + 1));
    return {(x / m + 0.5) * size, (y / m + 0.5) * size};
}

// The centre of the red in a picture of width x height (R, G, B, A or
// B, G, R, A), each pixel weighed by how far its red exceeds its green.
Place red_centre(const std::vector<uint8_t> &pixels, int width, int height, int red) {
    // sx and sy are weighted sums of pixel centres, hence the added 0.5, and sw is the total
    // weight. The mean is taken straight across the picture, so the red must not straddle a
    // panorama's left and right edges, where the two halves would average to the middle.
    double sx = 0, sy = 0, sw = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const uint8_t *p = pixels.data() + (size_t(row) * width + column) * 4;
            // Green is byte 1 in both orders, so only the place of red has to be passed in. Grey
            // pixels have equal red and green and weigh nothing; the difference is an int, so one
            // below zero is cut to 0 instead of wrapping.
            const double w = std::max(0, p[red] - p[1]);
            sx += w * (column + 0.5), sy += w * (row + 0.5), sw += w;
        }
    // With no red at all there is nothing to divide by. (-1, -1) lies outside the picture, so the
    // comparison with the expected place fails instead of passing by chance.
    return sw > 0 ? Place{sx / sw, sy / sw} : Place{-1, -1};
}

// Draws a red disc at a known direction in each layout, then looks for its centre in the panorama
// and in the full and quick maps. The expected places are worked out by panorama_place and
// sphere_map_place, so a mirrored axis or a turn of the wrong sign shows even if the maps agree
// with each other.
TEST(HeldWorld, ALandmarkLandsWhereDocumentedInThePanoramaAndTheMaps) {
    struct Case {
        const char *name;
        PictureCase picture;
        double longitude, latitude, yaw, pitch;
    };
    // The view turned away from the landmark puts it in the middle of the
    // map: yaw its longitude + 180, pitch minus its latitude.
    const Case cases[] = {
        {"equirect, behind the view", {Layout::Equirect, 1024, 512, Format::Jpeg}, 60, 20, 240, -20},
        {"equirect, to the right", {Layout::Equirect, 1024, 512, Format::Jpeg}, -100, -30, -190, 0},
        {"equirect, looking down", {Layout::Equirect, 1024, 512, Format::Jpeg}, 10, 50, 170, -75},
        {"turned, to the left", {Layout::Equirect, 1024, 512, Format::TurnedPngWithAlpha}, 30, -10, 110, 0},
        {"cross", {Layout::HorizontalCross, 768, 576, Format::Png}, 150, 45, 0, 30},
        {"angular", {Layout::Angular, 512, 512, Format::Hdr}, -45, 10, 120, 0},
        {"mirror ball", {Layout::MirrorBall, 512, 512, Format::Tga}, 100, -25, -80, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double lon = c.longitude * kPi / 180, lat = c.latitude * kPi / 180;
        // The same axes as in sphere_map_place, and of unit length, so that the dot product with a
        // direction is the cosine of the angle between them.
        const Direction mark = {std::cos(lat) * std::sin(lon), std::sin(lat), -std::cos(lat) * std::cos(lon)};
        // Grey, with a red disc of 5 degrees around the landmark.
        const Colour colour = [&](Direction d) {
            const bool on = d.x * mark.x + d.y * mark.y + d.z * mark.z > std::cos(5 * kPi / 180);
            return on ? Direction{0.8, 0.02, 0.02} : Direction{0.2, 0.2, 0.2};
        };
        const Scratch dir;
        dir.write(file_name(c.picture.format), picture_file(c.picture, colour));
        ConvertOptions options = view(c.yaw);
        options.pitchDegrees = c.pitch;
        if (c.picture.layout == Layout::Angular) options.projection = Kind::Angular;
        const std::unique_ptr<HeldWorld> world = held_or_fail(dir.file(file_name(c.picture.format)), options);
        ASSERT_TRUE(world);

        constexpr int kWidth = 512;
        std::vector<uint8_t> panorama;
        ASSERT_EQ(world->panorama(kWidth, 0, &panorama), "");
        ASSERT_EQ(panorama.size(), size_t(kWidth) * kWidth / 2 * 4);
        // The panorama holds red in byte 0, while the maps below hold it in byte 2. The allowance
        // of one pixel is 360 / 512, about 0.7 degrees.
        const Place want = panorama_place(c.longitude, c.latitude, kWidth), got = red_centre(panorama, kWidth, kWidth / 2, 0);
        EXPECT_NEAR(got.x, want.x, 1.0);
        EXPECT_NEAR(got.y, want.y, 1.0);

        const Place onMap = sphere_map_place(c.longitude, c.latitude, c.yaw, c.pitch, 64);
        std::vector<uint8_t> full, quick;
        ASSERT_EQ(world->sphere_map(options, &full), "");
        ASSERT_EQ(world->quick_sphere_map(options, &quick), "");
        for (const std::vector<uint8_t> *map : {&full, &quick}) {
            const Place seen = red_centre(*map, 64, 64, 2);
            EXPECT_NEAR(seen.x, onMap.x, 0.5) << (map == &full ? "full" : "quick");
            EXPECT_NEAR(seen.y, onMap.y, 0.5) << (map == &full ? "full" : "quick");
        }
    }
}

// At the picture's own width and EV 0 the panorama must give back the codes exactly, so any
// resampling, shift of a pixel or change in the round trip through linear light is counted.
TEST(HeldWorld, APanoramaAtThePicturesOwnWidthIsThePicture) {
    // Noise, so that a pixel taken from a neighbour shows.
    const int width = 256, height = 128;
    envmap::Bytes rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 2654435761u) >> 13);
    const Scratch dir;
    dir.write("world.png", envmap::encode_png(rgb, width, height));
    const std::unique_ptr<HeldWorld> world = held_or_fail(dir.file("world.png"), view(0));
    ASSERT_TRUE(world);
    std::vector<uint8_t> panorama;
    ASSERT_EQ(world->panorama(width, 0, &panorama), "");
    ASSERT_EQ(panorama.size(), size_t(width) * height * 4);
    int wrong = 0;
    // The panorama has four bytes a pixel and the source three, so the two are stepped separately.
    // Mistakes are counted rather than checked one by one, which would give up to 98304 failures.
    for (size_t i = 0; i < size_t(width) * height; ++i)
        for (int c = 0; c < 3; ++c) wrong += panorama[4 * i + c] != rgb[3 * i + c];
    EXPECT_EQ(wrong, 0);
}

// Runs five calls one after another on a world, then the same five at once on that world, and asks
// for identical bytes. The mix of views, sizes, exposures and kinds of call means that working
// state shared between calls could show as a wrong result.
TEST(HeldWorld, CallsOnSeveralThreadsGiveWhatTheyGiveAlone) {
    const Scratch dir;
    dir.write("world.jpg", picture_file({Layout::Equirect, 1024, 512, Format::Jpeg}, city));
    const std::unique_ptr<HeldWorld> world = held_or_fail(dir.file("world.jpg"), view(0));
    ASSERT_TRUE(world);
    const std::vector<std::function<std::string(std::vector<uint8_t> *)>> calls = {
        [&](std::vector<uint8_t> *out) { return world->sphere_map(view(30), out); },
        [&](std::vector<uint8_t> *out) { return world->sphere_map(view(-70, 64, Exposure::Auto), out); },
        [&](std::vector<uint8_t> *out) { return world->sphere_map(view(5, 32), out); },
        [&](std::vector<uint8_t> *out) { return world->quick_sphere_map(view(100, 64, Exposure::Default, 0, 20), out); },
        [&](std::vector<uint8_t> *out) { return world->panorama(256, world->report().ev + 1, out); },
    };
    // Sized before any thread starts, so no element moves while threads write; each thread has its
    // own slot in together and in errors.
    std::vector<std::vector<uint8_t>> alone(calls.size()), together(calls.size());
    for (size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i](&alone[i]), "");
    std::vector<std::string> errors(calls.size());
    std::vector<std::thread> threads;
    // i is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and must outlive them, so the joins come before any check that could leave the
    // test; destroying a thread that hasn't been joined ends the program.
    for (size_t i = 0; i < calls.size(); ++i) threads.emplace_back([&, i] { errors[i] = calls[i](&together[i]); });
    for (std::thread &thread : threads) thread.join();
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_TRUE(together[i] == alone[i]) << "call " << i;
    }
}

}  // namespace
}  // namespace make_map_test
