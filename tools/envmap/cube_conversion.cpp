/*
 * Reads six faces, settles how far the up and down ones are turned, and sends the resulting cross
 * through convert_picture as if a decoder had streamed it. read_cube must succeed first, since the
 * cross needs all the faces and the turns it leaves in cube.
 */
#include "cube_conversion.h"

#include <new>

#include "conversion.h"
#include "face_turns.h"

namespace envmap {

namespace {

FaceTurn chosen_turn(const CubeFaces &faces, CubeFace face, int given) {
    FaceTurn turn;
    // A given turn is not reduced here: turn_placement later keeps only its low two bits, so 5
    // acts as 1.
    if (given >= 0) {
        turn.quarterTurns = given;
        return turn;
    }
    bool clear = false;
    turn.quarterTurns = clearly_best_turn(seam_mismatch(faces, face), &clear);
    turn.chosen = clear ? FaceTurn::Chosen::Found : FaceTurn::Chosen::Unclear;
    return turn;
}

}  // namespace

std::string convert_cube_files(const FaceFiles &files, const CubeTurns &turns, const ConvertOptions &options,
                               std::vector<uint8_t> *bgra, ConvertReport *report, CubeReport *cube) {
    return convert_cube_faces(
        files, [&](int face, RowSink &sink) { return decode_picture_file(files[size_t(face)], sink); }, turns,
        options, bgra, report, cube);
}

std::string read_cube(const FaceFiles &names, const FaceDecode &decode, const CubeTurns &turns, CubeFaces *faces,
                      CubeReport *cube) {
    *cube = CubeReport();
    try {
        const std::string error = read_cube_faces(names, decode, faces, &cube->failedFace);
        if (!error.empty()) return error;
    } catch (const std::bad_alloc &) {
        // failedFace is still -1 here, so the message is tied to no single file.
        return "not enough memory for the six faces";
    }
    cube->up = chosen_turn(*faces, kUp, turns.up);
    cube->down = chosen_turn(*faces, kDown, turns.down);
    return "";
}

std::string convert_cube_faces(const FaceFiles &names, const FaceDecode &decode, const CubeTurns &turns,
                               const ConvertOptions &options, std::vector<uint8_t> *bgra, ConvertReport *report,
                               CubeReport *cube) {
    CubeFaces faces;
    const std::string read = read_cube(names, decode, turns, &faces, cube);
    if (!read.empty()) return read;
    // Copied so that the caller's other settings hold while its projection is overridden: the
    // stream is known to be a cross.
    ConvertOptions crossOptions = options;
    crossOptions.projection = Kind::Cross;
    const std::string error = convert_picture(
        [&](RowSink &sink) {
            return stream_cube_cross(faces, cube->up.quarterTurns, cube->down.quarterTurns, sink);
        },
        crossOptions, bgra, report);
    // The conversion reported the size of the cross: with faces of 512 pixels, 2048 x 1536 becomes
    // 512 x 512.
    if (error.empty() && report) report->width = report->height = faces.side;
    return error;
}

}  // namespace envmap
