// The line make_map prints on standard error when it has written the map:
//   make_map: city.hdr: 2048 x 1024 Radiance HDR, equirect, EV +1.3 (auto) -> map.tga 256 x 256
//   make_map: made-up world -> map.tga 256 x 256
//   make_map: six faces in sky: 1024 x 1024 PNG, up turned 90 (found), down 0 (no turn clearly
//             better), EV +0.0 -> map.tga 256 x 256
// with ", preview NAME" added when a preview was written. Names escaped.
#ifndef TOOLS_MAKE_MAP_SUMMARY_H
#define TOOLS_MAKE_MAP_SUMMARY_H

#include <string>

#include "convert.h"
#include "cube_conversion.h"

std::string conversion_summary(const std::string &from, const envmap::ConvertReport &report,
                               const std::string &output, int size, const std::string &preview);

// folder: where the faces are, or "" for six files named one by one.
std::string cube_summary(const std::string &folder, const envmap::FaceFiles &faces,
                         const envmap::ConvertReport &report, const envmap::CubeReport &cube,
                         const std::string &output, int size, const std::string &preview);

std::string made_up_world_summary(const std::string &output, int size, const std::string &preview);

#endif
