// Force-included into every source of the reader, which is built with hidden
// visibility: the declarations of tga.h seen here first keep default
// visibility, so its API is all that the shared library exports and all that
// stays global in the static archive once hidden symbols are made local.
#ifndef IMAGE_TGA_API_VISIBILITY_H
#define IMAGE_TGA_API_VISIBILITY_H

#include <stdint.h>
#include <stdio.h>

#include <GL/gl.h>

#pragma GCC visibility push(default)
#include "tga.h"
#pragma GCC visibility pop

#endif
