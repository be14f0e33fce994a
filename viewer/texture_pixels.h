// Turns any picture the TGA reader returns into the environment texture's
// pixels: kTextureSize x kTextureSize, four bytes R, G, B, A each.
#ifndef VIEWER_TEXTURE_PIXELS_H
#define VIEWER_TEXTURE_PIXELS_H

#include "tga.h"

constexpr int kTextureSize = 256;

// Writes kTextureSize * kTextureSize * 4 bytes to rgba, first row of
// image.pixels first. Grey levels become grey, colour-map indices go through
// image.cmap (indices past the table give black), B, G, R (A) pixels are
// reordered, and pictures of another size are resampled by averaging the
// source pixels each texel covers. Reads nothing beyond pixels (height rows
// of width pixels) or cmap (cmapEntries triples); a record whose fields do
// not describe a picture (no pixels, sizes outside 1..65535, a format that
// does not match components) gives an opaque black texture.
void to_texture_pixels(const Image &image, unsigned char *rgba);

#endif
