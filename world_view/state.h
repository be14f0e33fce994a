// world_view's one process-wide record: GLUT callbacks take no context, so
// everything one callback leaves for another lives here.
#ifndef WORLD_VIEW_STATE_H
#define WORLD_VIEW_STATE_H

#include <GL/gl.h>

#include <memory>
#include <string>

#include "camera.h"
#include "held_world.h"
#include "map_worker.h"
#include "options.h"

namespace world_view {

enum class Light { Mirror, White, Yellow };
enum class Shape { Teapot, Sphere, Torus, Icosahedron };

struct Drag {
    bool on = false;
    int x = 0, y = 0;  // where it began
    Orbit from;        // the orbit then
    FlickTracker flick;
};

struct State {
    Options options;
    size_t picture = 0;  // in options.pictures
    std::shared_ptr<const envmap::HeldWorld> world;
    double ev = 0;

    Orbit home;  // where the view starts, and where 0 puts it back
    Orbit orbit;
    Drag drag;
    Spin spin;

    Light light = Light::Mirror;
    Shape shape = Shape::Teapot;
    bool background = true;
    bool showMap = false;
    bool showHelp = false;
    bool savePending = false;  // p: the next frame is saved before it is shown

    int width = 640, height = 480;
    GLint maxTextureSize = 0;
    GLuint mapTexture = 0;
    GLuint panoramaTexture = 0;
    bool havePanorama = false;

    double lastViewChange = 0;  // seconds
    bool settleTimer = false;   // a timer is registered that makes the full map once the view rests
    bool pollTimer = false;     // a timer is registered that collects what the worker made
    std::unique_ptr<MapWorker> worker;
};

extern State state;

// Seconds on a steady clock.
double now_seconds();

}  // namespace world_view

#endif
