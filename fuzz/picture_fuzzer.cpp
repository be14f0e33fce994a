// Feeds arbitrary bytes to make_map's picture reading (PNG, JPEG, Radiance
// HDR and TGA, told apart by their first bytes) and converts whatever
// loads into a small sphere map. The first byte picks the projection and
// whether the name ends in .tga; the rest is the file.
#include <cstdio>
#include <cstdlib>

#include "envmap/load_picture.h"
#include "envmap/sphere_map.h"

namespace {
// Larger pictures are only read: converting them would slow the run
// without reaching other code.
constexpr size_t kMaxConvertedPixels = size_t(1) << 22;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const envmap::Kind kinds[] = {envmap::Kind::Auto, envmap::Kind::Equirect, envmap::Kind::Cross,
                                  envmap::Kind::Angular, envmap::Kind::MirrorBall};
    const envmap::Kind kind = kinds[(data[0] & 7) % 5];
    const std::string name = data[0] & 8 ? "picture.tga" : "picture";
    const envmap::Loaded loaded = envmap::load_picture_bytes(data + 1, size - 1, name);
    if (!loaded.error.empty()) return 0;
    const envmap::Picture &picture = loaded.picture;
    const size_t pixels = size_t(picture.width) * picture.height;
    if ((picture.is_linear() ? picture.linear.size() : picture.srgb.size()) != pixels * 3) std::abort();
    if (pixels > kMaxConvertedPixels) return 0;
    envmap::Projection projection;
    std::string error;
    if (!envmap::choose_projection(kind, picture.width, picture.height, &projection, &error)) return 0;
    const std::vector<uint8_t> map = envmap::render_sphere_map(picture, projection, 16, (data[0] >> 4) - 8);
    if (map.size() != 16 * 16 * 4) std::abort();
    return 0;
}
