// The lines make_map adds to its summary when a conversion went through but
// the map will not look as the user hoped:
//   make_map: sky.png: warning: 8 x 4 pixels are far fewer than a 256 x 256 map shows: the map will be a blur
//   make_map: sky.png: warning: 1000 x 300 is not 2:1, the shape of an equirect panorama: ...
// They are printed with or without --quiet, as the decoders' warnings are.
#ifndef TOOLS_MAKE_MAP_WARNINGS_H
#define TOOLS_MAKE_MAP_WARNINGS_H

#include <string>

#include "convert.h"

// "" or the warning lines, each ending in a newline; names escaped.
std::string conversion_warnings(const std::string &from, const envmap::ConvertReport &report, int size);

#endif
