/*
 * Puts the environment texture, depth test, material and light 0 into a GL context that must
 * already be current.
 */
#include "scene.h"

#include "sphere_mapping.h"
#include "viewer.h"

void setup_scene() {
    build_environment_texture();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    set_material_and_light(lightColor);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDepthMask(GL_TRUE);
}
