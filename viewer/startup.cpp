// Start-up: the window, the scene, the callbacks and the pop-up menu.
#include <GL/glut.h>

#include "view_state.h"
#include "viewer.h"

namespace {

struct MenuEntry {
    const char *label;
    int value;  // the key whose command the entry gives
};

// Each value goes through menu_select to keyboard(); ' ' matches no command, so the last entry
// works as a caption.
const MenuEntry kMenu[] = {
    {"smear Y' axis", 'y'},
    {"smear X' axis", 'x'},
    {"smear both' axis", 'b'},
    {"wire mode; adds AA", 'w'},
    {"change shading model", 's'},
    {"free/motion rotate mode", 'f'},
    {"rotation mode", 'r'},
    {"a teapot in a mirrored sky", ' '},
};

}  // namespace

// The order matters: glutInit comes before other GLUT calls, and the window gives setup_scene its
// GL context. The callbacks must be in place before the main loop starts dispatching events.
int run_viewer(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(viewState.windowWidth, viewState.windowHeight);
    glutCreateWindow("various stuff- sphere mapping");
    setup_scene();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutKeyboardFunc(keyboard);
    glutIdleFunc(idle);
    // The new menu becomes the current one, which the entries and the right button below then
    // attach to.
    glutCreateMenu(menu_select);
    for (const MenuEntry &entry : kMenu) glutAddMenuEntry(entry.label, entry.value);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
    glutMainLoop();
    return 0;
}
