// The reader's failure texts: recorded in tgaErrorText and, while tgaVerbose
// is 1 or more, printed followed by a newline.
#ifndef IMAGE_TGA_MESSAGES_H
#define IMAGE_TGA_MESSAGES_H

#include <stddef.h>

namespace tga_reader {

// Formats the text into tgaErrorText (cut to fit) and returns false.
bool tga_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Records lead followed by the quoted path. A path too long for the buffer
// keeps its end (the file name) behind "...".
bool tga_fail_with_path(const char *lead, const char *path);

// Prints bytes from a file on standard output so that none can act on a
// terminal: printable ASCII (0x20 to 0x7E) but the backslash as it is,
// every other byte as \xNN with two lower-case hex digits.
void print_escaped(const unsigned char *bytes, size_t length);

}  // namespace tga_reader

#endif
