/*
 * Runs one shell command inside a private temporary directory and hands back its exit status and
 * what it printed. Scratch owns the directory from constructor to destructor, and the run sends
 * the two output streams to dot files there, which it reads back and then deletes. Paths go
 * through quoted first, so a directory name with spaces stays one word.
 */
#include "run_make_map.h"

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace make_map_test {

namespace {
const char kOut[] = ".captured-out", kErr[] = ".captured-err";
}

Scratch::Scratch() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/make-map-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the string's own buffer. When it fails
    // the constructor throws, the destructor never runs, and there is no directory to remove.
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Scratch::~Scratch() { std::system(("rm -rf " + quoted(path_)).c_str()); }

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

std::string quoted(const std::string &word) {
    std::string out = "'";
    // Nothing can be escaped within single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome run_make_map(const Scratch &dir, const std::string &arguments, const std::string &prefix,
                 const std::string &redirect) {
    const std::string out = dir.file(kOut), err = dir.file(kErr);
    // make_map's own redirections come first, so that a redirect that pipes
    // its output on leaves the next command's input and errors alone.
    const std::string command = "cd " + quoted(dir.path()) + " && " + prefix + " " +
                                quoted(MAKE_MAP_PATH) + " " + arguments + " </dev/null 2>" +
                                quoted(err) + " " +
                                (redirect.empty() ? ">" + quoted(out) : redirect);
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // With a redirect given, this file may not exist; read_file then returns an empty string, and
    // the failed remove below is ignored.
    run.out = read_file(out);
    run.err = read_file(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

}  // namespace make_map_test
