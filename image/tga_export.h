/* TGA_API marks what the reader exports, the declarations of tga.h; the
 * library is built with every other symbol hidden. */
#ifndef IMAGE_TGA_EXPORT_H
#define IMAGE_TGA_EXPORT_H
#define TGA_API __attribute__((visibility("default")))
#endif
