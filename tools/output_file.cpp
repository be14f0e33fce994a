#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// The temporary files that exist now, for the signal handler to remove:
// fixed storage, so that the handler reads nothing that is being freed.
constexpr int kSlots = 8;
char gTemporaries[kSlots][PATH_MAX];
std::atomic<bool> gInUse[kSlots];

extern "C" void remove_temporaries_and_end(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (gInUse[i].load()) unlink(gTemporaries[i]);
    // The handler was reset to the default action on entry: this ends the
    // program by the same signal.
    raise(signal);
}

void handle_end_signals_once() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        // A signal ignored from the start (nohup, a background job) stays so.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal, &action, nullptr);
    }
}

// Holds back SIGINT, SIGTERM and SIGHUP on this thread while it lives; one
// that came meanwhile is handled at the end.
class EndSignalsHeld {
public:
    EndSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~EndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    EndSignalsHeld(const EndSignalsHeld &) = delete;
    EndSignalsHeld &operator=(const EndSignalsHeld &) = delete;

private:
    sigset_t saved_;
};

int remember_temporary(const std::string &path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i].load()) continue;
        std::memcpy(gTemporaries[i], path.c_str(), path.size() + 1);
        gInUse[i].store(true);
        return i;
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot >= 0) gInUse[slot].store(false);
}

// Keeps a new descriptor off 0, 1 and 2: with one of those closed, the
// file would otherwise take its place and receive what the program prints.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Follows symbolic links from path to the file they end at, which may be
// missing (then it is to be created). False with errno set for a loop or
// a link that cannot be read.
bool follow_links(std::string path, std::string *file) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return false;
            *file = path;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            *file = path;
            return true;
        }
        std::string target(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), &target[0], target.size());
        if (length < 0) return false;
        if (size_t(length) >= target.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        target.resize(size_t(length));
        path = target[0] == '/' ? target : directory_of(path) + target;
    }
    errno = ELOOP;
    return false;
}

// ".NAME.XXXXXX" beside the file, NAME shortened so that the whole fits
// the directory's name limit.
std::string temporary_pattern(const std::string &file) {
    const std::string directory = directory_of(file);
    std::string name = file.substr(directory.size());
    long limit = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const size_t room = size_t(limit) > 8 ? size_t(limit) - 8 : 0;
    if (name.size() > room) {
        name.resize(room);
        // Not ending inside a UTF-8 sequence.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return directory + "." + name + ".XXXXXX";
}

}  // namespace

OutputFile::OutputFile(const std::string &target) {
    if (target.empty()) {
        fail(ENOENT);
        return;
    }
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        fail(errno);  // a loop, a folder that cannot be searched, ...
        return;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, a pipe or the like: there is no file to replace.
        open_in_place(target);
        return;
    }
    std::string file;
    if (!follow_links(target, &file)) {
        fail(errno);
        return;
    }
    if (exists) {
        // Where the links lead must be the file stat found.
        struct stat found;
        if (lstat(file.c_str(), &found) != 0 || found.st_dev != info.st_dev ||
            found.st_ino != info.st_ino) {
            error_ = "the link cannot be followed to its file";
            return;
        }
    }
    file_ = file;
    open_temporary(file, exists);
    if (fd_ >= 0 && exists) {
        // The replacement keeps the owner where that is allowed (as root),
        // and the mode.
        if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
            fchown(fd_, info.st_uid, info.st_gid) != 0)
            (void)!fchown(fd_, uid_t(-1), info.st_gid);  // the group alone, when a member
        if (fchmod(fd_, info.st_mode & 07777) != 0) fail(errno);
    }
}

void OutputFile::open_in_place(const std::string &path) {
    fd_ = above_standard_streams(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd_ < 0) fail(errno);
}

void OutputFile::open_temporary(const std::string &file, bool exists) {
    std::string pattern = temporary_pattern(file);
    // The handlers that remove the temporary file are in place before it
    // exists, and the signals they handle wait until it is in their list.
    handle_end_signals_once();
    {
        const EndSignalsHeld held;
        const int fd = above_standard_streams(mkstemp(&pattern[0]));
        if (fd < 0) {
            fail(errno);
            return;
        }
        fd_ = fd;
        temporary_ = pattern;
        slot_ = remember_temporary(temporary_);
    }
    if (!exists) {
        // mkstemp makes the file 0600; a new file gets 0666 less the umask.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd_, 0666 & ~mask) != 0) fail(errno);
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    forget_temporary(slot_);
}

void OutputFile::fail(int error) {
    if (error_.empty()) error_ = std::strerror(error != 0 ? error : EIO);
}

bool OutputFile::write(const void *bytes, size_t size) {
    if (!ok()) return false;
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd_, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail(written < 0 ? errno : EIO);
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0) {
        if (error_.empty()) fail(EBADF);
        return false;
    }
    if (!temporary_.empty() && fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail(errno);
    if (!error_.empty()) return false;
    if (temporary_.empty()) return true;  // written in place
    if (std::rename(temporary_.c_str(), file_.c_str()) != 0) {
        fail(errno);
        return false;
    }
    temporary_.clear();
    forget_temporary(slot_);
    slot_ = -1;
    // The rename itself on disk too.
    const std::string directory = directory_of(file_);
    const int folder = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)!fsync(folder);
        close(folder);
    }
    return true;
}

bool write_file_atomically(const std::string &path, const std::vector<uint8_t> &bytes,
                           std::string *reason) {
    OutputFile out(path);
    const bool done = out.write(bytes.data(), bytes.size()) && out.commit();
    if (!done && reason != nullptr) *reason = out.error();
    return done;
}

FILE *open_for_reading(const std::string &path) {
    const int fd = above_standard_streams(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) return nullptr;
    FILE *file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool same_file(const std::string &a, const std::string &b) {
    struct stat first, second;
    const bool firstExists = stat(a.c_str(), &first) == 0, secondExists = stat(b.c_str(), &second) == 0;
    if (firstExists || secondExists)
        return firstExists && secondExists && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // Neither is there yet: the same when their links end at one name in
    // one folder.
    std::string fileA, fileB;
    if (!follow_links(a, &fileA) || !follow_links(b, &fileB)) return false;
    const std::string folderA = directory_of(fileA), folderB = directory_of(fileB);
    if (fileA.substr(folderA.size()) != fileB.substr(folderB.size())) return false;
    return stat(folderA.empty() ? "." : folderA.c_str(), &first) == 0 &&
           stat(folderB.empty() ? "." : folderB.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
