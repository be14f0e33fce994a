// The reader's failure texts: recorded in tgaErrorText and, while tgaVerbose
// is 1 or more, printed followed by a newline.
#ifndef IMAGE_TGA_MESSAGES_H
#define IMAGE_TGA_MESSAGES_H

// Formats the text into tgaErrorText (cut to fit) and returns false.
bool tga_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Records lead followed by the quoted path. A path too long for the buffer
// keeps its end (the file name) behind "...".
bool tga_fail_with_path(const char *lead, const char *path);

#endif
