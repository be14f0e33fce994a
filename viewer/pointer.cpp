// Pointer input and the free spin. Positions map against the fixed
// windowWidth x windowHeight reference area, whatever the window's size.
#include <GL/glut.h>

#include "view_state.h"
#include "viewer.h"

void motion(int x, int y) {
    const int dx = x - viewState.windowWidth / 2;
    const int dy = y - viewState.windowHeight / 2;
    viewState.pointerScaleX = float(dx * 5.0 / viewState.windowWidth);
    viewState.pointerScaleY = float(dy * 5.0 / viewState.windowHeight);
    // Whole hundreds of pixels since the last button event, toward zero.
    viewState.spinY = float((x - viewState.lastX) / 100);
    viewState.spinX = float((y - viewState.lastY) / 100);
    if (viewState.rotationMode == 0) {
        if (viewState.smearX == 1) viewState.scaleX = viewState.pointerScaleX;
        if (viewState.smearY == 1) viewState.scaleY = viewState.pointerScaleY;
    } else {
        viewState.angleY = float(dx * 360.0 / viewState.windowWidth);
        viewState.angleX = float(dy * 360.0 / viewState.windowHeight);
    }
    glutPostRedisplay();
}

void mouse(int button, int state, int x, int y) {
    // Shift turns a left press into a middle one.
    if (button == GLUT_LEFT_BUTTON && (glutGetModifiers() & GLUT_ACTIVE_SHIFT))
        button = GLUT_MIDDLE_BUTTON;
    if (state == GLUT_DOWN && button == GLUT_LEFT_BUTTON && viewState.rotationMode == 0)
        motion(x, y);
    viewState.lastX = x;
    viewState.lastY = y;
}

void idle() {
    if (viewState.freeSpin != 1) return;
    // Multiplies onto the modelview matrix, so the turns accumulate until
    // the next reshape reloads the camera.
    glRotatef(viewState.spinY, 0.0f, 1.0f, 0.0f);
    glRotatef(viewState.spinX, 1.0f, 0.0f, 0.0f);
    glutPostRedisplay();
}
