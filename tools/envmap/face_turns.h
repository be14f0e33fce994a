// The turn that puts a cube's up or down face into place: the one whose
// four edges best continue the side faces' edges.
#ifndef TOOLS_ENVMAP_FACE_TURNS_H
#define TOOLS_ENVMAP_FACE_TURNS_H

#include <array>

#include "cube_faces.h"

namespace envmap {

// How far each clockwise turn of the up (or down) face, 0 to 3 quarter
// turns, is from continuing the sides: the mean difference in linear light
// between each pixel along its edges and the sides' pixel across the seam.
std::array<double, 4> seam_mismatch(const CubeFaces &cube, CubeFace face);

// The turn of least mismatch when it is clearly the best, else 0 with
// *clear false.
int clearly_best_turn(const std::array<double, 4> &mismatch, bool *clear);

}  // namespace envmap

#endif
