// Pointer mapping, button events and the free spin.
#include <GL/glut.h>

#include <string>

#include "viewer.h"
#include "viewer_test_support.h"

namespace {

// The complete log expected of a pointer move: one redraw request and no modifier query.
const Calls kRedisplay = {{"glutPostRedisplay", {}}};
const gl_recorder::Call kModifiers = {"glutGetModifiers", {}};

// The first group of numbers is the state and pointer position going in, the rest is the state
// expected afterwards. Angles and spins are listed Y before X, because horizontal movement drives
// the turn about Y.
struct MotionCase {
    const char *name;
    int rotationMode, smearX, smearY;
    int lastX, lastY;
    int x, y;
    float pointerScaleX, pointerScaleY;
    float scaleX, scaleY;
    float angleY, angleX;
    float spinY, spinX;
};

// Angles and scales a test starts from, so that "unchanged" shows.
constexpr float kAngleY = 12.5f, kAngleX = -7.25f, kScale = 1.0f;

class Motion : public ViewerTest, public ::testing::WithParamInterface<MotionCase> {};

}  // namespace

TEST_P(Motion, MapsThePointerAgainstTheReferenceArea) {
    const MotionCase &c = GetParam();
    viewState.rotationMode = c.rotationMode;
    viewState.smearX = c.smearX;
    viewState.smearY = c.smearY;
    viewState.lastX = c.lastX;
    viewState.lastY = c.lastY;
    viewState.angleY = kAngleY;
    viewState.angleX = kAngleX;
    // Copied after the inputs are set, so the fields not overwritten below must come through
    // unchanged. That includes lastX and lastY: a move reads them for the spin but does not update
    // them.
    ViewState expected = viewState;
    expected.pointerScaleX = c.pointerScaleX;
    expected.pointerScaleY = c.pointerScaleY;
    expected.scaleX = c.scaleX;
    expected.scaleY = c.scaleY;
    expected.angleY = c.angleY;
    expected.angleX = c.angleX;
    expected.spinY = c.spinY;
    expected.spinX = c.spinX;

    motion(c.x, c.y);
    EXPECT_EQ(fields(viewState), fields(expected));
    EXPECT_EQ(gl_recorder::calls(), kRedisplay);
}

// The pointer scale is x * 5 / 640 - 2.5 and y * 5 / 480 - 2.5, so x = 639 gives 2.4921875. When
// turning, the angles are x * 360 / 640 - 180 and y * 360 / 480 - 180, so x = 639 gives 179.4375.
// Positions outside the area are neither clamped nor wrapped: x = 1280 gives 7.5 and 540 degrees.
// The spin is the distance from the last position divided by 100 and cut toward zero, so -150
// gives -1 and -99 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Positions, Motion,
    ::testing::Values(
        // Stretching.
        MotionCase{"CentreFlattens", 0, 1, 1, 0, 0, 320, 240, 0, 0, 0, 0, kAngleY, kAngleX, 3, 2},
        MotionCase{"TopLeftMirrors", 0, 1, 1, 0, 0, 0, 0, -2.5f, -2.5f, -2.5f, -2.5f, kAngleY,
                   kAngleX, 0, 0},
        MotionCase{"BottomRightAlongX", 0, 1, 0, 0, 0, 639, 479, 2.4921875f, 2.48958333f,
                   2.4921875f, kScale, kAngleY, kAngleX, 6, 4},
        MotionCase{"AlongYOnly", 0, 0, 1, 0, 0, 100, 400, -1.71875f, 1.66666667f, kScale,
                   1.66666667f, kAngleY, kAngleX, 1, 4},
        MotionCase{"NoSmearNoStretch", 0, 0, 0, 0, 0, 100, 400, -1.71875f, 1.66666667f, kScale,
                   kScale, kAngleY, kAngleX, 1, 4},
        MotionCase{"WideWindow", 0, 1, 0, 0, 0, 960, 240, 5.0f, 0, 5.0f, kScale, kAngleY, kAngleX,
                   9, 2},
        // Turning: the scales stay whatever the smear flags.
        MotionCase{"TurnBottomRight", 1, 1, 1, 0, 0, 639, 479, 2.4921875f, 2.48958333f, kScale,
                   kScale, 179.4375f, 179.25f, 6, 4},
        MotionCase{"TurnTopLeft", 1, 0, 0, 0, 0, 0, 0, -2.5f, -2.5f, kScale, kScale, -180, -180,
                   0, 0},
        MotionCase{"TurnCentre", 1, 0, 0, 0, 0, 320, 240, 0, 0, kScale, kScale, 0, 0, 3, 2},
        MotionCase{"TurnWideWindow", 1, 0, 0, 0, 0, 960, 240, 5.0f, 0, kScale, kScale, 360, 0, 9,
                   2},
        MotionCase{"TurnFarRight", 1, 0, 0, 0, 0, 1280, 240, 7.5f, 0, kScale, kScale, 540, 0, 12,
                   2},
        // Spin: whole hundreds since the last button event, toward zero.
        MotionCase{"SpinBelowAHundred", 0, 0, 0, 300, 300, 399, 201, 0.6171875f,
                   -0.40625f, kScale, kScale, kAngleY, kAngleX, 0, 0},
        MotionCase{"SpinOneHundredFiftyBack", 0, 0, 0, 300, 100, 150, 500, -1.328125f,
                   2.70833333f, kScale, kScale, kAngleY, kAngleX, -1, 4},
        MotionCase{"SpinExactHundreds", 0, 0, 0, 300, 300, 200, 499, -0.9375f, 2.69791667f,
                   kScale, kScale, kAngleY, kAngleX, -1, 1},
        MotionCase{"SpinNinetyNineBack", 0, 0, 0, 300, 300, 201, 300, -0.9296875f,
                   0.625f, kScale, kScale, kAngleY, kAngleX, 0, 0}),
    [](const ::testing::TestParamInfo<MotionCase> &info) { return std::string(info.param.name); });

// asksModifiers is true for the left button in any state and false for the others, since only a
// left button event queries the modifiers.
struct RecordOnlyCase {
    const char *name;
    int rotationMode;
    int modifiers;
    int button, state;
    bool asksModifiers;
};

class RecordOnlyPress : public ViewerTest,
                        public ::testing::WithParamInterface<RecordOnlyCase> {};

// The start values make an unwanted update visible: moving from x = 10 to 410 would change spinY
// from 3 to 4, and the smear flags would let the scales change.
TEST_P(RecordOnlyPress, RemembersThePositionAndNothingElse) {
    const RecordOnlyCase &c = GetParam();
    viewState.rotationMode = c.rotationMode;
    viewState.smearX = 1;
    viewState.smearY = 1;
    viewState.lastX = 10;
    viewState.lastY = 20;
    viewState.spinY = 3;
    gl_recorder::set_modifiers(c.modifiers);
    ViewState expected = viewState;
    expected.lastX = 410;
    expected.lastY = 35;

    mouse(c.button, c.state, 410, 35);
    EXPECT_TRUE(same_state(viewState, expected));
    // The log must also lack a redraw request, because nothing visible has changed.
    EXPECT_EQ(gl_recorder::calls(), c.asksModifiers ? Calls{kModifiers} : Calls{});
}

// A press takes effect at once only with the left button, state GLUT_DOWN, no shift and rotation
// mode 0. Each case breaks at least one of these conditions, and shift counts even when combined
// with ctrl.
INSTANTIATE_TEST_SUITE_P(
    Events, RecordOnlyPress,
    ::testing::Values(
        RecordOnlyCase{"ShiftLeftPress", 0, GLUT_ACTIVE_SHIFT, GLUT_LEFT_BUTTON, GLUT_DOWN, true},
        RecordOnlyCase{"ShiftCtrlLeftPress", 0, GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL,
                       GLUT_LEFT_BUTTON, GLUT_DOWN, true},
        RecordOnlyCase{"MiddlePress", 0, 0, GLUT_MIDDLE_BUTTON, GLUT_DOWN, false},
        RecordOnlyCase{"MiddlePressWithShift", 0, GLUT_ACTIVE_SHIFT, GLUT_MIDDLE_BUTTON,
                       GLUT_DOWN, false},
        RecordOnlyCase{"OtherButtonPress", 0, 0, 3, GLUT_DOWN, false},
        RecordOnlyCase{"LeftRelease", 0, 0, GLUT_LEFT_BUTTON, GLUT_UP, true},
        RecordOnlyCase{"LeftOtherState", 0, 0, GLUT_LEFT_BUTTON, 2, true},
        RecordOnlyCase{"MiddleRelease", 0, 0, GLUT_MIDDLE_BUTTON, GLUT_UP, false},
        RecordOnlyCase{"LeftPressWhileTurning", 1, 0, GLUT_LEFT_BUTTON, GLUT_DOWN, true}),
    [](const ::testing::TestParamInfo<RecordOnlyCase> &info) {
        // The name becomes part of the test name, so it must be unique within the suite and
        // contain only letters, digits or underscores.
        return std::string(info.param.name);
    });

// Modifier sets without shift, which must all behave like a press with no key held.
struct LeftPressCase {
    const char *name;
    int modifiers;
};

class PlainLeftPress : public ViewerTest, public ::testing::WithParamInterface<LeftPressCase> {};

// The press goes through the same mapping as a move: 250 * 5 / 640 - 2.5 is -0.546875. The spin
// has to be taken from the old position before the new one is stored; in the reverse order the
// distance, and so the spin, would be zero.
TEST_P(PlainLeftPress, AppliesThePressPositionAtOnce) {
    // Fresh state: the spin comes from the jump from (0, 0).
    viewState.smearX = 1;
    viewState.smearY = 1;
    gl_recorder::set_modifiers(GetParam().modifiers);
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 250, 130);
    EXPECT_EQ(viewState.spinY, 2.0f);
    EXPECT_EQ(viewState.spinX, 1.0f);
    EXPECT_EQ(viewState.scaleX, -0.546875f);
    EXPECT_EQ(viewState.scaleY, -1.14583333f);
    EXPECT_EQ(viewState.lastX, 250);
    EXPECT_EQ(viewState.lastY, 130);
    // The modifiers are queried before the press is applied, so the redraw request comes second.
    EXPECT_EQ(gl_recorder::calls(), (Calls{kModifiers, kRedisplay[0]}));
}

INSTANTIATE_TEST_SUITE_P(Modifiers, PlainLeftPress,
                         ::testing::Values(LeftPressCase{"None", 0},
                                           LeftPressCase{"Ctrl", GLUT_ACTIVE_CTRL},
                                           LeftPressCase{"Alt", GLUT_ACTIVE_ALT}),
                         [](const ::testing::TestParamInfo<LeftPressCase> &info) {
                             return std::string(info.param.name);
                         });

// A release stores its position, and the next press measures from there: 350 - 100 = 250 gives
// spin 2, with no vertical distance giving 0.
TEST_F(ViewerTest, ClickWithoutMovementSpinsFromTheLastRelease) {
    mouse(GLUT_LEFT_BUTTON, GLUT_UP, 100, 100);
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 350, 100);
    EXPECT_EQ(viewState.spinY, 2.0f);
    EXPECT_EQ(viewState.spinX, 0.0f);
    EXPECT_EQ(viewState.scaleX, 1.0f) << "no smear flag is on";
}

// Shift only stops the press itself from being applied. The press still stores (400, 300), so the
// following move to x = 500 gives spin 1 and scale 500 * 5 / 640 - 2.5 = 1.40625, although shift
// is still reported as held.
TEST_F(ViewerTest, DragAfterShiftPressStillStretchesAndReleaseKeepsIt) {
    viewState.smearX = 1;
    gl_recorder::set_modifiers(GLUT_ACTIVE_SHIFT);
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 400, 300);
    motion(500, 300);
    EXPECT_EQ(viewState.scaleX, 1.40625f);
    EXPECT_EQ(viewState.spinY, 1.0f);
    const ViewState afterDrag = viewState;

    // Applying this position would change scaleX to 2.34375; a release must only store it.
    mouse(GLUT_LEFT_BUTTON, GLUT_UP, 620, 10);
    ViewState expected = afterDrag;
    expected.lastX = 620;
    expected.lastY = 10;
    EXPECT_TRUE(same_state(viewState, expected));
}

// Spin speeds alone do not start the motion: with freeSpin off, idle neither rotates nor requests
// a redraw.
TEST_F(ViewerTest, IdleWithoutFreeSpinDoesNothing) {
    viewState.spinY = 2;
    viewState.spinX = -1;
    idle();
    EXPECT_TRUE(gl_recorder::calls().empty());
}

// Each idle call issues the same small rotations rather than a running total, because the
// modelview matrix does the accumulating. For that reason the rotations are not wrapped in a push
// and pop, which would discard them.
TEST_F(ViewerTest, IdleTurnsByTheSpinAndRedraws) {
    viewState.freeSpin = 1;
    viewState.spinY = 2;
    viewState.spinX = -1;
    idle();
    idle();
    const Calls once = {
        {"glRotatef", {2, 0, 1, 0}}, {"glRotatef", {-1, 1, 0, 0}}, {"glutPostRedisplay", {}}};
    // Exact repetition shows that idle does not alter the speeds between calls.
    Calls twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(gl_recorder::calls(), twice);
    EXPECT_EQ(gl_recorder::modelview_depth(), 0);
}
