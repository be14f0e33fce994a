// The environment map: "map.tga" as a mipmapped texture with sphere-map
// texture-coordinate generation.
#include <vector>

#include <GL/gl.h>

#include "tga.h"
#include "sphere_mapping.h"
#include "texture_pixels.h"
#include "view_state.h"
#include "viewer.h"

void build_environment_texture() {
    Image *image = load_image_file("map.tga");
    glGenTextures(1, &viewState.textureName);
    // The reader keeps the file's B, G, R, A order and any size or depth;
    // the upload takes true-colour R, G, B, A texels of the texture's size.
    std::vector<unsigned char> rgba(size_t(kTextureSize) * kTextureSize * 4);
    to_texture_pixels(*image, rgba.data());
    build_sphere_map_texture(viewState.textureName, kTextureSize, rgba.data());
    tga_free(image);
}
