// Shared by the viewer's unit tests: a fresh view state and recorder for
// every test, and a way to compare whole view states.
#ifndef TESTS_VIEWER_VIEWER_TEST_SUPPORT_H
#define TESTS_VIEWER_VIEWER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "gl_recorder.h"
#include "view_state.h"

inline auto fields(const ViewState &s) {
    return std::make_tuple(s.windowWidth, s.windowHeight, s.pointerScaleX, s.pointerScaleY,
                           s.scaleX, s.scaleY, s.angleY, s.angleX, s.spinY, s.spinX, s.lastX,
                           s.lastY, s.smoothShading, s.rotationMode, s.freeSpin, s.wireMode,
                           s.smearX, s.smearY, s.textureName);
}

inline bool same_state(const ViewState &a, const ViewState &b) { return fields(a) == fields(b); }

using Calls = std::vector<gl_recorder::Call>;

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        viewState = ViewState();
        gl_recorder::reset();
    }
};

// A fresh directory that becomes the working directory for one test.
class TempWorkingDirectory {
public:
    TempWorkingDirectory();
    ~TempWorkingDirectory();
    std::string path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

#endif
