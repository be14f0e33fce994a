/*
 * Holds the light and material values and sets the GL state that lasts across frames. It needs a
 * current GL context, so run_viewer calls setup_scene after creating the window.
 */
#include "scene.h"

#include "viewer.h"

const GLfloat materialSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat materialShininess = 0.0f;
const GLfloat lightPosition[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // positional, eye space
const GLfloat lightColor[4] = {1.0f, 1.0f, 0.0f, 1.0f};     // yellow

void setup_scene() {
    build_environment_texture();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMaterialfv(GL_FRONT, GL_SHININESS, &materialShininess);
    // GL transforms the position by the modelview matrix current at this call, so later rotations
    // leave the light in place.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightColor);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightColor);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDepthMask(GL_TRUE);
}
