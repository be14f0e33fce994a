// One frame, the projection for a window size, and the modelview matrix the
// frame, the idle spin and a reshape share.
#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>

#include "viewer.h"
#include "viewer_test_support.h"

using gl_recorder::Matrix;

namespace {

// Builds the whole log that one frame must leave. Tests compare it with the recorded log for
// equality, so a missing, extra or reordered call fails. Rotation about Y comes before rotation
// about X, and the scale comes last, because each call multiplies onto the current matrix.
Calls frame_calls(double angleY, double angleX, double scaleX, double scaleY, double texture) {
    return {
        {"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
        {"glColor3f", {0, 1, 0}},
        {"glPushMatrix", {}},
        {"glRotatef", {angleY, 0, 1, 0}},
        {"glRotatef", {angleX, 1, 0, 0}},
        {"glScalef", {scaleX, scaleY, 1}},
        {"glEnable", {GL_TEXTURE_2D}},
        {"glBindTexture", {GL_TEXTURE_2D, texture}},
        {"glEnable", {GL_TEXTURE_GEN_S}},
        {"glEnable", {GL_TEXTURE_GEN_T}},
        {"glutSolidTeapot", {1}},
        {"glPopMatrix", {}},
        {"glDisable", {GL_TEXTURE_GEN_S}},
        {"glDisable", {GL_TEXTURE_GEN_T}},
        {"glutSwapBuffers", {}},
    };
}

// Expected log of one reshape. The position of gluPerspective, index 3, matters because the
// Reshape test reads its aspect argument by that index. The identity load before gluLookAt is what
// discards any earlier modelview contents.
Calls reshape_calls(double width, double height, double aspect) {
    return {
        {"glViewport", {0, 0, width, height}},
        {"glMatrixMode", {GL_PROJECTION}},
        {"glLoadIdentity", {}},
        {"gluPerspective", {60, aspect, 1, 20}},
        {"glMatrixMode", {GL_MODELVIEW}},
        {"glLoadIdentity", {}},
        {"gluLookAt", {0, 0, 5, 0, 0, 0, 0, 1, 0}},
    };
}

// With the eye on the z axis and Y up, the turning part is the identity, so this is just a
// translation by -5 along z (element 14).
const Matrix kCamera = gl_recorder::look_at(0, 0, 5, 0, 0, 0, 0, 1, 0);

// Compares within a tolerance because the matrices are products of rounded sines and cosines. The
// reported index is column * 4 + row.
void expect_near(const Matrix &actual, const Matrix &expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << "element " << i;
}

}  // namespace

TEST_F(ViewerTest, DisplayDrawsWithTheViewStateAndRestoresTheStack) {
    // Negative and zero factors and odd angles pass through unchanged.
    viewState.angleY = -37.5f;
    viewState.angleX = 179.25f;
    viewState.scaleX = -2.5f;
    viewState.scaleY = 0.0f;
    viewState.textureName = 7;
    display();
    EXPECT_EQ(gl_recorder::calls(), frame_calls(-37.5, 179.25, -2.5, 0, 7));
    EXPECT_EQ(gl_recorder::modelview_depth(), 0);
    EXPECT_EQ(gl_recorder::matrix_mode(), GLenum(GL_MODELVIEW));
    // The expected state starts from a fresh ViewState and repeats only the five fields set above.
    EXPECT_TRUE(same_state(viewState, [] {
        ViewState s;
        s.angleY = -37.5f;
        s.angleX = 179.25f;
        s.scaleX = -2.5f;
        s.scaleY = 0.0f;
        s.textureName = 7;
        return s;
    }())) << "display writes no field";
}

// Pins the defaults that display depends on: zero angles, unit scales and texture name 0.
TEST_F(ViewerTest, DisplayBeforeAnyInputIsUnrotatedAndUnscaled) {
    display();
    EXPECT_EQ(gl_recorder::calls(), frame_calls(0, 0, 1, 1, 0));
}

// The aspect is written out by hand rather than computed from the sizes, because height 0 has a
// rule of its own: 300 x 0 expects 300, as if the height were 1, and 0 x 0 expects 0.
struct ReshapeCase {
    int width, height;
    double aspect;
};

class Reshape : public ViewerTest, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(Reshape, SetsViewportPerspectiveAndCamera) {
    const ReshapeCase c = GetParam();
    reshape(c.width, c.height);
    EXPECT_EQ(gl_recorder::calls(), reshape_calls(c.width, c.height, c.aspect));
    // Entry 3 is gluPerspective and its argument 1 the aspect; a plain division by a zero height
    // would give infinity or NaN here.
    EXPECT_TRUE(std::isfinite(gl_recorder::calls()[3].args[1]));
    EXPECT_EQ(gl_recorder::matrix_mode(), GLenum(GL_MODELVIEW));
    expect_near(gl_recorder::current_matrix(GL_MODELVIEW), kCamera);
    // Reshape leaves these two fields at 640 x 480 even when the window has another size.
    EXPECT_EQ(viewState.windowWidth, 640);
    EXPECT_EQ(viewState.windowHeight, 480);
}

// Ratios such as 4/3 are compared exactly as doubles, so rounding the aspect to float first would
// fail.
INSTANTIATE_TEST_SUITE_P(Sizes, Reshape,
                         ::testing::Values(ReshapeCase{640, 480, 640.0 / 480.0},
                                           ReshapeCase{1280, 480, 1280.0 / 480.0},
                                           ReshapeCase{3, 7, 3.0 / 7.0},
                                           ReshapeCase{300, 0, 300.0},
                                           ReshapeCase{0, 0, 0.0}));

TEST_F(ViewerTest, IdleSpinAccumulatesUntilAReshape) {
    reshape(640, 480);
    viewState.freeSpin = 1;
    viewState.spinY = 2.0f;
    viewState.spinX = -1.0f;
    for (int i = 0; i < 3; ++i) {
        idle();
        display();  // its own rotations must not stay behind
    }
    // Each glRotatef multiplies on the right, so one idle call contributes rotation Y times
    // rotation X, in that order. Three calls give camera * step * step * step.
    const Matrix step = gl_recorder::multiply(gl_recorder::rotation(2, 0, 1, 0),
                                              gl_recorder::rotation(-1, 1, 0, 0));
    expect_near(gl_recorder::current_matrix(GL_MODELVIEW),
                gl_recorder::multiply(gl_recorder::multiply(gl_recorder::multiply(kCamera, step), step),
                                      step));
    EXPECT_EQ(gl_recorder::modelview_depth(), 0);

    // Reshape reloads the camera, which drops the accumulated turn but not the spin speeds, so the
    // next idle call starts again at camera * step.
    reshape(800, 600);
    expect_near(gl_recorder::current_matrix(GL_MODELVIEW), kCamera);
    idle();
    expect_near(gl_recorder::current_matrix(GL_MODELVIEW), gl_recorder::multiply(kCamera, step));
}
