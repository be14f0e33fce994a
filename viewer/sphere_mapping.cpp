/*
 * Fills a sphere-map texture, then brackets each mirrored object with coordinate generation
 * switched on and off. The GL_SPHERE_MAP mode set while building is context state, not part of the
 * texture, and begin_sphere_mapping relies on it still being set.
 */
#include "sphere_mapping.h"

#include <GL/glu.h>

#include "scene.h"

const GLfloat materialSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Exponent 0 gives a highlight that does not fall off with angle.
const GLfloat materialShininess = 0.0f;
const GLfloat lightPosition[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // positional, eye space
const GLfloat lightColor[4] = {1.0f, 1.0f, 0.0f, 1.0f};     // yellow

void build_sphere_map_texture(GLuint texture, int size, const unsigned char *rgba) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void begin_sphere_mapping(GLuint texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void end_sphere_mapping() {
    // GL_TEXTURE_2D stays enabled; with generation off, explicit glTexCoord calls count again.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void set_material_and_light(const GLfloat colour[4]) {
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMaterialfv(GL_FRONT, GL_SHININESS, &materialShininess);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
}
