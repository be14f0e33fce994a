/*
 * Runs a program through the shell inside a scratch directory and collects its exit status and
 * both output streams. run_make_map hands the quoted program path to run_program, which sends the
 * streams to two files in that directory, reads them back and deletes them. The Scratch object
 * owns the directory and removes it when destroyed, so it must outlive the runs in it and any look
 * at the files they leave.
 */
#include "run_make_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace make_map_test {

namespace {
const char kOut[] = ".captured-out", kErr[] = ".captured-err";
}

Scratch::Scratch() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern holds the
    // real name afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/make-map-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Scratch::~Scratch() {
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void Scratch::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> Scratch::names() const {
    std::vector<std::string> names;
    DIR *dir = opendir(path_.c_str());
    if (dir == nullptr) return names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != kOut && name != kErr) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Single quotes protect every character but themselves, so each one inside the word closes the
// quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string &word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file that cannot be opened reads as "". run_program relies on this when redirect sends the
// output elsewhere and the capture file is never made.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome run_make_map(const Scratch &dir, const std::string &arguments, const std::string &prefix,
                 const std::string &redirect) {
    return run_program(dir, quoted(MAKE_MAP_PATH), arguments, prefix, redirect);
}

const char kAsUnprivilegedUser[] = "setpriv --reuid=65534 --regid=65534 --clear-groups";

std::string copy_for_unprivileged_user(const Scratch &dir) {
    // mkdtemp makes the directory with mode 0700, which would keep the other user out.
    if (chmod(dir.path().c_str(), 0777) != 0) return "cannot open " + dir.path() + " to every user";
    const std::string copy = "cp " + quoted(MAKE_MAP_PATH) + " " + quoted(dir.file("program"));
    if (std::system(copy.c_str()) != 0) return "cannot copy make_map into " + dir.path();
    const std::string check = "cd " + quoted(dir.path()) + " && " + kAsUnprivilegedUser +
                              " ./program --version >/dev/null 2>&1";
    if (std::system(check.c_str()) != 0)
        return "user 65534 cannot run a copy of make_map in " + dir.path() +
               " (a folder on the way it may not enter, or libraries it cannot reach)";
    return "";
}

Outcome run_program(const Scratch &dir, const std::string &program, const std::string &arguments,
                    const std::string &prefix, const std::string &redirect) {
    const std::string out = dir.file(kOut), err = dir.file(kErr);
    // make_map's own redirections come first, so that a redirect that pipes
    // its output on leaves the next command's input and errors alone.
    const std::string command = "cd " + quoted(dir.path()) + " && " + prefix + " " +
                                program + " " + arguments + " </dev/null 2>" +
                                quoted(err) + " " +
                                (redirect.empty() ? ">" + quoted(out) : redirect);
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

}  // namespace make_map_test
