// The viewer's entry points: start-up, the scene set-up and the GLUT
// callbacks. All of them work on viewState and the current GL context.
#ifndef VIEWER_VIEWER_H
#define VIEWER_VIEWER_H

// Opens the window, sets up the scene, registers the callbacks and the menu
// and runs the GLUT main loop; returns 0 should the loop ever return.
int run_viewer(int argc, char **argv);

// One-time render state: the environment texture, then the fixed state,
// material and light.
void setup_scene();

// Loads "map.tga" into a mipmapped sphere-map texture; ends the process with
// status 1 when the picture cannot be loaded.
void build_environment_texture();

void display();
void reshape(int width, int height);
void keyboard(unsigned char key, int x, int y);
void menu_select(int value);
void mouse(int button, int state, int x, int y);
void motion(int x, int y);
void idle();

#endif
