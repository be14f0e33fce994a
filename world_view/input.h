// Keys, the pointer and the spin after a flick.
#ifndef WORLD_VIEW_INPUT_H
#define WORLD_VIEW_INPUT_H

namespace world_view {

void keyboard(unsigned char key, int x, int y);
void mouse(int button, int buttonState, int x, int y);
void motion(int x, int y);
// Registered only while a spin turns the view: at rest nothing runs.
void idle();

}  // namespace world_view

#endif
