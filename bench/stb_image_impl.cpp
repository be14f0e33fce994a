// stb_image's implementation, compiled once in this file.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
