// Six cube face files: cut from the cross of a known world, saved under
// each naming convention with the up and down faces turned each way, they
// give the cross's own map, and the turns make_map finds are the turns
// made; faces that cannot make one cube are refused, naming the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>

#include "claiming_pictures.h"
#include "direction_pictures.h"
#include "face_names.h"
#include "picture_writers.h"
#include "run_make_map.h"
#include "streamed_pictures.h"
#include "tga_writer.h"

namespace make_map_test {
namespace {

using envmap::Bytes;

// The format and the sample type passed to encode have to agree: Png, Tga and Jpeg go with uint8_t
// samples, Hdr and Exr with float. A mismatch still compiles, and the file would then carry the
// extension of one format and the bytes of another.
enum class Format { Png, Tga, Jpeg, Hdr, Exr };

const char *extension(Format format) {
    switch (format) {
    case Format::Png: return ".png";
    case Format::Tga: return ".tga";
    case Format::Jpeg: return ".jpg";
    case Format::Hdr: return ".hdr";
    default: return ".exr";
    }
}

// A square or cross picture of R, G, B samples, top row first.
template <typename Sample>
struct Rgb {
    // Pixels are packed without row padding, so values must hold width * height * 3 samples. The
    // helpers below set the size and the samples separately and nothing checks that they agree.
    int width = 0, height = 0;
    std::vector<Sample> values;
    // Points at the red sample of (x, y), with no range check. In a picture 128 wide, at(2, 1) is
    // sample (128 + 2) * 3 = 390.
    const Sample *at(int x, int y) const { return values.data() + (size_t(y) * width + x) * 3; }
};

// The n x n cell (column, row) of a cross.
template <typename Sample>
Rgb<Sample> cell(const Rgb<Sample> &cross, int column, int row, int n) {
    // Starts with the size set and no samples; the rows are appended in order, so after n rows of
    // 3 * n samples the vector fits the size.
    Rgb<Sample> face{n, n, {}};
    for (int y = 0; y < n; ++y) {
        // For the cell (2, 1) of a cross with n = 32, the first row starts at pixel (64, 32).
        const Sample *from = cross.at(column * n, row * n + y);
        face.values.insert(face.values.end(), from, from + 3 * n);
    }
    return face;
}

// Turned anticlockwise by quarter turns: the top-left corner of one turn
// goes to the bottom left.
template <typename Sample>
Rgb<Sample> turned_anticlockwise(Rgb<Sample> face, int quarterTurns) {
    // The width alone is read, so the face must be square. Zero turns give it back unchanged.
    const int n = face.width;
    for (int turn = 0; turn < quarterTurns; ++turn) {
        // A second buffer is needed because each pixel comes from another place in the face:
        // writing in place would overwrite pixels still to be read.
        Rgb<Sample> out{n, n, std::vector<Sample>(face.values.size())};
        // Output (x, y) takes input (n - 1 - y, x). With n = 32 the output's bottom left (0, 31)
        // takes input (0, 0), the old top left, and its top left (0, 0) takes input (31, 0), the
        // old top right.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) std::copy(face.at(n - 1 - y, x), face.at(n - 1 - y, x) + 3, &out.values[(size_t(y) * n + x) * 3]);
        face = out;
    }
    return face;
}

// The orientation has an effect for PNG alone; the JPEG and TGA branches ignore it. Zero, which is
// no EXIF value, means a plain PNG without the tag.
Bytes encode(const Rgb<uint8_t> &p, Format format, int orientation = 0) {
    switch (format) {
    case Format::Jpeg: return envmap::encode_jpeg(p.values, p.width, p.height, 95);
    case Format::Tga: {
        tga_writer::Picture tga;
        // At 24 bits a TGA pixel is stored blue, green, red, so the loop below swaps the first and
        // third samples of each pixel.
        tga.width = p.width, tga.height = p.height, tga.bpp = 24;
        for (size_t i = 0; i < p.values.size(); i += 3)
            tga.pixels.insert(tga.pixels.end(), {p.values[i + 2], p.values[i + 1], p.values[i]});
        return tga_writer::encode(tga);
    }
    // PNG lands here, as would the linear formats, so callers must not pair those with 8-bit
    // samples.
    default: {
        if (orientation == 0) return envmap::encode_png(p.values, p.width, p.height);
        // Stored as the EXIF orientation turns into this upright face,
        // interlaced, so that its rows come in parts.
        const Rgba8 stored = stored_for(with_alpha(p.values, p.width, p.height), orientation);
        // stored_for works on four samples a pixel, hence the alpha option. The size passed on is
        // the stored one; it comes back upright once the reader applies the orientation.
        envmap::PngOptions options;
        options.alpha = true;
        options.orientation = orientation;
        options.interlaced = true;
        return envmap::encode_png_with(stored.pixels, stored.width, stored.height, options);
    }
    }
}

// The unnamed third parameter lets save_world make the same call for either sample type; a linear
// picture is stored upright whatever is passed. Any format but Hdr is written as EXR.
Bytes encode(const Rgb<float> &p, Format format, int = 0) {
    if (format == Format::Hdr) return envmap::encode_hdr(p.values, p.width, p.height);
    std::vector<float> rgba;
    for (size_t i = 0; i < p.values.size(); i += 3)
        rgba.insert(rgba.end(), {p.values[i], p.values[i + 1], p.values[i + 2], 1.0f});
    // Tiled, so that its rows come in parts.
    envmap::ExrOptions options;
    // Tiles of 5 x 3 do not divide a 32 x 32 face: the last column of tiles is 2 pixels wide and
    // the last row 2 high, so cut-off tiles are read as well.
    options.tiled = true;
    options.tileWidth = 5, options.tileHeight = 3;
    return envmap::encode_exr(rgba, p.width, p.height, options);
}

// The cell of each face in the horizontal cross, by envmap::CubeFace.
const int kCells[envmap::kCubeFaces][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};

// A world saved as a cross (cross.EXT) and as six faces named names[face],
// the up and down faces turned anticlockwise by their quarter turns, the up
// face stored under an EXIF orientation if one is given.
template <typename Sample>
void save_world(const Scratch &dir, const Rgb<Sample> &cross, Format format,
                const std::array<std::string, envmap::kCubeFaces> &names, int upTurns, int downTurns,
                int upOrientation = 0) {
    // The cross is saved unturned and in the same format as the faces, to serve as the reference
    // their map is compared with.
    dir.write(std::string("cross") + extension(format), encode(cross, format));
    // The cross is four faces wide, so one of 128 x 96 gives faces of 32.
    const int n = cross.width / 4;
    for (int face = 0; face < envmap::kCubeFaces; ++face) {
        // The four side faces are never turned: they are the fixed frame against which the turns
        // of up and down are judged.
        const int turns = face == envmap::kUp ? upTurns : face == envmap::kDown ? downTurns : 0;
        const Rgb<Sample> saved = turned_anticlockwise(cell(cross, kCells[face][0], kCells[face][1], n), turns);
        // The EXIF orientation is put on after the quarter turns. A reader must undo it first, and
        // what is then left to find is upTurns alone.
        dir.write(names[size_t(face)], encode(saved, format, face == envmap::kUp ? upOrientation : 0));
    }
}

// The world whose colour tells the direction, as a cross of n x n faces.
Rgb<uint8_t> direction_cross(int n) {
    return {4 * n, 3 * n, direction_picture_srgb(Layout::HorizontalCross, 4 * n, 3 * n)};
}
Rgb<float> direction_cross_linear(int n) {
    // The factor 3 scales the light. Cross and faces are cut from the same picture, so an exposure
    // chosen from the light has to come out the same for both if their maps are to match.
    return {4 * n, 3 * n, direction_picture_linear(Layout::HorizontalCross, 4 * n, 3 * n, 3)};
}

// A world that changes with height, and with the bearing by no more than an
// 8-bit step: no turn of the up and down faces continues the sides
// clearly better than another.
Rgb<uint8_t> level_cross(int n) {
    // Everything starts black, and the six cells outside the cross stay so, because the loop skips
    // pixels that show no direction.
    Rgb<uint8_t> cross{4 * n, 3 * n, std::vector<uint8_t>(size_t(12) * n * n * 3, 0)};
    for (int y = 0; y < cross.height; ++y)
        for (int x = 0; x < cross.width; ++x) {
            Direction d;
            if (!pixel_direction(Layout::HorizontalCross, cross.width, cross.height, x, y, &d)) continue;
            uint8_t *rgb = &cross.values[(size_t(y) * cross.width + x) * 3];
            // For a unit direction the bearing shifts red by less than 0.003 of linear light
            // either way, while height shifts red by up to 0.1 and green by up to 0.3. Blue is
            // constant. The edges of the up and down faces therefore look nearly alike whichever
            // side they meet.
            rgb[0] = to_srgb(0.2 + 0.1 * d.y + 0.002 * (d.x + d.z)), rgb[1] = to_srgb(0.4 + 0.3 * d.y), rgb[2] = to_srgb(0.8);
        }
    return cross;
}

// Builds the names in the order of words, which must be that of envmap::CubeFace. Upper case
// touches the word alone: "Sky_", "right" and "_1" give "Sky_RIGHT_1".
std::array<std::string, envmap::kCubeFaces> named(const std::string &prefix,
                                                   const std::array<const char *, envmap::kCubeFaces> &words,
                                                   const std::string &suffix, bool upper = false) {
    std::array<std::string, envmap::kCubeFaces> names;
    for (int face = 0; face < envmap::kCubeFaces; ++face) {
        std::string word = words[size_t(face)];
        // The cast keeps toupper defined where char is signed, since it takes no negative value
        // but EOF.
        if (upper)
            for (char &c : word) c = char(std::toupper((unsigned char)c));
        names[size_t(face)] = prefix + word + suffix;
    }
    return names;
}

// These four lists share the order of envmap::CubeFace (right, left, up, down, front, back), as
// kCells does. An index is a face number, so reordering one list would save faces under the wrong
// names.
const std::array<const char *, envmap::kCubeFaces> kPosNeg = {"posx", "negx", "posy", "negy", "posz", "negz"};
const std::array<const char *, envmap::kCubeFaces> kShortAxes = {"px", "nx", "py", "ny", "pz", "nz"};
const std::array<const char *, envmap::kCubeFaces> kPlaces = {"right", "left", "top", "bottom", "front", "back"};
const std::array<const char *, envmap::kCubeFaces> kShortPlaces = {"rt", "lf", "up", "dn", "ft", "bk"};

// The wording make_map prints for a turn it worked out itself: three quarter turns of up give "up
// turned 270 (found)".
std::string turn_found(const char *face, int quarterTurns) {
    return std::string(face) + " turned " + std::to_string(90 * quarterTurns) + " (found)";
}

// The words after --from: the six files in the order given, or the folder.
std::string from_words(const std::array<std::string, envmap::kCubeFaces> &names, bool folder) {
    if (folder) return " faces";
    std::string words;
    for (const std::string &name : names) words += " faces/" + quoted(name);
    return words;
}

// make_map succeeded and its line on success says text.
void expect_success_saying(const Outcome &run, const std::string &text) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's later
    // checks still run and may fail as well.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
}

struct Case {
    const char *what;
    Format format;
    // A name without a dot gets the extension of format added by the test; one with a dot is used
    // as it stands.
    std::array<std::string, envmap::kCubeFaces> names;  // by face
    // Anticlockwise quarter turns, 0 to 3, made when saving and expected back in the report.
    int upTurns, downTurns;
    bool folder;
    std::string options;  // for the faces
    // Reaches the file only in the 8-bit branch of the test, and there only for PNG.
    int upOrientation = 0;
    // Kept apart from options because the cross must be turned the same way for the maps to match,
    // whereas --faces on a single picture is a usage error.
    std::string view = "";  // for the faces and the cross alike
};

TEST(CubeFaces, SixFacesGiveTheMapOfTheirCrossWithTheTurnsMadeFound) {
    // The files the --faces case names in its order: face order[i] in i.png.
    const std::array<std::string, envmap::kCubeFaces> numbered = {"4.png", "2.png", "1.png", "5.png", "0.png", "3.png"};
    // In the last row --faces begins with +z, so 0.png is the front face, and numbered, which is
    // indexed by face, has "0.png" in fifth place. In the same way +x comes fifth in the option
    // and numbered begins with "4.png".
    const Case cases[] = {
        {"posx, files", Format::Png, named("cubemap_", kPosNeg, ""), 0, 1, false, ""},
        {"px, a folder", Format::Hdr, named("sky_", kShortAxes, ""), 1, 2, true, ""},
        {"right, no prefix", Format::Exr, named("", kPlaces, ""), 2, 3, false, ""},
        {"rt, no separator", Format::Tga, named("desert", kShortPlaces, ""), 3, 0, true, ""},
        {"upper case, an EXIF orientation", Format::Png, named("Sky_", kPlaces, "_1", true), 1, 1, false, "", 5},
        {"the view turned", Format::Png, named("", kPosNeg, ""), 3, 1, true, "", 0, "--yaw 120 --pitch=-35"},
        {"the order given", Format::Png, numbered, 2, 3, true, "--faces +z,+y,-x,-z,+x,-y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Scratch dir;
        // The faces get a folder of their own, made before anything is written into it. The cross
        // stays outside, since --faces needs a folder of exactly six files.
        ASSERT_EQ(mkdir(dir.file("faces").c_str(), 0777), 0);
        std::array<std::string, envmap::kCubeFaces> given = c.names, saved;
        for (int face = 0; face < envmap::kCubeFaces; ++face) {
            std::string &name = given[size_t(face)];
            // "cubemap_posx" becomes "cubemap_posx.png", while "4.png" is left alone.
            if (name.find('.') == std::string::npos) name += extension(c.format);
            saved[size_t(face)] = "faces/" + name;
        }
        if (c.format == Format::Hdr || c.format == Format::Exr)
            save_world(dir, direction_cross_linear(32), c.format, saved, c.upTurns, c.downTurns);
        else
            save_world(dir, direction_cross(32), c.format, saved, c.upTurns, c.downTurns, c.upOrientation);
        const Outcome cross = run_make_map(dir, "-s 64 " + c.view + " --from cross" + extension(c.format) + " cross_map.tga");
        ASSERT_EQ(cross.status, 0) << cross.err;

        const Outcome faces = run_make_map(dir, "-s 64 " + c.view + " " + c.options + " --from" + from_words(given, c.folder) + " faces.tga");
        expect_success_saying(faces, turn_found("up", c.upTurns) + ", " + turn_found("down", c.downTurns));
        // The maps must agree byte for byte. That is possible because none of the formats listed
        // is JPEG, whose losses would differ between a cross and faces compressed one by one.
        EXPECT_TRUE(read_file(dir.file("faces.tga")) == read_file(dir.file("cross_map.tga")));
    }
}

// Up is turned by turns and down by 3 - turns, so four runs try every turn of both faces. No map
// is compared, as faces compressed separately, and after turning, need not decode to the cross's
// pixels.
TEST(CubeFaces, TurnsAreFoundThroughJpegArtefacts) {
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const Scratch dir;
        const auto names = named("sky_", kShortAxes, ".jpg");
        save_world(dir, direction_cross(64), Format::Jpeg, names, turns, 3 - turns);
        const Outcome run = run_make_map(dir, "--from sky_px.jpg sky_nx.jpg sky_py.jpg sky_ny.jpg sky_pz.jpg sky_nz.jpg");
        expect_success_saying(run, turn_found("up", turns) + ", " + turn_found("down", 3 - turns));
    }
}

TEST(CubeFaces, NoTurnIsChosenWhereNoneContinuesTheSidesBetter) {
    const Scratch dir;
    // The faces really are turned, by 90 and 180 degrees, yet the report must say 0 for both:
    // without a clear winner make_map leaves a face as it is.
    save_world(dir, level_cross(32), Format::Jpeg, named("", kPosNeg, ".jpg"), 1, 2);
    // The folder also holds cross.jpg, whose name tells no face; the six that do must still be
    // accepted as a set.
    const Outcome run = run_make_map(dir, "--from .");
    expect_success_saying(run, "make_map: six faces in .: 32 x 32 JPEG, up 0 (no turn clearly better), down 0 (no "
                           "turn clearly better), EV +0.0 -> map.tga 256 x 256\n");
}

TEST(CubeFaces, TurnsGivenOverrideTheSeams) {
    const Scratch dir;
    save_world(dir, direction_cross(32), Format::Png, named("", kShortPlaces, ".png"), 1, 2);
    const Outcome cross = run_make_map(dir, "--from cross.png cross.tga");
    ASSERT_EQ(cross.status, 0) << cross.err;
    const std::string files = "rt.png lf.png up.png dn.png ft.png bk.png";
    // These are the turns the faces were saved with, one and two quarters, so the map must equal
    // the cross's.
    Outcome run = run_make_map(dir, "--up-turn 90 --down-turn=180 --from " + files + " given.tga");
    expect_success_saying(run, "up turned 90 (as given), down turned 180 (as given)");
    EXPECT_TRUE(read_file(dir.file("given.tga")) == read_file(dir.file("cross.tga")));
    // A deliberately wrong turn for up, with down left to be found. The map has to differ from the
    // cross's, which shows that the given value is applied and not merely reported.
    run = run_make_map(dir, "--up-turn 0 --from " + files + " wrong.tga");
    expect_success_saying(run, "up turned 0 (as given), down turned 180 (found)");
    EXPECT_FALSE(read_file(dir.file("wrong.tga")) == read_file(dir.file("cross.tga")));
}

// Faces that cannot make one cube: the file at fault named, no map.
TEST(CubeFaces, FacesThatMakeNoCubeAreRefusedNamingTheFile) {
    // The sides come first, so rt.png is the face the messages compare with. Up and down follow
    // out of face order, and the names alone tell which is which.
    const std::string sides = "rt.png lf.png ft.png bk.png";
    struct Refusal {
        const char *what;
        std::string up, down;  // files
        // Written over, or beside, the good set. Empty leaves that set as saved, as the missing
        // file's case needs.
        Bytes upBytes;
        std::string message;
    };
    const Rgb<uint8_t> small = cell(direction_cross(16), 1, 0, 16);
    // The same 256 pixels read as 32 x 8 instead of 16 x 16, so the sample count still fits the
    // size.
    Rgb<uint8_t> wide = small;
    wide.width = 32, wide.height = 8;
    // The same 32 x 32 as the other faces, so that the kind of light is the one thing wrong.
    const std::vector<float> linear(size_t(32) * 32 * 3, 0.5f);
    const Refusal cases[] = {
        {"a size of its own", "up.png", "dn.png", encode(small, Format::Png),
         "make_map: up.png: the face is 16 x 16, unlike the 32 x 32 of \"rt.png\"\n"},
        {"not square", "up.png", "dn.png", encode(wide, Format::Png),
         "make_map: up.png: a face must be square, not 32 x 8\n"},
        {"linear among 8-bit", "up.hdr", "dn.png", envmap::encode_hdr(linear, 32, 32),
         "make_map: up.hdr: a linear-light Radiance HDR face with 8-bit ones (\"rt.png\"): the six faces must be "
         "all 8-bit or all linear-light\n"},
        {"too large, by its header", "up.png", "dn.png", png_claiming(9000, 9000),
         "make_map: up.png: a face of 9000 x 9000 is larger than the 8192 x 8192 make_map takes\n"},
        {"missing", "up.png", "gone_dn.png", {},
         "make_map: gone_dn.png: cannot open: No such file or directory\n"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        const Scratch dir;
        save_world(dir, direction_cross(32), Format::Png, named("", kShortPlaces, ".png"), 0, 0);
        if (!c.upBytes.empty()) dir.write(c.up, c.upBytes);
        const Outcome run = run_make_map(dir, "--from " + sides + " " + c.up + " " + c.down + " out.tga");
        // A set that fails on its files' contents or on opening one ends with status 1; usage
        // errors end with 2.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(std::ifstream(dir.file("out.tga")).good());
    }
}

TEST(CubeFaces, NamesTellTheFaceInEachConvention) {
    using namespace envmap;
    // The folder and the extension do not count ("px/sky.png" and "sky.px" give -1), nor does
    // case. Two words for different faces give -1, as in "top_left.png", but two for the same face
    // agree, as in "px_right.png".
    const std::pair<const char *, int> cases[] = {
        {"sky_px.png", kRight},        {"cubemap_posx.hdr", kRight},  {"NEGX.EXR", kLeft},
        {"skybox_py_2k.jpg", kUp},     {"dir/ny.tga", kDown},         {"pz", kFront},
        {"a.b-negz.png", kBack},       {"Right.png", kRight},         {"sky-left.jpg", kLeft},
        {"top.png", kUp},              {"bottom.png", kDown}, {"front 1.png", kFront},
        {"back.png", kBack},           {"desertrt.tga", kRight},      {"desertlf.tga", kLeft},
        {"desertup.tga", kUp},         {"desertdn.tga", kDown},       {"desertft.tga", kFront},
        {"desertbk.tga", kBack},       {"SkyRight.png", kRight},      {"skyleft.png", kLeft},
        {"sky_down.png", kDown},       {"cross.png", -1},             {"0.png", -1},
        {"top_left.png", -1},          {"px/sky.png", -1},            {"sky.px", -1},
        {"", -1},                      {"px_right.png", kRight},
    };
    for (const auto &[name, face] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(face_of_name(name), face);
    }
}

TEST(CubeFaces, AnOrderNamesEachFaceOnce) {
    std::array<int, envmap::kCubeFaces> order;
    // Entry i of the result is the face of the i-th file. Conventions may be mixed in one list,
    // and case is ignored.
    ASSERT_TRUE(envmap::parse_face_order("-z,+X,top,dn,pz,lf", &order));
    EXPECT_EQ(order, (std::array<int, envmap::kCubeFaces>{envmap::kBack, envmap::kRight, envmap::kUp,
                                                          envmap::kDown, envmap::kFront, envmap::kLeft}));
    // Refused in turn: nothing at all, five faces, a trailing comma, a face twice, a seventh
    // entry, an empty entry, and an axis without its sign.
    for (const char *wrong : {"", "+x,-x,+y,-y,+z", "+x,-x,+y,-y,+z,-z,", "+x,-x,+y,-y,+z,+z", "+x,-x,+y,-y,+z,-z,+x",
                              "+x,,+y,-y,+z,-z", "x,-x,+y,-y,+z,-z"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(envmap::parse_face_order(wrong, &order));
    }
}

// Names that make no set, and options that need six faces: usage errors.
TEST(CubeFaces, SixNamesThatMakeNoSetAreAUsageError) {
    const Scratch dir;
    save_world(dir, direction_cross(16), Format::Png, named("sky_", kPlaces, ".png"), 0, 0);
    ASSERT_EQ(mkdir(dir.file("half").c_str(), 0777), 0);
    // One byte is no picture, so the expected complaint about names shows that they are judged
    // before any file is decoded.
    for (const char *name : {"half/px.png", "half/nx.png", "half/top.png", "half/notes.png"})
        dir.write(name, Bytes{1});
    // Each text is a part of the expected first line and may stop short of its end. A bad value is
    // reported even where the option would not apply: --up-turn 45 with a single picture complains
    // of the 45.
    const std::pair<std::string, std::string> cases[] = {
        {"--from sky_right.png sky_left.png sky_top.png sky_top.png sky_front.png sky_back.png",
         "the names do not make one set of six faces: found +x (right) \"sky_right.png\", -x (left) "
         "\"sky_left.png\", +y (up) \"sky_top.png\" and \"sky_top.png\", +z (front) \"sky_front.png\", -z (back) "
         "\"sky_back.png\"; missing -y (down); a face named more than once"},
        {"--from half",
         "the names do not make one set of six faces: found +x (right) \"half/px.png\", -x (left) "
         "\"half/nx.png\", +y (up) \"half/top.png\"; missing -y (down), +z (front), -z (back); no face named by "
         "\"half/notes.png\" (name the faces"},
        {"--from sky_right.png sky_left.png sky_top.png sky_bottom.png cross.png sky_back.png",
         "missing +z (front); no face named by \"cross.png\""},
        {"--from half --faces +x,-x,+y,-y,+z,-z", "the folder \"half\" holds 4 files; --faces orders six"},
        {"--from . --faces +x,-x,+y,-y,+z,+z", "bad value for --faces: \"+x,-x,+y,-y,+z,+z\""},
        {"--from . --faces +x,-x,+y,-y,+z", "bad value for --faces"},
        {"--from sky_right.png --up-turn 45", "bad value for --up-turn: \"45\" (expected 0, 90, 180 or 270)"},
        {"--from sky_right.png --down-turn 360", "bad value for --down-turn"},
        {"--from cross.png --up-turn 90", "--up-turn applies only to six faces"},
        {"--from cross.png --faces +x,-x,+y,-y,+z,-z", "--faces applies only to six faces"},
        {"--from . -p cross", "--projection does not apply to six faces"},
        {"--from a.png b.png c.png", "--from takes one picture, six faces or a folder of them, not 3 files"},
    };
    for (const auto &[arguments, problem] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome run = run_make_map(dir, arguments);
        EXPECT_EQ(run.status, 2);
        // The problem in the first line, then where the usage is.
        const size_t lineEnd = run.err.find('\n');
        EXPECT_EQ(run.err.compare(0, 10, "make_map: "), 0) << run.err;
        // If the problem is absent, find gives npos, which is below no line end, so this check
        // also fails when the text is missing altogether.
        EXPECT_LT(run.err.find(problem), lineEnd) << run.err;
        EXPECT_EQ(run.err.substr(lineEnd + 1), "Try 'make_map --help' for more information.\n");
        // No output is named in these commands, so map.tga, the default, is the file that must not
        // appear.
        EXPECT_FALSE(std::ifstream(dir.file("map.tga")).good());
    }
}

}  // namespace
}  // namespace make_map_test
