// Start-up: the window and menu calls, the scene set-up and the environment
// texture built from "map.tga".
#include <GL/glu.h>
#include <GL/glut.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tga_writer.h"
#include "viewer.h"
#include "viewer_test_support.h"

using gl_recorder::as_callback;
using gl_recorder::Call;

namespace {

// A 256 x 256 picture whose every pixel differs from its neighbours in each
// channel, top row first, B, G, R, A bytes.
tga_writer::Bytes patterned_bgra() {
    // At x = 1, y = 2 the bytes are 1, 2, 3, 254: blue is x, green is y, red is x ^ y and alpha is
    // 255 - x. With 256 rows and columns each of these fits a byte without wrapping.
    tga_writer::Bytes bytes;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            bytes.insert(bytes.end(), {uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(255 - x)});
    return bytes;
}

// The same picture as the texture must receive it: R, G, B, A.
tga_writer::Bytes patterned_rgba() {
    // Against patterned_bgra only red and blue change places, so (1, 2) is 3, 2, 1, 254 here. The
    // two functions must keep the same formulas and row order, or the upload comparison fails.
    tga_writer::Bytes bytes;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            bytes.insert(bytes.end(), {uint8_t(x ^ y), uint8_t(y), uint8_t(x), uint8_t(255 - x)});
    return bytes;
}

// Writes into the current directory, so a TempWorkingDirectory has to exist first. A failed
// ASSERT_TRUE leaves only this helper: the test is marked as failed, but its caller carries on.
void write_map(const tga_writer::Picture &picture) {
    ASSERT_TRUE(tga_writer::write_file("map.tga", tga_writer::encode(picture)));
}

// The rle flag changes the encoding in the file and not the pixels, so one expected texture serves
// both forms.
tga_writer::Picture map_picture(bool rle) {
    tga_writer::Picture picture;
    picture.width = 256;
    picture.height = 256;
    picture.bpp = 32;
    picture.pixels = patterned_bgra();
    picture.rle = rle;
    return picture;
}

// The calls one texture build must log, in this order. The upload entry lists no pixel bytes, so
// the tests compare it with a log that has gone through without_pixels.
Calls texture_calls(GLuint name) {
    return {
        {"glGenTextures", {1}},
        {"glBindTexture", {GL_TEXTURE_2D, double(name)}},
        {"glTexGeni", {GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP}},
        {"glTexGeni", {GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP}},
        {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR}},
        {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
        {"gluBuild2DMipmaps", {GL_TEXTURE_2D, GL_RGB, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE}},
    };
}

// Shared by the setup_scene and run_viewer tests, which compare in order, so moving a state call
// means moving it here too. After the two enums, the glMaterialfv and glLightfv entries hold the
// float values: four for a colour or position, one for the shininess.
const Calls kSceneCalls = {
    {"glClearColor", {1, 1, 1, 1}},
    {"glShadeModel", {GL_FLAT}},
    {"glEnable", {GL_DEPTH_TEST}},
    {"glCullFace", {GL_BACK}},
    {"glMaterialfv", {GL_FRONT, GL_SPECULAR, 1, 1, 1, 1}},
    {"glMaterialfv", {GL_FRONT, GL_SHININESS, 0}},
    {"glLightfv", {GL_LIGHT0, GL_POSITION, 1, 1, 1, 1}},
    {"glLightfv", {GL_LIGHT0, GL_DIFFUSE, 1, 1, 0, 1}},
    {"glLightfv", {GL_LIGHT0, GL_SPECULAR, 1, 1, 0, 1}},
    {"glEnable", {GL_LIGHTING}},
    {"glEnable", {GL_LIGHT0}},
    {"glDepthMask", {GL_TRUE}},
};

// The log with the uploaded pixels taken out into *pixels.
Calls without_pixels(tga_writer::Bytes *pixels) {
    // This is a copy, so the recorder's log is not altered. The swap puts the old content of
    // *pixels into the call, which is why callers pass an empty vector; with two uploads in one
    // log, the second entry would end up holding the first one's bytes.
    Calls log = gl_recorder::calls();
    for (Call &call : log)
        if (call.name == "gluBuild2DMipmaps") pixels->swap(call.bytes);
    return log;
}

// A file that cannot be opened reads as an empty string, so it shows up as a text mismatch and not
// as an error of its own.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ViewStateDefaults, HoldTheStartValues) {
    const ViewState s;
    // The values follow the order of fields(): window size, four scales, four angles and spins,
    // eight whole-number settings, texture name. A field added there needs its value at the same
    // position here.
    EXPECT_EQ(fields(s), std::make_tuple(640, 480, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0, 0, 0, 0, 0, 0, 0, 0, GLuint(0)));
}

class EnvironmentTexture : public ViewerTest, public ::testing::WithParamInterface<bool> {};

// The parameter is the rle flag, so raw and run-length files must lead to the same calls and the
// same bytes.
TEST_P(EnvironmentTexture, UploadsTheFileInTrueColours) {
    TempWorkingDirectory dir;
    write_map(map_picture(GetParam()));
    build_environment_texture();
    tga_writer::Bytes pixels;
    // This comparison also fills pixels, so it has to come before the check of the picture.
    EXPECT_EQ(without_pixels(&pixels), texture_calls(1));
    EXPECT_EQ(viewState.textureName, 1u);
    // EXPECT_TRUE on the comparison, instead of EXPECT_EQ, keeps a dump of the bytes out of the
    // failure message.
    EXPECT_TRUE(pixels == patterned_rgba()) << "the upload is not the picture's R, G, B, A";
}

INSTANTIATE_TEST_SUITE_P(PlainAndRunLength, EnvironmentTexture, ::testing::Values(false, true));

TEST_F(ViewerTest, EnvironmentTextureConvertsOtherPictures) {
    // A 2 x 2 colour-mapped picture: each index fills a 128 x 128 quarter,
    // index 3 lies beyond the two-entry table and gives black.
    TempWorkingDirectory dir;
    tga_writer::Picture picture;
    picture.width = 2;
    picture.height = 2;
    picture.bpp = 8;
    picture.pixels = {0, 1, 3, 0};
    // Entry 0 must arrive as R 30, G 20, B 10 and entry 1 as 60, 50, 40; a colour map has no alpha
    // here, so 255 is expected.
    picture.colorMap = {10, 20, 30, 40, 50, 60};  // B, G, R entries
    write_map(picture);
    build_environment_texture();
    tga_writer::Bytes pixels;
    without_pixels(&pixels);
    // An assertion, because texel indexes into the buffer without a check of its own.
    ASSERT_EQ(pixels.size(), 256u * 256u * 4u);
    auto texel = [&](int x, int y) {
        // Rows lie one after another at four bytes a texel, so (255, 0) starts at byte 1020 and
        // (0, 255) at byte 261120.
        const uint8_t *p = &pixels[(size_t(y) * 256 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(texel(0, 0), (std::vector<int>{30, 20, 10, 255}));
    EXPECT_EQ(texel(255, 0), (std::vector<int>{60, 50, 40, 255}));
    EXPECT_EQ(texel(0, 255), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(texel(255, 255), (std::vector<int>{30, 20, 10, 255}));
}

// The content is written as a C string and so ends at its first zero byte. The message is compared
// with all of standard output, final newline included.
struct FailedLoad {
    const char *name;
    const char *content;  // null: no map.tga at all
    const char *message;
};

class EnvironmentTextureFailure : public ViewerTest,
                                  public ::testing::WithParamInterface<FailedLoad> {};

// The loader's failure exits the process, so the call runs in a child process as a death test.
// EXPECT_EXIT matches standard error only, hence the detour of standard output through a file.
TEST_P(EnvironmentTextureFailure, EndsTheProgramWithTheLoadersMessage) {
    TempWorkingDirectory dir;
    if (GetParam().content != nullptr) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the child starts.
        std::ofstream("map.tga", std::ios::binary) << GetParam().content;
    }
    const std::string out = dir.path() + "/stdout.txt";
    // The redirect happens inside the child and leaves the test run's own output alone. Status 3
    // tells a failed redirect apart from the expected status 1.
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(3);
            build_environment_texture();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(file_text(out), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, EnvironmentTextureFailure,
    ::testing::Values(FailedLoad{"Missing", nullptr, "could not open \"map.tga\"\n"},
                      FailedLoad{"NotAPicture", "hello, this is no picture at all",
                                 "not TGA or PCX image\n"}),
    [](const ::testing::TestParamInfo<FailedLoad> &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, SetupSceneBuildsTheTextureThenTheFixedState) {
    TempWorkingDirectory dir;
    write_map(map_picture(true));
    setup_scene();
    tga_writer::Bytes pixels;
    Calls expected = texture_calls(1);
    expected.insert(expected.end(), kSceneCalls.begin(), kSceneCalls.end());
    EXPECT_EQ(without_pixels(&pixels), expected);
}

TEST_F(ViewerTest, RunViewerOpensTheWindowAndRegistersEverything) {
    TempWorkingDirectory dir;
    write_map(map_picture(false));
    // argv needs writable char pointers, so the words are arrays and not literals. The closing
    // null is not counted in the 2, as in a real argv.
    char program[] = "sphere_map";
    char option[] = "-iconic";
    char *argv[] = {program, option, nullptr};
    EXPECT_EQ(run_viewer(2, argv), 0);

    Calls expected = {
        {"glutInit", {2}, "sphere_map -iconic"},
        {"glutInitDisplayMode", {0x12}},
        {"glutInitWindowSize", {640, 480}},
        {"glutCreateWindow", {}, "various stuff- sphere mapping"},
    };
    const Calls texture = texture_calls(1);
    expected.insert(expected.end(), texture.begin(), texture.end());
    expected.insert(expected.end(), kSceneCalls.begin(), kSceneCalls.end());
    // Callbacks are told apart by their address. GLUT adds entries to the current menu, so
    // glutCreateMenu has to come before them. The credits entry is left out of this list and
    // checked separately below.
    const Calls registration = {
        {"glutDisplayFunc", {}, "", as_callback(display)},
        {"glutReshapeFunc", {}, "", as_callback(reshape)},
        {"glutMouseFunc", {}, "", as_callback(mouse)},
        {"glutMotionFunc", {}, "", as_callback(motion)},
        {"glutKeyboardFunc", {}, "", as_callback(keyboard)},
        {"glutIdleFunc", {}, "", as_callback(idle)},
        {"glutCreateMenu", {}, "", as_callback(menu_select)},
        {"glutAddMenuEntry", {'y'}, "smear Y' axis"},
        {"glutAddMenuEntry", {'x'}, "smear X' axis"},
        {"glutAddMenuEntry", {'b'}, "smear both' axis"},
        {"glutAddMenuEntry", {'w'}, "wire mode; adds AA"},
        {"glutAddMenuEntry", {'s'}, "change shading model"},
        {"glutAddMenuEntry", {'f'}, "free/motion rotate mode"},
        {"glutAddMenuEntry", {'r'}, "rotation mode"},
        {"glutAttachMenu", {GLUT_RIGHT_BUTTON}},
        {"glutMainLoop", {}},
    };
    expected.insert(expected.end(), registration.begin(), registration.end());

    tga_writer::Bytes pixels;
    Calls log = without_pixels(&pixels);
    // The credits entry's label is free text; its value is Space.
    ASSERT_EQ(log.size(), expected.size() + 1);
    // The credits entry is expected just before glutAttachMenu and glutMainLoop, hence third from
    // the end. The size check above makes sure that this position exists.
    const auto credits = log.end() - 3;
    EXPECT_EQ(credits->name, "glutAddMenuEntry");
    EXPECT_EQ(credits->args, std::vector<double>{' '});
    EXPECT_FALSE(credits->text.empty());
    // Erasing makes the iterator invalid, so it comes after the checks on the entry; what remains
    // must match call for call.
    log.erase(credits);
    EXPECT_EQ(log, expected);
}
