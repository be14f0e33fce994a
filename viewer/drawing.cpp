// Drawing and projection: one frame of the sphere-mapped teapot, and the
// viewport, perspective and fixed camera for a window size.
#include <GL/glut.h>

#include "sphere_mapping.h"
#include "view_state.h"
#include "viewer.h"

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(0.0f, 1.0f, 0.0f);
    glPushMatrix();
    glRotatef(viewState.angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(viewState.angleX, 1.0f, 0.0f, 0.0f);
    glScalef(viewState.scaleX, viewState.scaleY, 1.0f);
    begin_sphere_mapping(viewState.textureName);
    glutSolidTeapot(1.0);
    glPopMatrix();
    end_sphere_mapping();
    glutSwapBuffers();
}

void reshape(int width, int height) {
    // A window shrunk to no height would give an infinite aspect.
    const double aspect = double(width) / double(height > 0 ? height : 1);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, aspect, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);  // stays current for display and idle
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}
