// make_map's command line on its own: which words give which conversion
// settings, what each wrong one is told, and the line printed on success.
#include <gtest/gtest.h>

#include <functional>

#include "make_map_options.h"
#include "make_map_summary.h"

namespace make_map_test {
namespace {

// What one command line comes to. The problem may be set by either of the two reading stages;
// while the first one fails, the options keep their defaults.
struct Read {
    std::string problem;
    MakeMapOptions options;
};

// Takes the words as a user would type them after the program's name. They come by value because
// the name has to go in front: parsing gets an argv whose first entry is the program itself.
Read read(std::vector<const char *> words) {
    words.insert(words.begin(), "make_map");
    cli::Arguments arguments;
    Read result;
    // The count includes the inserted name, so "-q -q" is passed as 3 words. Unlike main's argv,
    // this array has no null pointer after its last word, so the count alone marks its end.
    const cli::Request request = cli::parse(int(words.size()), words.data(), make_map_option_rules(),
                                            &arguments, &result.problem);
    // Only a request to run goes on to the second stage, whose answer then replaces whatever the
    // parser left in the problem. Otherwise the parser's own message is what the caller sees.
    if (request == cli::Request::Run)
        result.problem = read_make_map_options(arguments, &result.options);
    return result;
}

using envmap::Exposure;
using envmap::Kind;

// The defaults are pinned first, because several rows below rely on them for settings their words
// leave alone. Each row is read from scratch, so nothing carries over from one row to the next.
TEST(MakeMapOptions, WordsReachTheConversion) {
    const MakeMapOptions defaults = read({}).options;
    EXPECT_EQ(defaults.output, "map.tga");
    EXPECT_EQ(defaults.from, "");
    EXPECT_EQ(defaults.preview, "");
    EXPECT_FALSE(defaults.quiet);
    EXPECT_EQ(defaults.convert.size, 256);
    EXPECT_EQ(defaults.convert.projection, Kind::Auto);
    EXPECT_EQ(defaults.convert.exposure, Exposure::Default);
    EXPECT_EQ(defaults.convert.yawDegrees, 0);
    EXPECT_EQ(defaults.convert.pitchDegrees, 0);

    // A predicate instead of a whole expected MakeMapOptions lets a row name just the settings its
    // words should reach, so a new option does not mean editing the old rows.
    struct Case {
        std::vector<const char *> words;
        std::function<bool(const MakeMapOptions &)> holds;
    };
    // The ends of the ranges are allowed values: 64 for the exposure, 360 and -360 for the angles.
    // Their neighbours 65, 361 and -360.5 are refused in the next test, so a changed limit has to
    // be changed in both tables.
    const Case cases[] = {
        {{"--from", "p.hdr", "-e", "auto"},
         [](const MakeMapOptions &o) { return o.from == "p.hdr" && o.convert.exposure == Exposure::Auto; }},
        {{"--from=p.hdr", "-e", "-1.5"},
         [](const MakeMapOptions &o) {
             // Comparing with == is exact here, since -1.5 has an exact binary form; a row with a
             // value such as -1.4 would rest on both sides rounding alike.
             return o.convert.exposure == Exposure::Fixed && o.convert.ev == -1.5;
         }},
        {{"--from", "p.hdr", "--exposure=64"},
         [](const MakeMapOptions &o) { return o.convert.ev == 64; }},
        {{"--from", "p.hdr", "--yaw", "-90"},
         [](const MakeMapOptions &o) { return o.convert.yawDegrees == -90; }},
        {{"--from", "p.hdr", "--yaw=360"},
         [](const MakeMapOptions &o) { return o.convert.yawDegrees == 360; }},
        {{"--from", "p.hdr", "--pitch", "-12.5", "--yaw", "7"},
         [](const MakeMapOptions &o) { return o.convert.pitchDegrees == -12.5 && o.convert.yawDegrees == 7; }},
        {{"--from", "p.hdr", "--pitch=-360"},
         [](const MakeMapOptions &o) { return o.convert.pitchDegrees == -360 && o.convert.yawDegrees == 0; }},
        {{"--from", "p.jpg", "-p", "angular"},
         [](const MakeMapOptions &o) { return o.convert.projection == Kind::Angular; }},
        {{"--from", "p.jpg", "--projection=mirror-ball"},
         [](const MakeMapOptions &o) { return o.convert.projection == Kind::MirrorBall; }},
        {{"-s", "4096", "out.tga"},
         [](const MakeMapOptions &o) { return o.convert.size == 4096 && o.output == "out.tga"; }},
        {{"-s16"}, [](const MakeMapOptions &o) { return o.convert.size == 16; }},
        {{"-o", "x.tga"}, [](const MakeMapOptions &o) { return o.output == "x.tga"; }},
        {{"--preview", "p.png", "-q"},
         [](const MakeMapOptions &o) { return o.preview == "p.png" && o.quiet; }},
        {{"--", "-x.tga"}, [](const MakeMapOptions &o) { return o.output == "-x.tga"; }},
        // Six faces: the five words after the first are faces too, a sixth
        // is the map.
        {{"--from", "s_nz.png", "s_pz.png", "s_ny.png", "s_py.png", "s_nx.png", "s_px.png", "m.tga"},
         [](const MakeMapOptions &o) {
             // The files were given in the reverse of the stored order, so the s_nz.png given
             // first must land last. Without --faces their names decide the place. A turn of -1
             // means that none was asked for, which differs from a turn of 0.
             return o.sixFaces && !o.facesInFolder && o.output == "m.tga" &&
                    o.faces == envmap::FaceFiles{"s_px.png", "s_nx.png", "s_py.png", "s_ny.png", "s_pz.png", "s_nz.png"} &&
                    o.cube.turns.up == -1 && o.cube.turns.down == -1;
         }},
        {{"--faces=-z,+z,-y,+y,-x,+x", "--from", "0", "1", "2", "3", "4", "5", "--up-turn", "270", "--down-turn=0"},
         [](const MakeMapOptions &o) {
             // With --faces the position decides: "0" is paired with -z and goes to the last
             // place, "5" with +x and goes to the first. Turns are kept as quarters, so 270
             // becomes 3.
             return o.faces == envmap::FaceFiles{"5", "4", "3", "2", "1", "0"} && o.cube.turns.up == 3 &&
                    o.cube.turns.down == 0 && o.output == "map.tga";
         }},
    };
    for (const Case &c : cases) {
        const Read r = read(c.words);
        // Needs at least one word in every row; the empty command line is covered by the defaults
        // above.
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(r.problem, "");
        EXPECT_TRUE(c.holds(r.options));
    }
}

// Compares whole messages, so any change of wording shows here. They name the long option even
// where the short one was typed: "-e 65" is told about --exposure.
TEST(MakeMapOptions, EachWrongWordIsNamed) {
    // Some values are near misses. 0x100 would be 256, a valid size, but only in hexadecimal; 8
    // and 8192 are powers of two just outside the range; nan is neither below -64 nor above 64, so
    // a check for those two alone would let it through.
    const std::pair<std::vector<const char *>, const char *> cases[] = {
        {{"--projection", "cross"}, "--projection applies only with --from"},
        {{"-e", "1"}, "--exposure applies only with --from"},
        {{"--yaw", "5"}, "--yaw applies only with --from"},
        {{"--pitch", "5"}, "--pitch applies only with --from"},
        {{"--from", "p", "-e", "65"},
         "bad value for --exposure: \"65\" (expected a number from -64 to 64, or auto)"},
        {{"--from", "p", "-e", "AUTO"},
         "bad value for --exposure: \"AUTO\" (expected a number from -64 to 64, or auto)"},
        {{"--from", "p", "-e", "nan"},
         "bad value for --exposure: \"nan\" (expected a number from -64 to 64, or auto)"},
        {{"--from", "p", "--yaw", "361"},
         "bad value for --yaw: \"361\" (expected degrees from -360 to 360)"},
        {{"--from", "p", "--pitch", "-360.5"},
         "bad value for --pitch: \"-360.5\" (expected degrees from -360 to 360)"},
        {{"--from", "p", "-p", "foo"},
         "bad value for --projection: \"foo\" (expected one of auto, equirect, cross, angular, "
         "mirror-ball)"},
        {{"-s", "100"}, "bad value for --size: \"100\" (expected a power of two from 16 to 4096)"},
        {{"-s", "8"}, "bad value for --size: \"8\" (expected a power of two from 16 to 4096)"},
        {{"-s", "8192"}, "bad value for --size: \"8192\" (expected a power of two from 16 to 4096)"},
        {{"-s", "0x100"}, "bad value for --size: \"0x100\" (expected a power of two from 16 to 4096)"},
        {{"--from", ""}, "bad value for --from: \"\" (expected a file name)"},
        {{"--preview", ""}, "bad value for --preview: \"\" (expected a file name)"},
        {{""}, "bad value for OUT.tga: \"\" (expected a file name)"},
        {{"a.tga", "b.tga"}, "more than one OUT.tga (\"a.tga\" and \"b.tga\")"},
        {{"-o", "a.tga", "b.tga"}, "more than one OUT.tga (\"a.tga\" and \"b.tga\")"},
        {{"--from", "--size", "64"}, "--from needs a value"},
        {{"-q", "-q"}, "--quiet given twice"},
        {{"--from", "a", "b", "c"}, "--from takes one picture, six faces or a folder of them, not 3 files"},
        {{"--from", "0", "1", "2", "3", "4", "5", "--faces", "px,px,py,ny,pz,nz"},
         "bad value for --faces: \"px,px,py,ny,pz,nz\" (expected the six faces once each, such as "
         "+x,-x,+y,-y,+z,-z)"},
        {{"--from", "0", "1", "2", "3", "4", "5", "-p", "cross", "--faces", "+x,-x,+y,-y,+z,-z"},
         "--projection does not apply to six faces"},
        {{"--from", "0", "1", "2", "3", "4", "5", "--faces", "+x,-x,+y,-y,+z,-z", "a.tga", "b.tga"},
         "more than one OUT.tga (\"a.tga\" and \"b.tga\")"},
        {{"--from", "0", "1", "2", "3", "", "5", "--faces", "+x,-x,+y,-y,+z,-z"},
         "bad value for --from: \"\" (expected a file name)"},
        {{"--from", "p.png", "--down-turn", "90"}, "--down-turn applies only to six faces"},
        {{"--up-turn", "-90"}, "bad value for --up-turn: \"-90\" (expected 0, 90, 180 or 270)"},
    };
    for (const auto &[words, problem] : cases) {
        // The expected message labels the row, as the words can be a single empty one.
        SCOPED_TRACE(problem);
        EXPECT_EQ(read(words).problem, problem);
    }
}

// The reports are filled in by hand and no picture is converted, so this pins only the wording,
// rounding and escaping of the line.
TEST(MakeMapOptions, TheSuccessLineSaysWhatWasDone) {
    envmap::ConvertReport report;
    report.format = "Radiance HDR";
    report.width = 2048;
    report.height = 1024;
    report.projection = Kind::Equirect;
    report.ev = 1.26;
    report.evAuto = true;
    EXPECT_EQ(conversion_summary("city.hdr", report, "map.tga", 256, ""),
              "make_map: city.hdr: 2048 x 1024 Radiance HDR, equirect, EV +1.3 (auto) -> map.tga "
              "256 x 256\n");
    // The values follow the order of the report's members, so reordering those breaks these lines.
    // The yaw and pitch left out here return to their initial values. An EV of -0.75 is printed to
    // one decimal as -0.8.
    report = {"JPEG", 1000, 1000, Kind::MirrorBall, -0.75, false};
    // Control characters in names become \x and two hex digits, so a newline in a name cannot
    // split the line. A backslash is doubled, which keeps a real one apart from such an escape.
    EXPECT_EQ(conversion_summary("a\x1b.jpg", report, "out\n.tga", 64, "p\\.png"),
              "make_map: a\\x1b.jpg: 1000 x 1000 JPEG, mirror-ball, EV -0.8 -> out\\x0a.tga "
              "64 x 64, preview p\\\\.png\n");
    // What rounds to zero has no minus sign.
    for (const double ev : {0.0, -0.0, -0.04, 0.04}) {
        // Plain formatting to one decimal with a sign would print -0.04 as -0.0, so the sign has
        // to follow the rounded value.
        report = {"PNG", 4, 3, Kind::Cross, ev, false};
        EXPECT_EQ(conversion_summary("c.png", report, "m.tga", 16, ""),
                  "make_map: c.png: 4 x 3 PNG, cross, EV +0.0 -> m.tga 16 x 16\n");
    }
    // The view's angles to two decimals at most; one that rounds to zero
    // (a denormal, say) is left out.
    const struct {
        double yaw, pitch;
        // The text expected between the EV and the arrow. 359.999 rounds to 360.00 and loses its
        // trailing zeros; 0.005 is stored slightly above that value and so rounds up to 0.01,
        // while 0.0049 rounds to zero and is left out.
        const char *turn;
    } turns[] = {
        {-90, 0, ", yaw -90"},
        {0, 12.5, ", pitch +12.5"},
        {22.25, -20, ", yaw +22.25, pitch -20"},
        {1.0 / 3, 100.0 / 3, ", yaw +0.33, pitch +33.33"},
        {359.999, -0.004, ", yaw +360"},
        {-9.99989e-321, 4.9e-324, ""},
        {-0.004, 0.0049, ""},
        {0.005, 0, ", yaw +0.01"},
    };
    for (const auto &turn : turns) {
        SCOPED_TRACE(turn.turn);
        report = {"JPEG", 8, 4, Kind::Equirect, 0, false, turn.yaw, turn.pitch};
        EXPECT_EQ(conversion_summary("p.jpg", report, "m.tga", 16, ""),
                  std::string("make_map: p.jpg: 8 x 4 JPEG, equirect, EV +0.0") + turn.turn + " -> m.tga 16 x 16\n");
    }
    // 5.45 is stored slightly above that value, so it rounds up to 5.5.
    report = {"OpenEXR", 512, 512, Kind::Angular, 5.45, true};
    EXPECT_EQ(conversion_summary("probe.exr", report, "m.tga", 512, ""),
              "make_map: probe.exr: 512 x 512 OpenEXR, angular, EV +5.5 (auto) -> m.tga 512 x 512\n");
    // Six faces: the folder, or the files by face; each turn and how it was had.
    report = {"PNG and JPEG", 512, 512, Kind::Cross, 0, false};
    envmap::CubeReport cube;
    // The first value counts quarter turns, so 1 is printed as 90 degrees; the second says how the
    // turn was had and picks the words in brackets.
    cube.up = {1, envmap::FaceTurn::Chosen::Found};
    cube.down = {0, envmap::FaceTurn::Chosen::Unclear};
    const envmap::FaceFiles faces = {"r.png", "l.png", "u\x1b.png", "d.jpg", "f.png", "b.png"};
    // With a folder named, the line gives the folder and leaves out the six file names.
    EXPECT_EQ(cube_summary("sky", faces, report, cube, "m.tga", 64, ""),
              "make_map: six faces in sky: 512 x 512 PNG and JPEG, up turned 90 (found), down 0 (no turn "
              "clearly better), EV +0.0 -> m.tga 64 x 64\n");
    cube.up = {3, envmap::FaceTurn::Chosen::Given};
    cube.down = {2, envmap::FaceTurn::Chosen::Found};
    report = {"OpenEXR", 16, 16, Kind::Cross, 2.5, true};
    // Without a folder the files are listed in stored order, each name escaped as a picture's name
    // is.
    EXPECT_EQ(cube_summary("", faces, report, cube, "m.tga", 64, "p.png"),
              "make_map: six faces r.png l.png u\\x1b.png d.jpg f.png b.png: 16 x 16 OpenEXR, up turned 270 (as "
              "given), down turned 180 (found), EV +2.5 (auto) -> m.tga 64 x 64, preview p.png\n");
    // The made-up world has no source picture, so the line has no format, projection or EV.
    EXPECT_EQ(made_up_world_summary("map.tga", 256, ""), "make_map: made-up world -> map.tga 256 x 256\n");
    EXPECT_EQ(made_up_world_summary("m.tga", 16, "m.png"),
              "make_map: made-up world -> m.tga 16 x 16, preview m.png\n");
}

}  // namespace
}  // namespace make_map_test
