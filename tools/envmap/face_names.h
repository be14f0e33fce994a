// Which cube face each of six files holds: told by the files' names in the
// common conventions (posx / px ... and right / rt ...), or by an order the
// user gives.
#ifndef TOOLS_ENVMAP_FACE_NAMES_H
#define TOOLS_ENVMAP_FACE_NAMES_H

#include <array>
#include <string>
#include <vector>

namespace envmap {

// The faces in the order the naming conventions list them: +x right, -x
// left, +y up, -y down, +z front (straight ahead), -z back.
enum CubeFace { kRight, kLeft, kUp, kDown, kFront, kBack };
constexpr int kCubeFaces = 6;

// The six files, one per face, indexed by CubeFace.
using FaceFiles = std::array<std::string, kCubeFaces>;

// "+x (right)", for messages.
std::string face_label(int face);

// The face a file's name tells, without regard to case, folder and
// extension: a word of the name (split at anything but letters and
// digits) that is a face's name, or else a face's name ending the name
// ("skyrt", "SkyRight"). -1 when it tells none, or more than one.
int face_of_name(const std::string &path);

// "+x,-x,+y,-y,+z,-z" (or any face names: "px", "right", "rt", ...), one per
// file in the order given: false unless it names each face once.
bool parse_face_order(const std::string &text, std::array<int, kCubeFaces> *order);

// The six files by face: in the order given (order non-null), or as their
// names tell. "" or the problem: what the names gave, and what is missing.
std::string assign_faces(const std::vector<std::string> &files, const std::array<int, kCubeFaces> *order,
                         FaceFiles *faces);

// The same for a folder's files (those not starting with '.'): with an
// order, its six files sorted by name; without, the files whose names tell
// a face (the others are left alone).
std::string faces_in_folder(const std::string &folder, const std::array<int, kCubeFaces> *order,
                            FaceFiles *faces);

}  // namespace envmap

#endif
