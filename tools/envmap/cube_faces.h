// Six decoded cube faces, kept as their files store them, and the one cube
// cross they make once the up and down faces are turned into place.
#ifndef TOOLS_ENVMAP_CUBE_FACES_H
#define TOOLS_ENVMAP_CUBE_FACES_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "face_names.h"
#include "picture_stream.h"

namespace envmap {

// Where a square face's pixel (x, y) is read from: stored column
// ax * x + bx * y + cx, row ay * x + by * y + cy.
struct FacePlacement {
    int ax, bx, cx, ay, by, cy;
};

// One face as decoded: its stored rows of four samples, each kept as it
// arrives, the linear ones already scaled by the file's own factor.
struct StoredFace {
    PictureInfo info;
    std::vector<std::vector<uint8_t>> srgbRows;
    std::vector<std::vector<float>> linearRows;
    int side() const { return info.width; }
    // The rows read for the upright face turned clockwise by quarterTurns.
    FacePlacement placement(int quarterTurns) const;
};

struct CubeFaces {
    std::array<StoredFace, kCubeFaces> faces;  // by CubeFace
    Samples samples = Samples::Srgb8;
    int side = 0;
    std::string format;  // "PNG", or the formats met, "PNG and JPEG"
};

// Decodes the picture of a face (a CubeFace) into sink, as
// decode_picture_file does.
using FaceDecode = std::function<std::string(int face, RowSink &sink)>;

// Decodes the six faces, named in messages as names says: each square, of
// one size, all 8-bit or all linear. "" on success; else the reason, and
// *failed the face at fault.
std::string read_cube_faces(const FaceFiles &names, const FaceDecode &decode, CubeFaces *cube, int *failed);

// The cube as a 4 x 3 cross (left, front, right, back; up above front and
// down below it, the cells between them black), the up and down faces
// turned clockwise by their quarter turns first: handed to sink row by
// row as a decoder would. "" or the sink's refusal.
std::string stream_cube_cross(const CubeFaces &cube, int upQuarterTurns, int downQuarterTurns, RowSink &sink);

}  // namespace envmap

#endif
