// The single-key commands, shared by the keyboard and the pop-up menu.
#include <GL/glut.h>

#include "view_state.h"
#include "viewer.h"

namespace {

// GL keeps this state between frames, so setting it once per switch is enough; it holds until
// wire_mode_off resets it.
void wire_mode_on() {
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_LINE);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineWidth(1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Leaves the depth test on, since filled drawing needs it too.
void wire_mode_off() {
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_POLYGON_SMOOTH);
    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_FILL);
}

}  // namespace

// Commands set flags and GL state that later callbacks use: motion() reads the smear flags, and
// only while rotationMode is 0.
void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
    case 'b':
        viewState.smearX = 1;
        viewState.smearY = 1;
        break;
    case 'f':
        viewState.freeSpin = !viewState.freeSpin;
        break;
    case 'r':
        viewState.rotationMode = !viewState.rotationMode;
        break;
    case 's':
        viewState.smoothShading = !viewState.smoothShading;
        glShadeModel(viewState.smoothShading == 1 ? GL_SMOOTH : GL_FLAT);
        break;
    case 'w':
        viewState.wireMode = !viewState.wireMode;
        if (viewState.wireMode == 1)
            wire_mode_on();
        else
            wire_mode_off();
        break;
    case 'x':
        // Turning one axis on drops the other. After 'b' both flags are 1, so 'x' clears both, and
        // a second 'x' leaves smearX alone at 1.
        viewState.smearX = !viewState.smearX;
        if (viewState.smearY == 1) viewState.smearY = 0;
        break;
    case 'y':
        viewState.smearY = !viewState.smearY;
        if (viewState.smearX == 1) viewState.smearX = 0;
        break;
    default:
        // Other keys, and the menu entry with value ' ', change nothing and skip the redraw.
        return;
    }
    glutPostRedisplay();
}

// Menu values are key codes, and keyboard() ignores the position, so zeros do.
void menu_select(int value) {
    keyboard((unsigned char)value, 0, 0);
}
