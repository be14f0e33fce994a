/*
 * Keeps one process-wide context that the GL, GLU and GLUT functions below write to and the
 * gl_recorder functions read back. A call is first appended to the log; the matrix functions then
 * also update the top of the stack that the current matrix mode selects. Matrices are column-major
 * and new factors go on the right, as in GL. Because log, stacks, modifiers and texture counter
 * outlive a single test, reset() has to run between tests that must not affect each other.
 */
#include "gl_recorder.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>
#include <cstddef>
#include <utility>

namespace gl_recorder {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both stacks start with one identity matrix and never become empty, so back() is valid at any
// time. The depths are counted apart from the stack sizes because a pop on the last matrix lowers
// the depth but leaves the matrix in place.
struct Context {
    std::vector<Call> log;
    int modifiers = 0;
    GLenum mode = GL_MODELVIEW;
    std::vector<Matrix> modelview{identity()};
    std::vector<Matrix> projection{identity()};
    int modelviewDepth = 0;
    int projectionDepth = 0;
    // Starts at 1 because GL reserves texture name 0 for the default texture.
    GLuint nextTexture = 1;
};

// The local static is built on first use, so a recorded call works even during the initialisation
// of other static objects.
Context &context() {
    static Context instance;
    return instance;
}

// Takes its arguments by value and moves them into the log, so an entry owns its data and stays
// valid after the caller's arrays are gone.
void record(const char *name, std::vector<double> args, std::string text = std::string(),
            AnyFunction callback = nullptr) {
    context().log.emplace_back(name, std::move(args), std::move(text), callback);
}

// Any mode other than GL_PROJECTION selects the modelview stack. The depth counters follow the
// same rule, which keeps counter and stack in step.
std::vector<Matrix> &stack() {
    return context().mode == GL_PROJECTION ? context().projection : context().modelview;
}

// Multiplies on the right, so the transformation issued last is the first to act on a vertex.
// multiply() returns a new matrix, so reading top while assigning to it is fine.
void multiply_current(const Matrix &m) {
    Matrix &top = stack().back();
    top = multiply(top, m);
}

// Values that glLightfv and glMaterialfv read for a parameter name.
int value_count(GLenum pname) {
    // The count must match what the caller's array holds: too high a value reads past its end, too
    // low a value drops arguments from the log.
    switch (pname) {
    case GL_SHININESS:
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        return 1;
    case GL_SPOT_DIRECTION:
    case GL_COLOR_INDEXES:
        return 3;
    // Colours and the light position have four components.
    default:
        return 4;
    }
}

// Appends the pointed-to values after the scalar arguments. A glLightfv call with GL_POSITION
// therefore logs six numbers: light, parameter name, x, y, z and w.
std::vector<double> with_values(std::vector<double> args, GLenum pname, const GLfloat *values) {
    for (int i = 0; i < value_count(pname); ++i) args.push_back(values[i]);
    return args;
}

// Assumes one byte per component, which is why the mipmap function calls it only for
// GL_UNSIGNED_BYTE data. Formats not listed count as a single component.
int bytes_per_pixel(GLenum format) {
    switch (format) {
    case GL_RGBA:
    case GL_BGRA_EXT:
        return 4;
    case GL_RGB:
    case GL_BGR_EXT:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

}  // namespace

// Arguments are compared exactly, without tolerance, so expected values must be what a float
// becomes when widened to double. An argument that is NaN equals nothing, not even itself.
bool operator==(const Call &a, const Call &b) {
    return a.name == b.name && a.args == b.args && a.text == b.text &&
           a.callback == b.callback && a.bytes == b.bytes;
}

// Makes failed comparisons readable, for example glColor3f(0, 1, 0). Pixel data is reduced to its
// size so that a texture does not flood the output.
std::ostream &operator<<(std::ostream &out, const Call &call) {
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
    if (!call.text.empty()) out << (call.args.empty() ? "\"" : ", \"") << call.text << "\"";
    // Streaming a function pointer directly would convert it to bool and print 1; the cast prints
    // the address.
    if (call.callback != nullptr) out << ", callback " << reinterpret_cast<const void *>(call.callback);
    if (!call.bytes.empty()) out << ", " << call.bytes.size() << " bytes";
    return out << ")";
}

Matrix identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Returns a * b, so b acts first. The element at a given row and column is stored at col * 4 +
// row. The result has to start at zero because the loop adds into it.
Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix m{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) m[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    return m;
}

// Rotates counter-clockwise about an axis of any length. Each source line of the result is one
// column. For 90 degrees about Y, c = 0 and s = 1, so the first column is (0, 0, -1, 0): the x
// axis turns to -z.
Matrix rotation(double degrees, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction and would cause a division by zero below.
    if (length == 0.0) return identity();
    x /= length;
    y /= length;
    z /= length;
    const double radians = degrees * kPi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
    return {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
            t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
            t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
            0,                 0,                 0,                 1};
}

Matrix scaling(double x, double y, double z) {
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

// Builds the view matrix from the forward direction f, the side s = f x up and the corrected up u
// = s x f. The eye must differ from the centre and up must not be parallel to the view direction,
// otherwise a length is zero and the result is not finite.
Matrix look_at(double eyeX, double eyeY, double eyeZ, double centreX, double centreY,
               double centreZ, double upX, double upY, double upZ) {
    double f[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double &v : f) v /= fl;
    double s[3] = {f[1] * upZ - f[2] * upY, f[2] * upX - f[0] * upZ, f[0] * upY - f[1] * upX};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double &v : s) v /= sl;
    // Needs no normalising, since s and f are perpendicular unit vectors.
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    // The rows of this rotation are s, u and -f; they appear spread across the columns because of
    // the column-major storage.
    const Matrix turn = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0,
                         s[2], u[2], -f[2], 0, 0,    0,    0,     1};
    const Matrix shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eyeX, -eyeY, -eyeZ, 1};
    // The shift has to act first: it moves the eye to the origin, and the turn then rotates about
    // that point.
    return multiply(turn, shift);
}

// Returns the live log, not a snapshot: later calls show up in it, and references to single
// entries can become invalid when it grows.
const std::vector<Call> &calls() { return context().log; }

// Leaves matrices, depths, mode, modifiers and the texture counter as they are; reset() clears
// those too.
void clear_calls() { context().log.clear(); }

// Returns copies, so the result survives later calls and a clear.
std::vector<Call> calls_named(const std::string &name) {
    std::vector<Call> found;
    for (const Call &call : context().log)
        if (call.name == name) found.push_back(call);
    return found;
}

void reset() { context() = Context(); }

void set_modifiers(int modifiers) { context().modifiers = modifiers; }

GLenum matrix_mode() { return context().mode; }

int stack_depth(GLenum mode) {
    return mode == GL_PROJECTION ? context().projectionDepth : context().modelviewDepth;
}

int modelview_depth() { return stack_depth(GL_MODELVIEW); }

// The reference follows the live stack, so copy the matrix if it must outlast a later push, pop or
// reset.
const Matrix &current_matrix(GLenum mode) {
    return mode == GL_PROJECTION ? context().projection.back() : context().modelview.back();
}

}  // namespace gl_recorder

using gl_recorder::as_callback;
using gl_recorder::context;
using gl_recorder::record;

// ---- GL ----

extern "C" {

// Integer arguments need the explicit cast because braces reject a narrowing conversion to double;
// GLfloat arguments widen without one.
void glClear(GLbitfield mask) { record("glClear", {double(mask)}); }
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    record("glClearColor", {r, g, b, a});
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { record("glColor3f", {r, g, b}); }
void glEnable(GLenum cap) { record("glEnable", {double(cap)}); }
void glDisable(GLenum cap) { record("glDisable", {double(cap)}); }
void glShadeModel(GLenum mode) { record("glShadeModel", {double(mode)}); }
void glCullFace(GLenum mode) { record("glCullFace", {double(mode)}); }
void glDepthMask(GLboolean flag) { record("glDepthMask", {double(flag)}); }
void glPolygonMode(GLenum face, GLenum mode) { record("glPolygonMode", {double(face), double(mode)}); }
void glHint(GLenum target, GLenum mode) { record("glHint", {double(target), double(mode)}); }
void glLineWidth(GLfloat width) { record("glLineWidth", {width}); }
void glBlendFunc(GLenum s, GLenum d) { record("glBlendFunc", {double(s), double(d)}); }
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    record("glViewport", {double(x), double(y), double(w), double(h)});
}
void glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
    record("glMaterialfv", gl_recorder::with_values({double(face), double(pname)}, pname, params));
}
void glLightfv(GLenum light, GLenum pname, const GLfloat *params) {
    record("glLightfv", gl_recorder::with_values({double(light), double(pname)}, pname, params));
}

void glMatrixMode(GLenum mode) {
    record("glMatrixMode", {double(mode)});
    context().mode = mode;
}
// Replaces only the top matrix; those saved by earlier pushes stay.
void glLoadIdentity() {
    record("glLoadIdentity", {});
    gl_recorder::stack().back() = gl_recorder::identity();
}
void glPushMatrix() {
    record("glPushMatrix", {});
    // Duplicates the top so that a matching pop restores it. push_back accepts a reference into
    // its own vector even when it has to reallocate.
    gl_recorder::stack().push_back(gl_recorder::stack().back());
    ++(context().mode == GL_PROJECTION ? context().projectionDepth : context().modelviewDepth);
}
void glPopMatrix() {
    record("glPopMatrix", {});
    // The last matrix stays so that back() remains valid, while the depth still drops. One
    // unmatched pop on a fresh stack thus gives depth -1, which a test can detect.
    if (gl_recorder::stack().size() > 1) gl_recorder::stack().pop_back();
    --(context().mode == GL_PROJECTION ? context().projectionDepth : context().modelviewDepth);
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    record("glRotatef", {angle, x, y, z});
    gl_recorder::multiply_current(gl_recorder::rotation(angle, x, y, z));
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    record("glScalef", {x, y, z});
    gl_recorder::multiply_current(gl_recorder::scaling(x, y, z));
}

// Hands out consecutive names that are not reused until reset(): a first request for two gives 1
// and 2, the next one starts at 3.
void glGenTextures(GLsizei n, GLuint *textures) {
    record("glGenTextures", {double(n)});
    for (GLsizei i = 0; i < n; ++i) textures[i] = context().nextTexture++;
}
void glBindTexture(GLenum target, GLuint texture) {
    record("glBindTexture", {double(target), double(texture)});
}
void glTexGeni(GLenum coord, GLenum pname, GLint param) {
    record("glTexGeni", {double(coord), double(pname), double(param)});
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    record("glTexParameteri", {double(target), double(pname), double(param)});
}

// ---- GLU ----

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // Only logged: the projection matrix is not multiplied, so current_matrix(GL_PROJECTION) does
    // not show the perspective.
    record("gluPerspective", {fovy, aspect, zNear, zFar});
}
void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    record("gluLookAt", {eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ});
    gl_recorder::multiply_current(
        gl_recorder::look_at(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ));
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const void *data) {
    record("gluBuild2DMipmaps", {double(target), double(internalFormat), double(width),
                                 double(height), double(format), double(type)});
    // Pixels are stored only if their size can be worked out and there are some to read; otherwise
    // the entry keeps an empty byte list.
    if (type == GL_UNSIGNED_BYTE && data != nullptr && width > 0 && height > 0) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        // back() is the entry recorded just above, so nothing may be logged in between. Rows are
        // read without padding: 2 x 2 pixels in GL_BGR_EXT give 12 bytes. Widening to size_t
        // before multiplying avoids int overflow.
        context().log.back().bytes.assign(
            bytes, bytes + size_t(width) * size_t(height) * gl_recorder::bytes_per_pixel(format));
    }
    // Zero is GLU's success code.
    return 0;
}

// ---- GLUT ----

void glutInit(int *pargc, char **argv) {
    // Joins the arguments with single spaces and leaves the caller's count and array unchanged.
    std::string joined;
    for (int i = 0; i < *pargc; ++i) joined += (i ? " " : "") + std::string(argv[i]);
    record("glutInit", {double(*pargc)}, joined);
}
void glutInitDisplayMode(unsigned int mode) { record("glutInitDisplayMode", {double(mode)}); }
void glutInitWindowSize(int width, int height) {
    record("glutInitWindowSize", {double(width), double(height)});
}
int glutCreateWindow(const char *title) {
    record("glutCreateWindow", {}, title);
    return 1;
}
// This and the other registration functions store the callback but never call it. The cast to one
// common pointer type lets a test compare callbacks of different signatures.
void glutDisplayFunc(void (*callback)()) {
    record("glutDisplayFunc", {}, "", as_callback(callback));
}
void glutReshapeFunc(void (*callback)(int, int)) {
    record("glutReshapeFunc", {}, "", as_callback(callback));
}
void glutMouseFunc(void (*callback)(int, int, int, int)) {
    record("glutMouseFunc", {}, "", as_callback(callback));
}
void glutMotionFunc(void (*callback)(int, int)) {
    record("glutMotionFunc", {}, "", as_callback(callback));
}
void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
    record("glutKeyboardFunc", {}, "", as_callback(callback));
}
void glutIdleFunc(void (*callback)()) { record("glutIdleFunc", {}, "", as_callback(callback)); }
int glutCreateMenu(void (*callback)(int)) {
    record("glutCreateMenu", {}, "", as_callback(callback));
    return 1;
}
void glutAddMenuEntry(const char *label, int value) {
    record("glutAddMenuEntry", {double(value)}, label);
}
void glutAttachMenu(int button) { record("glutAttachMenu", {double(button)}); }
// Returns at once, unlike GLUT's own loop, so code that calls it runs on to its end.
void glutMainLoop() { record("glutMainLoop", {}); }
void glutSolidTeapot(double size) { record("glutSolidTeapot", {size}); }
void glutSwapBuffers() { record("glutSwapBuffers", {}); }
void glutPostRedisplay() { record("glutPostRedisplay", {}); }
// The query itself is logged, which lets a test tell whether the modifiers were asked for at all.
int glutGetModifiers() {
    record("glutGetModifiers", {});
    return context().modifiers;
}

}  // extern "C"
