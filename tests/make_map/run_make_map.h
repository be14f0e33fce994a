// Runs the make_map program in a fresh directory of its own and captures
// what it printed, its exit status and the files it left.
#ifndef TESTS_MAKE_MAP_RUN_MAKE_MAP_H
#define TESTS_MAKE_MAP_RUN_MAKE_MAP_H

#include <cstdint>
#include <string>
#include <vector>

namespace make_map_test {

struct Outcome {
    int status = -1;  // exit status, -1 when killed by a signal
    std::string out;
    std::string err;
};

// A fresh directory, removed with everything in it at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    // Names in the directory, sorted, leaving out the captured output.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

// Runs `make_map ARGUMENTS` through the shell inside dir; arguments are
// shell words. prefix comes before the command in the same shell (ulimit,
// trap, a job started first); redirect replaces the capture of standard
// output (">/dev/full", or "; wait" for such a job).
Outcome run_make_map(const Scratch &dir, const std::string &arguments, const std::string &prefix = "",
                 const std::string &redirect = "");
// The same with another copy of the program (a path or shell word).
Outcome run_program(const Scratch &dir, const std::string &program, const std::string &arguments,
                    const std::string &prefix = "", const std::string &redirect = "");

// For a test run as root that drops to the unprivileged user 65534: the
// build tree may lie where only its owner may go (a home of mode 0700), so
// dir is opened to every user and make_map copied into it as "program".
// "" when that user can run the copy, else why not.
std::string copy_for_unprivileged_user(const Scratch &dir);
// The words that run what follows them as that user.
extern const char kAsUnprivilegedUser[];

std::string read_file(const std::string &path);
std::string quoted(const std::string &word);  // one shell word

}  // namespace make_map_test

#endif
