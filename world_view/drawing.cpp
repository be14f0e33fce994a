/*
 * Draws a frame from the shared state: the panorama, the mirrored object, then the optional map
 * inset and help on top, with a pending screenshot taken last before the swap. The eye stays at
 * the origin; the background gets only the orbit's turns, while the object is also moved away by
 * its distance. The passes share GL's texture, lighting and depth state, so each sets what it
 * needs. reshape provides the projection and the window size the overlay is laid out in.
 */
#include "drawing.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "projection.h"
#include "keys.h"
#include "scene.h"
#include "screenshot.h"
#include "sphere_mapping.h"
#include "state.h"

namespace world_view {

namespace {

constexpr double kFieldOfView = 60;
constexpr double kNear = 0.5, kFar = 50;
constexpr double kBackgroundRadius = 20;  // inside the far plane, whatever the zoom
constexpr int kSlices = 64, kStacks = 32;
const GLfloat kWhiteLight[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void turn_world_to_eye() {
    for (const Turn &turn : world_to_eye_turns(state.orbit))
        glRotated(turn.degrees, turn.x, turn.y, turn.z);
}

// An inside-out sphere about the eye, each vertex at the direction its
// panorama coordinates show.
void draw_background() {
    // With no depth test or depth writes, the object drawn afterwards covers the background at any
    // distance.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, state.panoramaTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPushMatrix();
    turn_world_to_eye();
    for (int stack = 0; stack < kStacks; ++stack) {
        glBegin(GL_QUAD_STRIP);
        // Runs to kSlices inclusive: the last column has u = 1, not 0, so the texture does not run
        // backwards across the closing slice.
        for (int slice = 0; slice <= kSlices; ++slice) {
            const double u = double(slice) / kSlices;
            for (int row : {stack, stack + 1}) {
                const double v = double(row) / kStacks;
                const envmap::Vec d = envmap::equirect_direction(u, v);
                glTexCoord2d(u, v);
                glVertex3d(kBackgroundRadius * d.x, kBackgroundRadius * d.y, kBackgroundRadius * d.z);
            }
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

void draw_shape() {
    switch (state.shape) {
    case Shape::Teapot: glutSolidTeapot(1.0); break;
    case Shape::Sphere: glutSolidSphere(1.0, 64, 32); break;
    case Shape::Torus: glutSolidTorus(0.4, 0.9, 32, 64); break;
    case Shape::Icosahedron: glutSolidIcosahedron(); break;
    }
}

// Mirror: the texture replaces the colour, as the surroundings are seen;
// lit: it modulates a white or the demo's yellow light.
void draw_object() {
    if (state.light == Light::Mirror) {
        glDisable(GL_LIGHTING);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        // The modelview matrix is still the identity here, so the light stays fixed to the eye
        // while the orbit turns.
        set_material_and_light(state.light == Light::White ? kWhiteLight : lightColor);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glPushMatrix();
    // GL applies the last transform first: vertices are turned about the object's centre, then
    // moved away from the eye.
    glTranslated(0, 0, -state.orbit.distance);
    turn_world_to_eye();
    begin_sphere_mapping(state.mapTexture);
    draw_shape();
    glPopMatrix();
    end_sphere_mapping();
}

// Window pixels from the bottom-left corner, for what lies flat on top.
void begin_overlay() {
    // Lighting would override the colours set with glColor, and the depth test could hide the
    // overlay behind the object.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, state.width, 0, state.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void end_overlay() {
    // Each stack is popped in its own mode, ending in modelview, which display's glLoadIdentity
    // expects on the next frame.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

// The map as a mirror ball is seen, upright (its first row, t = 0, holds
// what is reflected downwards), in the bottom-right corner.
void draw_map_inset() {
    // A 640 x 480 window gives side 160, left 472 and bottom 8.
    const int side = std::min(state.width, state.height) / 3, margin = 8;
    const int left = state.width - side - margin, bottom = margin;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, state.mapTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);
    glVertex2i(left, bottom);
    glTexCoord2i(1, 0);
    glVertex2i(left + side, bottom);
    glTexCoord2i(1, 1);
    glVertex2i(left + side, bottom + side);
    glTexCoord2i(0, 1);
    glVertex2i(left, bottom + side);
    glEnd();
}

void draw_text(int x, int y, const std::string &text) {
    glRasterPos2i(x, y);
    for (char c : text) glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
}

// The keys over a darkened box in the top-left corner.
void draw_help() {
    constexpr int kLine = 18, kMargin = 10, kKeyColumn = 110, kCharacter = 9;
    const int top = state.height - kMargin, lines = kKeyHelpLines + 1;
    size_t longest = 0;
    for (int i = 0; i < kKeyHelpLines; ++i) longest = std::max(longest, std::strlen(kKeyHelp[i].effect));
    const int width = 2 * kMargin + kKeyColumn + int(longest) * kCharacter;
    // Texturing is still on from the object or the inset and would colour the box and the text.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.7f);
    // The last baseline lies at top - lines * kLine; the extra kMargin leaves room below it.
    glRecti(kMargin, top - lines * kLine - kMargin, kMargin + width, top);
    glDisable(GL_BLEND);
    // glRasterPos captures the current colour, so white has to be set before draw_text runs.
    glColor3f(1.0f, 1.0f, 1.0f);
    int y = top - kLine;
    draw_text(2 * kMargin, y, "Keys");
    for (int i = 0; i < kKeyHelpLines; ++i) {
        y -= kLine;
        draw_text(2 * kMargin, y, kKeyHelp[i].keys);
        draw_text(2 * kMargin + kKeyColumn, y, kKeyHelp[i].effect);
    }
}

}  // namespace

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    if (state.background && state.havePanorama) draw_background();
    draw_object();
    if (state.showMap || state.showHelp) {
        begin_overlay();
        if (state.showMap) draw_map_inset();
        if (state.showHelp) draw_help();
        end_overlay();
    }
    // Taken once the overlay is drawn and before the swap, after which the back buffer's contents
    // are undefined. Clearing the flag makes one request save one frame.
    if (state.savePending) {
        state.savePending = false;
        save_screenshot(state.width, state.height);
    }
    glutSwapBuffers();
}

void reshape(int width, int height) {
    state.width = width;
    // At least 1, so that the aspect below never divides by zero.
    state.height = height > 0 ? height : 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFieldOfView, double(width) / state.height, kNear, kFar);
    // No camera is loaded here, since display rebuilds the modelview matrix for each frame.
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace world_view
