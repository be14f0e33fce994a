// Fixed light and material values, handed to GL by pointer at start-up.
#ifndef VIEWER_SCENE_H
#define VIEWER_SCENE_H

#include <GL/gl.h>

extern const GLfloat materialSpecular[4];
extern const GLfloat materialShininess;
extern const GLfloat lightPosition[4];
extern const GLfloat lightColor[4];

#endif
