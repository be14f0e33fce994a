// Text from file names or file contents made safe to print on a terminal.
#ifndef TOOLS_ESCAPE_H
#define TOOLS_ESCAPE_H

#include <string>

// Keeps printable ASCII and well-formed UTF-8 (C1 controls excepted);
// writes every other byte as \xhh (two lower-case hex digits) and a
// backslash as \\, so that no escape can be mistaken for text.
std::string escaped(const std::string &text);

#endif
