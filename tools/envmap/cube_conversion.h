// Six cube face files converted into the sphere map: decoded, the up and
// down faces turned into place, then converted as the cube cross they make.
#ifndef TOOLS_ENVMAP_CUBE_CONVERSION_H
#define TOOLS_ENVMAP_CUBE_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "convert.h"
#include "cube_faces.h"
#include "face_names.h"

namespace envmap {

// The clockwise quarter turns of the up and down faces; -1: the turn whose
// edges best continue the sides'.
struct CubeTurns {
    int up = -1;
    int down = -1;
};

// How the turn of the up or down face was had.
struct FaceTurn {
    enum class Chosen { Given, Found, Unclear };  // Unclear: none clearly best, so none
    int quarterTurns = 0;
    Chosen chosen = Chosen::Given;
};

struct CubeReport {
    FaceTurn up, down;
    int failedFace = -1;  // the face whose file the error is about, or -1
};

// Decodes the six faces that decode decodes, named in messages as names
// says, and settles the up and down faces' turns (in cube): the cross
// they make is then stream_cube_cross(*faces, cube->up.quarterTurns,
// cube->down.quarterTurns, sink). "" on success, else the reason.
std::string read_cube(const FaceFiles &names, const FaceDecode &decode, const CubeTurns &turns, CubeFaces *faces,
                      CubeReport *cube);

// Converts as convert_picture_file does; the report's picture is one face.
// "" on success, else the reason (about files[cube->failedFace] if >= 0).
std::string convert_cube_files(const FaceFiles &files, const CubeTurns &turns, const ConvertOptions &options,
                               std::vector<uint8_t> *bgra, ConvertReport *report, CubeReport *cube);

// The same over faces that decode decodes, named in messages as names says.
std::string convert_cube_faces(const FaceFiles &names, const FaceDecode &decode, const CubeTurns &turns,
                               const ConvertOptions &options, std::vector<uint8_t> *bgra, ConvertReport *report,
                               CubeReport *cube);

}  // namespace envmap

#endif
