// What the demo and world_view share: the sphere-map texture, its use around
// a mirrored object, and the scene's material and light. GL, GLU and GLUT
// headers only, so that tests can link it against a recording stand-in.
#ifndef VIEWER_SPHERE_MAPPING_H
#define VIEWER_SPHERE_MAPPING_H

#include <GL/gl.h>

// Binds texture and fills it with a mipmapped size x size sphere map from
// R, G, B, A texels (first row t = 0), generating both texture coordinates
// by sphere mapping.
void build_sphere_map_texture(GLuint texture, int size, const unsigned char *rgba);

// Around one mirrored object: texturing on with texture bound and both
// coordinates generated, then generation off again.
void begin_sphere_mapping(GLuint texture);
void end_sphere_mapping();

// The front material's specular reflectance and shininess, and light 0 at
// lightPosition (in the eye space of the current modelview matrix) with
// colour as its diffuse and specular intensity.
void set_material_and_light(const GLfloat colour[4]);

#endif
