/*
 * Sorts six files onto the six faces of a cube, by names or by a given order, and words the
 * complaint when they do not fit. A name is lowered, stripped of folder and extension and split
 * into words, and those are looked up in one table that also serves the order text and the
 * messages. Both entry points end in assign_faces, the folder one after listing and sorting the
 * files. Problems come back as text, the empty string meaning success, and the faces are written
 * only then.
 */
#include "face_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "escape.h"

namespace envmap {

namespace {

// Each face's names, in the conventions' order; the first is its axis.
const std::vector<std::string> kFaceNames[kCubeFaces] = {
    {"+x", "posx", "px", "right", "rt"}, {"-x", "negx", "nx", "left", "lf"},
    {"+y", "posy", "py", "top", "up"},   {"-y", "negy", "ny", "bottom", "down", "dn"},
    {"+z", "posz", "pz", "front", "ft"}, {"-z", "negz", "nz", "back", "bk"},
};
// Indexed by CubeFace like kFaceNames, so both tables must keep the enum's order.
const char *const kFacePlaces[kCubeFaces] = {"right", "left", "up", "down", "front", "back"};

// At most this many names are listed of the files that tell no face.
constexpr size_t kListedStrangers = 6;

// The casts matter: std::tolower is undefined for a negative char, which bytes above 127 can be.
std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower((unsigned char)c));
    return text;
}

// The name without its folder and its last extension, in lower case.
std::string stem_of(const std::string &path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place starts the name rather than an extension, so ".px" stays whole;
    // "a.px.png" becomes "a.px".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return lower(name);
}

// Splits at runs of other characters: "sky__px" gives "sky" and "px". Signs are separators too, so
// a file called "+x" yields just "x", which is no face's name; the signed names match only in an
// order text.
std::vector<std::string> words_of(const std::string &stem) {
    std::vector<std::string> words(1);
    for (char c : stem) {
        // A new word is opened only after a non-empty one, so neighbouring separators leave no
        // empty words between.
        if (std::isalnum((unsigned char)c)) words.back() += c;
        else if (!words.back().empty()) words.emplace_back();
    }
    // A trailing separator, or a stem without letters and digits, leaves one empty word at the
    // end; the result may then be an empty list.
    if (words.back().empty()) words.pop_back();
    return words;
}

// Compares whole words and case counts, so callers lower the text first. No name stands in two
// faces' lists, so the order of the search does not matter.
int face_of_word(const std::string &word) {
    for (int face = 0; face < kCubeFaces; ++face)
        if (std::find(kFaceNames[face].begin(), kFaceNames[face].end(), word) != kFaceNames[face].end())
            return face;
    return -1;
}

// The face whose name ends word, the longest such name winning ("left"
// over "ft"); -1 if none.
int face_ending(const std::string &word) {
    // Only names shorter than the word are tried, since face_of_word has already dealt with
    // equality. For "skyleft" both "left" (4 letters) and "ft" (2) fit, and the longer makes it
    // the left face, not the front.
    int found = -1;
    size_t longest = 0;
    for (int face = 0; face < kCubeFaces; ++face)
        for (const std::string &name : kFaceNames[face])
            if (name.size() < word.size() && name.size() > longest &&
                word.compare(word.size() - name.size(), name.size(), name) == 0)
                found = face, longest = name.size();
    return found;
}

std::string quoted(const std::string &name) { return "\"" + escaped(name) + "\""; }

// Gives "a", "a and b" or "a, b and c", each name quoted and escaped; an empty list gives empty
// text.
std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + quoted(names[i]);
    return text;
}

// What the names gave and what they lack, for a set that is not whole.
std::string not_a_set(const std::array<std::vector<std::string>, kCubeFaces> &named,
                      const std::vector<std::string> &strangers) {
    std::string found, missing;
    for (int face = 0; face < kCubeFaces; ++face) {
        // A face with several files counts as found, with all of them listed, so that the user
        // sees which names collide.
        std::string &list = named[face].empty() ? missing : found;
        list += (list.empty() ? "" : ", ") + face_label(face);
        if (!named[face].empty()) list += " " + joined(named[face]);
    }
    std::string text = "the names do not make one set of six faces: found " + (found.empty() ? "none" : found);
    if (!missing.empty()) text += "; missing " + missing;
    for (const auto &files : named)
        if (files.size() > 1) {
            text += "; a face named more than once";
            break;
        }
    if (!strangers.empty()) {
        std::vector<std::string> listed(strangers.begin(),
                                        strangers.begin() + std::min(strangers.size(), kListedStrangers));
        // With nine such files, six are named and "and 3 more" follows.
        text += "; no face named by " + joined(listed);
        if (strangers.size() > listed.size())
            text += " and " + std::to_string(strangers.size() - listed.size()) + " more";
    }
    return text + " (name the faces posx ... negz, px ... nz, right ... back or rt ... bk, or give their "
                  "order with --faces)";
}

// The folder's files by name, not those starting with '.'; "" or why not.
std::string files_in(const std::string &folder, std::vector<std::string> *files) {
    // The deleter closes the folder on whichever return is taken.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return "cannot read the folder " + quoted(folder) + ": " + std::strerror(errno);
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = prefix + entry->d_name;
        struct stat info;
        // stat follows links, so a link to a folder is skipped as well. An entry that stat cannot
        // read stays in the list and counts as a file.
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        files->push_back(path);
    }
    // readdir promises no order, yet an order given by the user is matched to this one. It
    // compares bytes: "img10" comes before "img2", and capitals before small letters.
    std::sort(files->begin(), files->end());
    return "";
}

}  // namespace

// face must be 0 to 5; it is not checked.
std::string face_label(int face) {
    return kFaceNames[face][0] + " (" + kFacePlaces[face] + ")";
}

int face_of_name(const std::string &path) {
    const std::vector<std::string> words = words_of(stem_of(path));
    int found = -1;
    // Words naming the same face agree, so "px_right" is the right face, while "left_px" names two
    // and tells none. All words are looked at before the answer stands.
    for (const std::string &word : words) {
        const int face = face_of_word(word);
        if (face < 0) continue;
        if (found >= 0 && face != found) return -1;
        found = face;
    }
    // Endings are a fallback for names without a whole-word match, and just the last word is
    // tried: "front_skyrt" stays the front face.
    if (found < 0 && !words.empty()) found = face_ending(words.back());
    return found;
}

// Nothing is trimmed, so a space beside a comma makes the name unknown. *order may be partly
// written when the result is false.
bool parse_face_order(const std::string &text, std::array<int, kCubeFaces> *order) {
    std::array<bool, kCubeFaces> seen{};
    size_t start = 0;
    for (int i = 0; i < kCubeFaces; ++i) {
        const size_t comma = text.find(',', start);
        // A comma must follow each of the first five names and be absent after the sixth, which
        // refuses both shorter and longer lists.
        if ((comma == std::string::npos) != (i == kCubeFaces - 1)) return false;
        // For the last name comma is npos; the huge length that results is cut by substr to the
        // end of the text.
        const int face = face_of_word(lower(text.substr(start, comma - start)));
        // Six names without a repeat must cover all six faces, so no further check is needed.
        if (face < 0 || seen[face]) return false;
        seen[face] = true;
        (*order)[i] = face;
        start = comma + 1;
    }
    return true;
}

std::string assign_faces(const std::vector<std::string> &files, const std::array<int, kCubeFaces> *order,
                         FaceFiles *faces) {
    if (order) {
        if (files.size() != size_t(kCubeFaces))
            return "--faces gives the order of six files, not of " + std::to_string(files.size());
        // order[i] is the face that files[i] holds: with "-x,+x,..." order[0] is 1, and the first
        // file goes to faces[1]. The order must hold each face once, as parse_face_order ensures,
        // or a face would be left unset.
        for (int i = 0; i < kCubeFaces; ++i) (*faces)[(*order)[i]] = files[i];
        return "";
    }
    std::array<std::vector<std::string>, kCubeFaces> named;
    std::vector<std::string> strangers;
    for (const std::string &file : files) {
        const int face = face_of_name(file);
        if (face < 0) strangers.push_back(file);
        else named[face].push_back(file);
    }
    // No stranger and exactly one file per face together also mean exactly six files.
    bool whole = strangers.empty();
    for (const auto &list : named) whole = whole && list.size() == 1;
    if (!whole) return not_a_set(named, strangers);
    for (int face = 0; face < kCubeFaces; ++face) (*faces)[face] = named[face][0];
    return "";
}

std::string faces_in_folder(const std::string &folder, const std::array<int, kCubeFaces> *order,
                            FaceFiles *faces) {
    std::vector<std::string> files;
    const std::string problem = files_in(folder, &files);
    if (!problem.empty()) return problem;
    if (order) {
        // Checked here ahead of assign_faces so that the message can name the folder.
        if (files.size() != size_t(kCubeFaces))
            return "the folder " + quoted(folder) + " holds " + std::to_string(files.size()) +
                   " files; --faces orders six";
        return assign_faces(files, order, faces);
    }
    std::vector<std::string> telling;
    for (const std::string &file : files)
        if (face_of_name(file) >= 0) telling.push_back(file);
    // A folder whose files tell too few faces lists the others.
    std::string result = assign_faces(telling, nullptr, faces);
    // With six or more telling files the trouble is a repeated face, and unrelated files would
    // only clutter the message.
    if (result.empty() || telling.size() >= size_t(kCubeFaces)) return result;
    // This call cannot succeed, as fewer than six files tell a face; it is made for its message,
    // which lists the remaining files as well.
    return assign_faces(files, nullptr, faces);
}

}  // namespace envmap
