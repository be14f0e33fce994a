// world_view: a person's world around a mirrored object, in its own
// colours, with the world as the background; the reflection is made again
// for every view and exposure from the picture held in memory.
// Exit status: 0 after q or Esc, 1 when the first picture cannot be shown,
// 2 for a usage error.
#include <GL/freeglut.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "drawing.h"
#include "input.h"
#include "picture_options.h"
#include "world.h"

namespace world_view {

namespace {

void open_window(std::vector<char *> glutArguments) {
    int argc = int(glutArguments.size());
    glutArguments.push_back(nullptr);
    glutInit(&argc, glutArguments.data());
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(state.width, state.height);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutCreateWindow("world_view");
}

void set_up_scene() {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &state.maxTextureSize);
    glGenTextures(1, &state.mapTexture);
    glGenTextures(1, &state.panoramaTexture);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
}

int run(const Options &options, const std::vector<char *> &glutArguments) {
    state.options = options;
    state.home.yaw = options.convert.yawDegrees;
    state.home.pitch = options.convert.pitchDegrees;
    state.orbit = state.home;
    std::shared_ptr<const envmap::HeldWorld> world;
    const std::string error = load_world(options.pictures[0], options, &world);
    if (!error.empty()) {
        std::fprintf(stderr, "world_view: %s\n", error.c_str());
        return 1;
    }
    open_window(glutArguments);
    set_up_scene();
    state.worker = std::make_unique<MapWorker>();
    show_world(0, std::move(world));
    const std::string mapError = make_map_now();  // the first frame shows the reflection
    if (!mapError.empty()) {
        std::fprintf(stderr, "world_view: %s\n", mapError.c_str());
        return 1;
    }
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutMainLoop();
    state.worker.reset();
    return 0;
}

}  // namespace

}  // namespace world_view

int main(int argc, char **argv) {
    world_view::SplitArguments split = world_view::split_arguments(argc, argv);
    world_view::Options options;
    const std::string usage = world_view::usage_text();
    cli::Tool tool;
    tool.name = "world_view";
    tool.usage = usage.c_str();
    tool.options = picture_option_rules();
    const std::vector<cli::OptionRule> faces = face_option_rules();
    tool.options.insert(tool.options.end(), faces.begin(), faces.end());
    tool.read = [&](const cli::Arguments &arguments) {
        return world_view::read_options(arguments, &options);
    };
    tool.run = [&] { return world_view::run(options, split.glut); };
    return cli::main_of(tool, int(split.own.size()), split.own.data());
}
