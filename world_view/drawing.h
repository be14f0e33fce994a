// Drawing: the background, the mirrored object, the map in its corner and
// the key help; and the projection for a window size.
#ifndef WORLD_VIEW_DRAWING_H
#define WORLD_VIEW_DRAWING_H

namespace world_view {

void display();
void reshape(int width, int height);

}  // namespace world_view

#endif
