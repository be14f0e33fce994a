// The line make_map prints on standard error when it has written the map:
//   make_map: city.hdr: 2048 x 1024 Radiance HDR, equirect, EV +1.3 (auto) -> map.tga 256 x 256
//   make_map: made-up world -> map.tga 256 x 256
// with ", preview NAME" added when a preview was written. Names escaped.
#ifndef TOOLS_MAKE_MAP_SUMMARY_H
#define TOOLS_MAKE_MAP_SUMMARY_H

#include <string>

#include "convert.h"

std::string conversion_summary(const std::string &from, const envmap::ConvertReport &report,
                               const std::string &output, int size, const std::string &preview);

std::string made_up_world_summary(const std::string &output, int size, const std::string &preview);

#endif
