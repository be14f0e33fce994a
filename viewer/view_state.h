// The viewer's one process-wide record. GLUT callbacks take no context, so
// everything one callback leaves for another lives here.
#ifndef VIEWER_VIEW_STATE_H
#define VIEWER_VIEW_STATE_H

#include <GL/gl.h>

struct ViewState {
    int windowWidth = 640;    // requested window size and the fixed
    int windowHeight = 480;   // reference area of the pointer mapping
    float pointerScaleX = 1.0f;
    float pointerScaleY = 1.0f;
    float scaleX = 1.0f;      // teapot stretch factors
    float scaleY = 1.0f;
    float angleY = 0.0f;      // teapot rotation, degrees
    float angleX = 0.0f;
    float spinY = 0.0f;       // degrees per idle call while freeSpin is on
    float spinX = 0.0f;
    int lastX = 0;            // pointer position of the last button event
    int lastY = 0;
    int smoothShading = 0;    // flags: 0 or 1
    int rotationMode = 0;
    int freeSpin = 0;
    int wireMode = 0;
    int smearX = 0;
    int smearY = 0;
    GLuint textureName = 0;   // the environment map
};

extern ViewState viewState;

#endif
