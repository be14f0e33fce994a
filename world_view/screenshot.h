// p: the window saved as a PNG in the working directory.
#ifndef WORLD_VIEW_SCREENSHOT_H
#define WORLD_VIEW_SCREENSHOT_H

#include <string>

namespace world_view {

// "world_view-N.png" for the first N from 1 on that names no file yet.
std::string free_screenshot_name();

// Reads the frame just drawn (width x height, not yet shown) and writes it
// through the atomic writer; says on standard output where, or on standard
// error why not.
void save_screenshot(int width, int height);

}  // namespace world_view

#endif
