#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
    struct stat info;
    if (stat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // A device, a pipe or the like (/dev/stdout): written in place, as
        // there is no file to replace.
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) fail();
        return;
    }
    // Through a symbolic link the file it names is replaced, not the link.
    if (char *resolved = realpath(target_.c_str(), nullptr)) {
        target_ = resolved;
        std::free(resolved);
    }
    // "dir/.name.XXXXXX": same directory, so the rename stays on one file
    // system and is atomic; hidden, so a half-written file is not taken for
    // a finished one.
    const size_t slash = target_.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string pattern = target_.substr(0, nameAt) + "." + target_.substr(nameAt) + ".XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        fail();
        return;
    }
    temporary_ = pattern;
    // mkstemp creates the file 0600; the finished file gets the usual
    // 0666 less the umask.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        fail();
        close(fd);
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputFile::fail() {
    if (error_.empty()) error_ = std::strerror(errno != 0 ? errno : EIO);
}

bool OutputFile::write(const void *bytes, size_t size) {
    if (!ok()) return false;
    errno = 0;
    if (std::fwrite(bytes, 1, size, file_) == size) return true;
    fail();
    return false;
}

bool OutputFile::commit() {
    if (file_ == nullptr) return false;
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail();
    FILE *file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail();
    if (!error_.empty()) return false;
    if (temporary_.empty()) return true;  // written in place
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail();
        return false;
    }
    temporary_.clear();
    return true;
}

bool write_file_atomically(const std::string &path, const std::vector<uint8_t> &bytes,
                           std::string *reason) {
    OutputFile out(path);
    const bool done = out.write(bytes.data(), bytes.size()) && out.commit();
    if (!done && reason != nullptr) *reason = out.error();
    return done;
}

int print_to_stdout(const char *program, const std::string &text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", program);
    return 1;
}

void report_file_size_limit_as_write_error() { std::signal(SIGXFSZ, SIG_IGN); }
