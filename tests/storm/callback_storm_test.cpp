// A storm of random GLUT events through the viewer's callbacks, linked
// against the recording GL, GLU and GLUT stand-in: keys of every code, menu
// choices, button events of any button, state and modifiers, motions and
// button positions anywhere a window system can report, reshapes to any size
// including 0, and idle calls, each followed by a frame. After every event
// and every frame the view state and the stand-in's GL state must still make
// sense. The seed is fixed and printed; STORM_SEED=<n> replays another one.
#include <GL/glut.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "gl_recorder.h"
#include "tga_writer.h"
#include "view_state.h"
#include "viewer.h"

namespace {

constexpr uint32_t kDefaultSeed = 0x5eed2024;
constexpr int kEvents = 100000;
constexpr int kHistory = 12;  // events shown when an invariant breaks

using gl_recorder::Call;

struct Event {
    enum Kind { Key, Menu, Mouse, Motion, Reshape, Idle } kind;
    int a = 0, b = 0, c = 0, d = 0;  // key/value, or button, state, x, y, or x, y, or w, h
    int modifiers = 0;
};

std::string describe(const Event &e) {
    std::ostringstream out;
    switch (e.kind) {
    case Event::Key: out << "keyboard(" << e.a << ", " << e.b << ", " << e.c << ")"; break;
    case Event::Menu: out << "menu_select(" << e.a << ")"; break;
    case Event::Mouse:
        out << "mouse(" << e.a << ", " << e.b << ", " << e.c << ", " << e.d
            << ") modifiers " << e.modifiers;
        break;
    case Event::Motion: out << "motion(" << e.a << ", " << e.b << ")"; break;
    case Event::Reshape: out << "reshape(" << e.a << ", " << e.b << ")"; break;
    case Event::Idle: out << "idle()"; break;
    }
    return out.str();
}

// Random events from a fixed seed. Only the generator's raw output is used
// (not the library's distributions), so a seed means the same storm with
// every standard library.
class EventSource {
public:
    explicit EventSource(uint32_t seed) : rng_(seed) {}

    Event next() {
        Event e{Event::Idle};
        const int pick = below(100);
        if (pick < 20) {
            e = {Event::Key, below(256), coordinate(), coordinate()};
        } else if (pick < 24) {
            static const int kMenuValues[] = {'y', 'x', 'b', 'w', 's', 'f', 'r', ' '};
            e = {Event::Menu, kMenuValues[below(8)]};
        } else if (pick < 46) {
            // GLUT numbers buttons from 0 (left, middle, right, then the
            // wheel and any further buttons) and states 0 (down) and 1 (up).
            e = {Event::Mouse, below(3) ? below(3) : below(32), below(2), coordinate(),
                 coordinate()};
            e.modifiers = below(8);  // any mix of shift, ctrl and alt
        } else if (pick < 82) {
            e = {Event::Motion, coordinate(), coordinate()};
        } else if (pick < 85) {
            e = {Event::Reshape, size(), size()};
        }
        return e;
    }

private:
    int below(int n) { return int(rng_() % uint32_t(n)); }

    // Window coordinates as X reports them: mostly inside the 640 x 480
    // reference area, often far outside it on either side, sometimes at the
    // ends of the 16-bit range.
    int coordinate() {
        switch (below(8)) {
        case 0: return below(2) ? -32768 : 32767;
        case 1:
        case 2: return int(below(65536)) - 32768;
        case 3: return below(1400) - 400;
        default: return below(640);
        }
    }

    int size() {
        switch (below(6)) {
        case 0: return 0;
        case 1: return 1 + below(3);
        case 2: return below(32768);
        default: return 1 + below(2000);
        }
    }

    std::mt19937 rng_;
};

bool is_command(int key) {
    return key == 'b' || key == 'f' || key == 'r' || key == 's' || key == 'w' || key == 'x' ||
           key == 'y';
}

int count_named(const std::vector<Call> &log, const char *name) {
    int n = 0;
    for (const Call &call : log) n += call.name == name;
    return n;
}

// The part of the GL state that the commands and the frame switch, as the
// stand-in's log tells it: capabilities, shade model and polygon modes.
struct GlShadow {
    std::set<GLenum> enabled;
    GLenum shadeModel = GL_SMOOTH;  // GL's own initial value
    GLenum frontMode = GL_FILL, backMode = GL_FILL;

    void apply(const std::vector<Call> &log) {
        for (const Call &call : log) {
            if (call.name == "glEnable") enabled.insert(GLenum(call.args[0]));
            if (call.name == "glDisable") enabled.erase(GLenum(call.args[0]));
            if (call.name == "glShadeModel") shadeModel = GLenum(call.args[0]);
            if (call.name == "glPolygonMode")
                (call.args[0] == GL_FRONT ? frontMode : backMode) = GLenum(call.args[1]);
        }
    }
    bool on(GLenum cap) const { return enabled.count(cap) != 0; }
};

bool finite_matrix(const gl_recorder::Matrix &m) {
    for (double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

bool whole(float v) { return std::isfinite(v) && v == std::trunc(v); }

// Breaks of the invariants that must hold between any two events.
std::string check_state(const ViewState &s, GLuint texture, const GlShadow &gl) {
    std::ostringstream out;
    const std::pair<const char *, int> flags[] = {
        {"smoothShading", s.smoothShading}, {"rotationMode", s.rotationMode},
        {"freeSpin", s.freeSpin},           {"wireMode", s.wireMode},
        {"smearX", s.smearX},               {"smearY", s.smearY}};
    for (const auto &[name, value] : flags)
        if (value != 0 && value != 1) out << name << " is " << value << "; ";
    if (s.windowWidth != 640 || s.windowHeight != 480)
        out << "reference size " << s.windowWidth << "x" << s.windowHeight << "; ";
    const std::pair<const char *, float> floats[] = {
        {"pointerScaleX", s.pointerScaleX}, {"pointerScaleY", s.pointerScaleY},
        {"scaleX", s.scaleX},               {"scaleY", s.scaleY},
        {"angleY", s.angleY},               {"angleX", s.angleX},
        {"spinY", s.spinY},                 {"spinX", s.spinX}};
    for (const auto &[name, value] : floats)
        if (!std::isfinite(value)) out << name << " is " << value << "; ";
    if (!whole(s.spinY) || !whole(s.spinX))
        out << "spin " << s.spinY << ", " << s.spinX << " not whole; ";
    if (s.textureName != texture) out << "textureName became " << s.textureName << "; ";
    if ((s.smoothShading == 1) != (gl.shadeModel == GL_SMOOTH))
        out << "smoothShading " << s.smoothShading << " with shade model " << gl.shadeModel << "; ";
    const GLenum polygons = s.wireMode == 1 ? GL_LINE : GL_FILL;
    if (gl.frontMode != polygons || gl.backMode != polygons)
        out << "wireMode " << s.wireMode << " with polygon modes " << gl.frontMode << ", "
            << gl.backMode << "; ";
    if (gl_recorder::matrix_mode() != GL_MODELVIEW) out << "matrix mode left changed; ";
    if (gl_recorder::modelview_depth() != 0 || gl_recorder::stack_depth(GL_PROJECTION) != 0)
        out << "stack depths " << gl_recorder::modelview_depth() << ", "
            << gl_recorder::stack_depth(GL_PROJECTION) << "; ";
    if (!finite_matrix(gl_recorder::current_matrix(GL_MODELVIEW)) ||
        !finite_matrix(gl_recorder::current_matrix(GL_PROJECTION)))
        out << "a matrix holds a non-finite entry; ";
    return out.str();
}

// Breaks of what one event must ask of GL and GLUT, given the state before it.
std::string check_event(const Event &e, const ViewState &before, const std::vector<Call> &log) {
    std::ostringstream out;
    const int redraws = count_named(log, "glutPostRedisplay");
    switch (e.kind) {
    case Event::Key:
    case Event::Menu:
        if (is_command(e.a) ? (redraws != 1 || log.back().name != "glutPostRedisplay")
                            : !log.empty())
            out << log.size() << " calls, " << redraws << " redraws; ";
        break;
    case Event::Mouse: {
        const bool modifiersAsked = count_named(log, "glutGetModifiers") == 1;
        if (modifiersAsked != (e.a == GLUT_LEFT_BUTTON)) out << "modifiers asked wrongly; ";
        const bool plainLeftPress = e.a == GLUT_LEFT_BUTTON && !(e.modifiers & GLUT_ACTIVE_SHIFT) &&
                                    e.b == GLUT_DOWN && before.rotationMode == 0;
        if (redraws != (plainLeftPress ? 1 : 0)) out << redraws << " redraws; ";
        if (viewState.lastX != e.c || viewState.lastY != e.d) out << "position not recorded; ";
        break;
    }
    case Event::Motion:
        if (log.size() != 1 || redraws != 1) out << log.size() << " calls for a motion; ";
        break;
    case Event::Idle:
        if (before.freeSpin == 1 ? (count_named(log, "glRotatef") != 2 || redraws != 1)
                                 : !log.empty())
            out << log.size() << " calls for an idle call; ";
        break;
    case Event::Reshape:
        for (const Call &call : log)
            if (call.name == "gluPerspective")
                for (double v : call.args)
                    if (!std::isfinite(v)) out << "projection argument " << v << "; ";
        if (redraws != 0) out << "a reshape asked for a redraw; ";
        if (gl_recorder::current_matrix(GL_MODELVIEW) !=
            gl_recorder::look_at(0, 0, 5, 0, 0, 0, 0, 1, 0))
            out << "the modelview matrix is not the camera alone; ";
        break;
    }
    return out.str();
}

// Breaks of what a frame must leave behind.
std::string check_frame(const gl_recorder::Matrix &before, const std::vector<Call> &log,
                        const GlShadow &gl) {
    std::ostringstream out;
    if (gl_recorder::current_matrix(GL_MODELVIEW) != before)
        out << "the frame changed the modelview matrix; ";
    if (count_named(log, "glPushMatrix") != 1 || count_named(log, "glPopMatrix") != 1)
        out << "pushes and pops unbalanced; ";
    if (log.empty() || log.back().name != "glutSwapBuffers") out << "no swap at the end; ";
    if (!gl.on(GL_TEXTURE_2D) || gl.on(GL_TEXTURE_GEN_S) || gl.on(GL_TEXTURE_GEN_T))
        out << "texturing left wrong; ";
    for (const Call &call : log)
        if (call.name == "glRotatef" || call.name == "glScalef")
            for (double v : call.args)
                if (!std::isfinite(v)) out << call.name << " given " << v << "; ";
    return out.str();
}

uint32_t storm_seed() {
    const char *text = getenv("STORM_SEED");
    return text != nullptr ? uint32_t(strtoul(text, nullptr, 0)) : kDefaultSeed;
}

// A picture for "map.tga" in a fresh working directory, so that start-up
// runs as in the real program.
class MapDirectory {
public:
    MapDirectory() {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "storm_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        std::filesystem::current_path(path_);
        tga_writer::Picture picture;
        picture.width = picture.height = 4;
        picture.pixels.assign(4 * 4 * 4, 0x80);
        if (!tga_writer::write_file("map.tga", tga_writer::encode(picture)))
            throw std::runtime_error("cannot write map.tga");
    }
    ~MapDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path previous_, path_;
};

// How much of the interesting ground the storm reached.
struct Reached {
    int idleSpins = 0;       // idle calls that turned by a nonzero spin
    int turningDrags = 0;    // motions in rotation mode
    int stretchingDrags = 0; // motions outside rotation mode with a smear flag on
    int flatReshapes = 0;    // reshapes to height 0
    int commands = 0;        // recognised keys and menu values
};

}  // namespace

TEST(CallbackStorm, InvariantsHoldAfterEveryEventAndFrame) {
    const uint32_t seed = storm_seed();
    std::cout << "storm seed " << seed << ", " << kEvents << " events\n";

    MapDirectory dir;
    viewState = ViewState();
    gl_recorder::reset();
    ASSERT_EQ(run_viewer(0, nullptr), 0);
    const GLuint texture = viewState.textureName;
    ASSERT_NE(texture, 0u);
    GlShadow gl;
    gl.apply(gl_recorder::calls());
    gl_recorder::clear_calls();
    reshape(640, 480);  // as GLUT does before the first frame
    gl_recorder::clear_calls();

    EventSource source(seed);
    std::deque<std::string> history;
    Reached reached;
    for (int i = 0; i < kEvents; ++i) {
        const Event e = source.next();
        history.push_back(describe(e));
        if (int(history.size()) > kHistory) history.pop_front();
        const ViewState before = viewState;

        switch (e.kind) {
        case Event::Key: keyboard((unsigned char)e.a, e.b, e.c); break;
        case Event::Menu: menu_select(e.a); break;
        case Event::Mouse:
            gl_recorder::set_modifiers(e.modifiers);
            mouse(e.a, e.b, e.c, e.d);
            break;
        case Event::Motion: motion(e.a, e.b); break;
        case Event::Reshape: reshape(e.a, e.b); break;
        case Event::Idle: idle(); break;
        }
        gl.apply(gl_recorder::calls());
        std::string broken = check_event(e, before, gl_recorder::calls()) +
                             check_state(viewState, texture, gl);
        gl_recorder::clear_calls();

        if (broken.empty()) {
            const gl_recorder::Matrix modelview = gl_recorder::current_matrix(GL_MODELVIEW);
            display();
            gl.apply(gl_recorder::calls());
            broken = check_frame(modelview, gl_recorder::calls(), gl) +
                     check_state(viewState, texture, gl);
            gl_recorder::clear_calls();
        }

        if (!broken.empty()) {
            std::string last;
            for (const std::string &h : history) last += "\n  " + h;
            FAIL() << "seed " << seed << ", event " << i << ": " << broken
                   << "\nlast events:" << last;
        }

        const bool spinning = before.spinX != 0 || before.spinY != 0;
        if (e.kind == Event::Idle && before.freeSpin == 1 && spinning) ++reached.idleSpins;
        if (e.kind == Event::Motion && before.rotationMode == 1) ++reached.turningDrags;
        if (e.kind == Event::Motion && before.rotationMode == 0 && (before.smearX || before.smearY))
            ++reached.stretchingDrags;
        if (e.kind == Event::Reshape && e.b == 0) ++reached.flatReshapes;
        if ((e.kind == Event::Key || e.kind == Event::Menu) && is_command(e.a)) ++reached.commands;
    }

    // A storm that never got there would prove nothing about it.
    EXPECT_GT(reached.idleSpins, 100);
    EXPECT_GT(reached.turningDrags, 1000);
    EXPECT_GT(reached.stretchingDrags, 1000);
    EXPECT_GT(reached.flatReshapes, 10);
    EXPECT_GT(reached.commands, 1000);
}
