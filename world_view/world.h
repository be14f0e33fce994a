// The world on show: asking the worker for its maps and panorama whenever
// the view or the exposure changes, and taking what it made into the
// textures.
#ifndef WORLD_VIEW_WORLD_H
#define WORLD_VIEW_WORLD_H

#include <string>

#include "load_world.h"
#include "state.h"

namespace world_view {

constexpr int kLargestPanorama = 4096;
constexpr double kRestSeconds = 0.2;  // a view unchanged this long rests: the full map

// "world_view: city.png, EV +0.5, mirror".
std::string window_title(const std::string &picture, double ev, Light light);

// The panorama's width for a picture this wide: a power of two that holds
// about as many pixels, within the texture size and kLargestPanorama.
int panorama_width(int pictureWidth, int maxTextureSize);

// Puts a loaded world on show: its exposure, the title, its panorama and
// full map asked for.
void show_world(size_t picture, std::shared_ptr<const envmap::HeldWorld> world);

// Goes steps pictures on (back when negative), round the list. A picture
// that fails says why on standard error and the world on show stays.
void change_picture(int steps);

// The map for the view at the start, on this thread (for the first frame).
std::string make_map_now();

void view_changed();
void exposure_changed(double stops);
void update_title();

}  // namespace world_view

#endif
