/*
 * Loads one picture or one folder of cube faces with the command line's options, but always at the
 * window's map size. The caller's pointer is set only on success, so a failure leaves the world it
 * held.
 */
#include "load_world.h"

#include "escape.h"
#include "face_names.h"

namespace world_view {

std::string load_world(const std::string &picture, const Options &options,
                       std::shared_ptr<const envmap::HeldWorld> *world) {
    envmap::ConvertOptions loading = options.convert;
    loading.size = kMapSize;
    std::unique_ptr<envmap::HeldWorld> loaded;
    std::string error;
    if (is_folder(picture)) {
        // A folder: a cube's six faces, as their names or --faces tell.
        envmap::FaceFiles faces;
        envmap::CubeReport cube;
        error = envmap::faces_in_folder(picture, options.cube.given_order(), &faces);
        if (error.empty()) error = envmap::HeldWorld::load_cube(faces, options.cube.turns, loading, &loaded, &cube);
        // A failure that belongs to one face is prefixed with that face's file; a negative
        // failedFace means there is none to name.
        if (!error.empty() && cube.failedFace >= 0)
            error = faces[size_t(cube.failedFace)] + ": " + error;
    } else {
        error = envmap::HeldWorld::load(picture, loading, &loaded);
    }
    if (!error.empty()) return escaped(picture) + ": " + escaped(error);
    *world = std::move(loaded);
    return "";
}

}  // namespace world_view
