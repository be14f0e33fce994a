// The environment map: "map.tga" as a mipmapped texture with sphere-map
// texture-coordinate generation.
#include <vector>

#include <GL/glu.h>

#include "tga.h"
#include "texture_pixels.h"
#include "view_state.h"
#include "viewer.h"

void build_environment_texture() {
    Image *image = load_image_file("map.tga");
    glGenTextures(1, &viewState.textureName);
    glBindTexture(GL_TEXTURE_2D, viewState.textureName);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The reader keeps the file's B, G, R, A order and any size or depth;
    // the upload takes true-colour R, G, B, A texels of the texture's size.
    std::vector<unsigned char> rgba(size_t(kTextureSize) * kTextureSize * 4);
    to_texture_pixels(*image, rgba.data());
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, kTextureSize, kTextureSize, GL_RGBA,
                      GL_UNSIGNED_BYTE, rgba.data());
    tga_free(image);
}
