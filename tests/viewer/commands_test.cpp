// The key commands and the menu that offers them.
#include <GL/glut.h>

#include <string>

#include "viewer.h"
#include "viewer_test_support.h"

namespace {

// The tests press keys or pick menu values, then compare the view flags and the exact, ordered
// list of recorded GL and GLUT calls with what is expected. A table of cases drives one
// parameterised test; the others cover repeated wire switching, unrecognised keys and menu choices
// matched against keys. The view state and the call log are globals, so loops that compare press
// by press reset or clear them in between.
const gl_recorder::Call kRedisplay = {"glutPostRedisplay", {}};

// Order counts, since whole lists are compared. This list and the next include the final redisplay
// so that they can be joined end to end, and both need kRedisplay initialised above them.
const Calls kWireOn = {
    {"glEnable", {GL_DEPTH_TEST}},
    {"glPolygonMode", {GL_FRONT, GL_LINE}},
    {"glPolygonMode", {GL_BACK, GL_LINE}},
    {"glHint", {GL_LINE_SMOOTH_HINT, GL_NICEST}},
    {"glLineWidth", {1}},
    {"glEnable", {GL_BLEND}},
    {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
    kRedisplay,
};

const Calls kWireOff = {
    {"glDisable", {GL_LINE_SMOOTH}},
    {"glDisable", {GL_BLEND}},
    {"glEnable", {GL_TEXTURE_2D}},
    {"glEnable", {GL_POLYGON_SMOOTH}},
    {"glPolygonMode", {GL_FRONT, GL_FILL}},
    {"glPolygonMode", {GL_BACK, GL_FILL}},
    kRedisplay,
};

// The table's brace lists follow this field order: {0, 1, 1, 0, 1, 0} means rotationMode, freeSpin
// and smearX are on.
struct Flags {
    int smoothShading, rotationMode, freeSpin, wireMode, smearX, smearY;
};

// Fields outside the six keep ViewState's defaults, in the starting state and the expected one
// alike.
ViewState with_flags(const Flags &f) {
    ViewState s;
    s.smoothShading = f.smoothShading;
    s.rotationMode = f.rotationMode;
    s.freeSpin = f.freeSpin;
    s.wireMode = f.wireMode;
    s.smearX = f.smearX;
    s.smearY = f.smearY;
    return s;
}

struct CommandCase {
    const char *name;
    Flags before;
    unsigned char key;
    Flags after;
    Calls calls;  // before the redisplay
};

Calls then_redisplay(Calls calls) {
    calls.push_back(kRedisplay);
    return calls;
}

// WithParamInterface adds the parameter without a second testing::Test base, as ViewerTest already
// has one.
class Command : public ViewerTest, public ::testing::WithParamInterface<CommandCase> {};

}  // namespace

TEST_P(Command, SetsItsFlagsMakesItsCallsAndRedraws) {
    const CommandCase &c = GetParam();
    viewState = with_flags(c.before);
    keyboard(c.key, 17, 23);
    EXPECT_TRUE(same_state(viewState, with_flags(c.after)));
    // An empty list becomes the redisplay alone, a single glShadeModel gains one after it, and the
    // wire lists pass unchanged. The empty check must come first, because back() on an empty list
    // is undefined.
    const Calls expected =
        c.calls.empty() || c.calls.back() != kRedisplay ? then_redisplay(c.calls) : c.calls;
    EXPECT_EQ(gl_recorder::calls(), expected);
}

// In these cases 'x' clears both smear flags if smearX was on, and otherwise leaves smearX alone
// on; 'y' mirrors this. Case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Keys, Command,
    ::testing::Values(
        CommandCase{"BothFromNone", {0, 0, 0, 0, 0, 0}, 'b', {0, 0, 0, 0, 1, 1}, {}},
        CommandCase{"BothFromX", {0, 0, 0, 0, 1, 0}, 'b', {0, 0, 0, 0, 1, 1}, {}},
        CommandCase{"XFromNone", {0, 0, 0, 0, 0, 0}, 'x', {0, 0, 0, 0, 1, 0}, {}},
        CommandCase{"XFromX", {0, 0, 0, 0, 1, 0}, 'x', {0, 0, 0, 0, 0, 0}, {}},
        CommandCase{"XFromY", {0, 0, 0, 0, 0, 1}, 'x', {0, 0, 0, 0, 1, 0}, {}},
        CommandCase{"XFromBoth", {0, 0, 0, 0, 1, 1}, 'x', {0, 0, 0, 0, 0, 0}, {}},
        CommandCase{"YFromNone", {0, 0, 0, 0, 0, 0}, 'y', {0, 0, 0, 0, 0, 1}, {}},
        CommandCase{"YFromY", {0, 0, 0, 0, 0, 1}, 'y', {0, 0, 0, 0, 0, 0}, {}},
        CommandCase{"YFromX", {0, 0, 0, 0, 1, 0}, 'y', {0, 0, 0, 0, 0, 1}, {}},
        CommandCase{"YFromBoth", {0, 0, 0, 0, 1, 1}, 'y', {0, 0, 0, 0, 0, 0}, {}},
        CommandCase{"FreeSpinOn", {0, 0, 0, 0, 0, 0}, 'f', {0, 0, 1, 0, 0, 0}, {}},
        CommandCase{"FreeSpinOff", {0, 1, 1, 0, 1, 0}, 'f', {0, 1, 0, 0, 1, 0}, {}},
        CommandCase{"RotationOn", {0, 0, 0, 0, 0, 0}, 'r', {0, 1, 0, 0, 0, 0}, {}},
        CommandCase{"RotationOff", {0, 1, 1, 0, 0, 0}, 'r', {0, 0, 1, 0, 0, 0}, {}},
        CommandCase{"Smooth", {0, 0, 0, 0, 0, 0}, 's', {1, 0, 0, 0, 0, 0},
                    {{"glShadeModel", {GL_SMOOTH}}}},
        CommandCase{"Flat", {1, 0, 0, 0, 0, 0}, 's', {0, 0, 0, 0, 0, 0},
                    {{"glShadeModel", {GL_FLAT}}}},
        CommandCase{"WireOn", {0, 0, 0, 0, 0, 0}, 'w', {0, 0, 0, 1, 0, 0}, kWireOn},
        CommandCase{"WireOff", {0, 0, 0, 1, 0, 0}, 'w', {0, 0, 0, 0, 0, 0}, kWireOff}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, WireModeTwiceLeavesPolygonSmoothingOn) {
    // Nothing is cleared between presses, so the log holds on, off and on again. The second press
    // enables GL_POLYGON_SMOOTH and the third has no call that disables it.
    for (int press = 0; press < 3; ++press) keyboard('w', 0, 0);
    Calls expected = kWireOn;
    expected.insert(expected.end(), kWireOff.begin(), kWireOff.end());
    expected.insert(expected.end(), kWireOn.begin(), kWireOn.end());
    EXPECT_EQ(gl_recorder::calls(), expected);
    EXPECT_EQ(viewState.wireMode, 1);
}

TEST_F(ViewerTest, EveryOtherKeyDoesNothing) {
    const std::string commands = "bfrswxy";
    // Two flags start at 1 so that a key which wrongly cleared them would be noticed, not just one
    // that set something.
    viewState.smearX = 1;
    viewState.freeSpin = 1;
    const ViewState before = viewState;
    for (int key = 0; key < 256; ++key) {
        // Key 0 is still pressed, because find does not match the string's terminator.
        if (commands.find(char(key)) != std::string::npos) continue;
        keyboard((unsigned char)key, 320, 240);
        EXPECT_TRUE(gl_recorder::calls().empty()) << "key " << key;
        EXPECT_TRUE(same_state(viewState, before)) << "key " << key;
        gl_recorder::clear_calls();
    }
}

TEST_F(ViewerTest, EachMenuEntryActsAsItsKey) {
    // The menu's values as they appear in the menu, the credits entry last.
    const int values[] = {'y', 'x', 'b', 'w', 's', 'f', 'r', ' '};
    // Across these starts each flag is seen both off and on, so toggles are compared in both
    // directions.
    const Flags starts[] = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {0, 1, 0, 1, 1, 0}};
    for (const Flags &start : starts) {
        for (int value : values) {
            viewState = with_flags(start);
            gl_recorder::reset();
            keyboard((unsigned char)value, 0, 0);
            const ViewState byKey = viewState;
            // This must be a copy, as the log is reset and refilled before the comparison.
            const Calls keyCalls = gl_recorder::calls();

            viewState = with_flags(start);
            gl_recorder::reset();
            menu_select(value);
            EXPECT_TRUE(same_state(viewState, byKey)) << "value " << value;
            EXPECT_EQ(gl_recorder::calls(), keyCalls) << "value " << value;
        }
    }
    // The loop shows only that key and menu agree; this shows that the credits entry makes no
    // calls at all, not even a redisplay.
    viewState = ViewState();
    gl_recorder::reset();
    menu_select(' ');
    EXPECT_TRUE(gl_recorder::calls().empty());
}
