// A recording stand-in for the GL, GLU and GLUT functions the viewer calls.
// Linked in place of the real libraries, each function appends one Call to
// an in-order log and does nothing else, apart from a small simulation of
// the matrix stacks (depth and current matrix) so that tests can check that
// pushes and pops balance and what the modelview matrix has become.
#ifndef TESTS_VIEWER_GL_RECORDER_H
#define TESTS_VIEWER_GL_RECORDER_H

#include <GL/gl.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace gl_recorder {

using AnyFunction = void (*)();

struct Call {
    Call() = default;
    Call(std::string name, std::vector<double> args, std::string text = std::string(),
         AnyFunction callback = nullptr)
        : name(std::move(name)), args(std::move(args)), text(std::move(text)),
          callback(callback) {}

    std::string name;
    // Numeric arguments in order, exactly as passed (floats and enums
    // convert to double without loss). Arrays passed by pointer are
    // expanded in place: glLightfv's and glMaterialfv's values, glutInit's
    // argument count.
    std::vector<double> args;
    std::string text;                 // window title, menu label, glutInit's argv joined by ' '
    AnyFunction callback = nullptr;   // the function a glut...Func or glutCreateMenu registers
    std::vector<unsigned char> bytes; // gluBuild2DMipmaps: the pixels passed
};

bool operator==(const Call &a, const Call &b);
inline bool operator!=(const Call &a, const Call &b) { return !(a == b); }
std::ostream &operator<<(std::ostream &out, const Call &call);

template <class Function>
AnyFunction as_callback(Function *function) {
    return reinterpret_cast<AnyFunction>(function);
}

// Column-major like GL's own matrices.
using Matrix = std::array<double, 16>;
Matrix identity();
Matrix multiply(const Matrix &a, const Matrix &b);
Matrix rotation(double degrees, double x, double y, double z);
Matrix scaling(double x, double y, double z);
Matrix look_at(double eyeX, double eyeY, double eyeZ, double centreX, double centreY,
               double centreZ, double upX, double upY, double upZ);

// The log since the last clear.
const std::vector<Call> &calls();
void clear_calls();
// Only the calls with this name, in order.
std::vector<Call> calls_named(const std::string &name);

// Empties the log and returns the stand-in to a fresh context: matrix mode
// GL_MODELVIEW, both stacks at depth 0 holding the identity, modifiers 0,
// texture names counting from 1.
void reset();

// What glutGetModifiers returns from now on.
void set_modifiers(int modifiers);

GLenum matrix_mode();
// Pushes minus pops on the stack of GL_MODELVIEW or GL_PROJECTION; negative
// after a pop on an empty stack.
int stack_depth(GLenum mode);
int modelview_depth();
// The matrix on top of the stack of mode.
const Matrix &current_matrix(GLenum mode);

}  // namespace gl_recorder

#endif
