/*
 * Turns GLUT's key, button and motion callbacks into changes of the shared state, then asks for a
 * new frame or new maps. A left press ends a spin and records where the drag began; motion works
 * out the orbit from that record; release hands a nonzero flick speed to a spin, which idle turns
 * until stop_spin unregisters it.
 */
#include "input.h"

#include <GL/freeglut.h>

#include "world.h"

namespace world_view {

namespace {

constexpr int kWheelUp = 3, kWheelDown = 4;  // freeglut's buttons for the wheel
constexpr double kStop = 0.5;                // stops of exposure per key

template <typename Mode>
Mode next(Mode mode, int count) {
    // Wraps past the last value: with count 4, Icosahedron (3) gives 4 % 4 = 0, Teapot. The count
    // must match the enum's length.
    return Mode((int(mode) + 1) % count);
}

// Where the spin stops the view rests: the full map follows.
void stop_spin() {
    if (!state.spin.on) return;
    state.spin.on = false;
    glutIdleFunc(nullptr);
    // settle gives up while a spin is on, so the timer for the full map has to be started again
    // here.
    view_changed();
}

void start_spin(double speed) {
    state.spin = {true, now_seconds(), state.orbit.yaw, speed};
    glutIdleFunc(idle);
}

void zoom(int steps) {
    state.orbit = zoomed(state.orbit, steps);
    glutPostRedisplay();
}

void reset_view() {
    // A spin left running would overwrite the restored yaw at the next idle call.
    stop_spin();
    state.orbit = state.home;
    view_changed();
}

void press(int x, int y) {
    stop_spin();
    state.drag.on = true;
    state.drag.x = x;
    state.drag.y = y;
    state.drag.from = state.orbit;
    state.drag.flick.clear();
    state.drag.flick.moved(now_seconds(), state.orbit.yaw);
}

void release() {
    state.drag.on = false;
    const double speed = state.drag.flick.speed_at_release(now_seconds());
    if (speed != 0) start_spin(speed);
}

}  // namespace

void keyboard(unsigned char key, int, int) {
    switch (key) {
    case 'q':
    case 27: glutLeaveMainLoop(); return;
    case 'l':
        state.light = next(state.light, 3);
        update_title();
        break;
    case 'g': state.background = !state.background; break;
    case 'o': state.shape = next(state.shape, 4); break;
    case 'm': state.showMap = !state.showMap; break;
    case 'h':
    case '?': state.showHelp = !state.showHelp; break;
    case 'p': state.savePending = true; break;
    case '[': exposure_changed(-kStop); break;
    case ']': exposure_changed(kStop); break;
    case '+':
    case '=': zoom(1); break;
    case '-': zoom(-1); break;
    case '0': reset_view(); break;
    case 'n': change_picture(1); break;
    case 'N': change_picture(-1); break;
    // An unbound key leaves without asking for a frame.
    default: return;
    }
    glutPostRedisplay();
}

void mouse(int button, int buttonState, int x, int y) {
    if (buttonState != GLUT_DOWN) {
        if (button == GLUT_LEFT_BUTTON && state.drag.on) release();
        return;
    }
    switch (button) {
    case GLUT_LEFT_BUTTON: press(x, y); break;
    case kWheelUp: zoom(1); break;
    case kWheelDown: zoom(-1); break;
    default: break;
    }
}

void motion(int x, int y) {
    if (!state.drag.on) return;
    // Measured from the press, not from the last event, so the result depends only on the total
    // distance moved.
    state.orbit = dragged(state.drag.from, x - state.drag.x, y - state.drag.y);
    state.drag.flick.moved(now_seconds(), state.orbit.yaw);
    view_changed();
}

void idle() {
    state.orbit.yaw = state.spin.yaw_at(now_seconds());
    view_changed();
}

}  // namespace world_view
