// Text from file names or file contents made safe to print on a terminal.
#ifndef TOOLS_ENVMAP_ESCAPE_H
#define TOOLS_ENVMAP_ESCAPE_H

#include <string>

namespace envmap {

// Keeps printable ASCII and well-formed UTF-8 (C1 controls excepted);
// writes every other byte as \xHH and a backslash as \\.
std::string escaped(const std::string &text);

}  // namespace envmap

#endif
