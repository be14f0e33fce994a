// The one writer every tool uses: what it does to links, modes, owners and
// long names, and that a signal during a write takes the temporary file
// with it. Everything happens in a scratch folder of the test's own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output_file.h"

namespace {

class Scratch {
public:
    Scratch() {
        std::string pattern = testing::TempDir() + "output-file-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        DIR *dir = opendir(path_.c_str());
        while (const dirent *entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool write_text_atomically(const std::string &path, const std::string &text, std::string *reason) {
    return write_file_atomically(path, std::vector<uint8_t>(text.begin(), text.end()), reason);
}

std::string link_target(const std::string &path) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminating zero, so the string is built from the returned length. A path
    // that is not a link gives an empty string.
    return length < 0 ? "" : std::string(target, size_t(length));
}

mode_t mode_of(const std::string &path) {
    struct stat info;
    // Keeps the permission, set-id and sticky bits and drops the file type. stat follows links,
    // and a failure gives 0.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(OutputFile, FollowsLinksToTheFileTheyName) {
    const Scratch dir;
    std::string reason;
    // A chain of links to an existing file: the file is replaced, the links stay.
    write_text(dir / "real", "old");
    // One link holds a bare name, which counts from the link's own folder, and the next holds a
    // path with the folder in it, so the chain covers both kinds of target.
    ASSERT_EQ(symlink("real", (dir / "second").c_str()), 0);
    ASSERT_EQ(symlink((dir / "second").c_str(), (dir / "first").c_str()), 0);
    ASSERT_TRUE(write_text_atomically(dir / "first", "new", &reason)) << reason;
    EXPECT_EQ(read_file(dir / "real"), "new");
    EXPECT_EQ(link_target(dir / "first"), dir / "second");
    EXPECT_EQ(link_target(dir / "second"), "real");

    // A link to a missing file creates that file, relative to the link's folder.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    // Counted from sub, the target is a file beside sub; resolving it against the working
    // directory would put it elsewhere.
    ASSERT_EQ(symlink("../made", (dir / "sub/dangling").c_str()), 0);
    ASSERT_TRUE(write_text_atomically(dir / "sub/dangling", "made", &reason)) << reason;
    EXPECT_EQ(read_file(dir / "made"), "made");
    EXPECT_EQ(link_target(dir / "sub/dangling"), "../made");
    // The full listing also proves that no temporary file remains.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"first", "made", "real", "second", "sub"}));
}

TEST(OutputFile, RefusesLinksThatLeadNowhere) {
    const Scratch dir;
    // Each link names the other, so following them never reaches a file and must end with ELOOP.
    ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
    std::string reason;
    EXPECT_FALSE(write_text_atomically(dir / "loop-a", "x", &reason));
    EXPECT_EQ(reason, std::strerror(ELOOP));

    // A descriptor's entry in /proc once the descriptor is closed.
    const int fd = open((dir / "scratch").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    close(fd);
    ASSERT_EQ(symlink(entry.c_str(), (dir / "closed").c_str()), 0);
    reason.clear();
    EXPECT_FALSE(write_text_atomically(dir / "closed", "x", &reason));
    // Only the presence of a reason is checked, not its wording. The link and the listing must be
    // as they were before the attempt.
    EXPECT_NE(reason, "");
    EXPECT_EQ(link_target(dir / "closed"), entry);
    EXPECT_EQ(link_target(dir / "loop-a"), "loop-b");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"closed", "loop-a", "loop-b", "scratch"}));
}

TEST(OutputFile, KeepsTheModeOfTheFileItReplaces) {
    const Scratch dir;
    // A fixed mask makes the expected mode independent of the environment: 0666 without the bits
    // of 027 is 0640. The old mask is put back at the end because it belongs to the whole process.
    const mode_t mask = umask(027);
    std::string reason;
    ASSERT_TRUE(write_text_atomically(dir / "new", "x", &reason)) << reason;
    EXPECT_EQ(mode_of(dir / "new"), 0640u);  // 0666 less the umask
    // Under this mask 0604 would shrink to 0600 and 0755 to 0750 if the mode were merely passed at
    // creation, so these cases show that the old mode is restored exactly. With 0400 the owner has
    // no write permission on the old file, yet replacing it must succeed.
    for (const mode_t mode : {0600, 0604, 0755, 0400}) {
        SCOPED_TRACE(mode);
        write_text(dir / "old", "old");
        ASSERT_EQ(chmod((dir / "old").c_str(), mode), 0);
        ASSERT_TRUE(write_text_atomically(dir / "old", "new", &reason)) << reason;
        EXPECT_EQ(mode_of(dir / "old"), mode);
        EXPECT_EQ(read_file(dir / "old"), "new");
        // Makes the file writable again, since write_text opens it directly and does not report a
        // failure.
        ASSERT_EQ(chmod((dir / "old").c_str(), 0600), 0);
    }
    umask(mask);
}

TEST(OutputFile, KeepsTheOwnerOfTheFileItReplaces) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    const Scratch dir;
    write_text(dir / "theirs", "old");
    // The ids differ from root's, so a replacement that simply kept its creator's ownership would
    // be noticed.
    ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    std::string reason;
    ASSERT_TRUE(write_text_atomically(dir / "theirs", "new", &reason)) << reason;
    struct stat info;
    ASSERT_EQ(stat((dir / "theirs").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

TEST(OutputFile, NamesUpToTheLimitFitWithTheirTemporary) {
    const Scratch dir;
    const long limit = pathconf((dir / "").c_str(), _PC_NAME_MAX);
    // Keeps the subtractions below from wrapping: the shortest name has limit - 8 characters, of
    // which four are the extension.
    ASSERT_GT(limit, 16);
    for (const size_t length : {size_t(limit) - 8, size_t(limit) - 1, size_t(limit)}) {
        SCOPED_TRACE(length);
        // The extension is part of the length: with a limit of 255 the longest name is 251 letters
        // and ".tga". A temporary name made by adding characters to that would be too long to
        // create.
        const std::string name = std::string(length - 4, 'n') + ".tga";
        {
            // The inner block ends the writer's life before the result is read back, so its
            // destructor must leave a committed file in place.
            OutputFile out(dir / name);
            ASSERT_TRUE(out.ok()) << out.error();
            const std::string temporary = out.temporary().substr(out.temporary().rfind('/') + 1);
            EXPECT_LE(temporary.size(), size_t(limit));
            EXPECT_EQ(temporary[0], '.');
            ASSERT_TRUE(out.write("x", 1) && out.commit()) << out.error();
        }
        EXPECT_EQ(read_file(dir / name), "x");
        std::remove((dir / name).c_str());
    }
    EXPECT_TRUE(dir.names().empty());
}

// The child opens an OutputFile over an older file, writes part of it,
// says where its temporary is and waits; the parent then sends the signal.
TEST(OutputFile, SignalsDuringAWriteRemoveTheTemporary) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const Scratch dir;
        write_text(dir / "map.tga", "old");
        // The pipe makes the parent wait until the child has written its part, so the signal
        // cannot arrive before the temporary file exists.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            OutputFile out(dir / "map.tga");
            const std::string part(100000, 'x');
            // _exit skips destructors, so the child never deletes the folder that the parent still
            // uses. The distinct codes tell a failed write from a failed report.
            if (!out.write(part.data(), part.size())) _exit(3);
            const std::string name = out.temporary() + "\n";
            if (write(ready[1], name.data(), name.size()) != ssize_t(name.size())) _exit(4);
            for (;;) pause();
        }
        // With the parent's copy of the write end closed, a child that dies early makes read
        // return 0 rather than block for good.
        close(ready[1]);
        char name[4096];
        const ssize_t length = read(ready[0], name, sizeof name);
        close(ready[0]);
        ASSERT_GT(length, 1);
        // The last byte is the newline the child added.
        const std::string temporary(name, size_t(length - 1));
        struct stat info;
        // The file must be there before the signal, or its absence afterwards would prove nothing.
        EXPECT_EQ(stat(temporary.c_str(), &info), 0) << temporary;
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child has to die of the signal itself; cleaning up and then calling exit would hide
        // the cause from whoever waits for it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_NE(stat(temporary.c_str(), &info), 0);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"map.tga"});
        EXPECT_EQ(read_file(dir / "map.tga"), "old");
    }
}

// Armed in a child: mkstemp, once it has made the file, raises this signal
// before it returns, the earliest a signal can find the temporary file.
// This definition takes the place of the C library's for OutputFile.
volatile sig_atomic_t gSignalInMkstemp = 0;

}  // namespace

extern "C" int mkstemp(char *pattern) {
    const int fd = mkostemp(pattern, 0);
    if (fd >= 0 && gSignalInMkstemp != 0) raise(gSignalInMkstemp);
    return fd;
}

namespace {

// A signal the moment the temporary file exists, in a process that has
// written no file before (no handler yet): the file goes, and the signal
// ends the process.
TEST(OutputFile, ASignalAsTheTemporaryIsMadeRemovesIt) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const Scratch dir;
        write_text(dir / "map.tga", "old");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gSignalInMkstemp = signal;
            OutputFile out(dir / "map.tga");
            _exit(3);  // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"map.tga"});
        EXPECT_EQ(read_file(dir / "map.tga"), "old");
    }
}

TEST(OutputFile, TellsTheSameFileByAnyName) {
    const Scratch dir;
    write_text(dir / "picture", "p");
    write_text(dir / "other", "o");
    ASSERT_EQ(link((dir / "picture").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("picture", (dir / "soft").c_str()), 0);
    // A hard link has another path but the same inode, so comparing path text would not be enough.
    // A missing file is simply not the same, rather than an error.
    EXPECT_TRUE(same_file(dir / "picture", dir / "hard"));
    EXPECT_TRUE(same_file(dir / "picture", dir / "soft"));
    EXPECT_TRUE(same_file(dir / "picture", dir / "./picture"));
    EXPECT_FALSE(same_file(dir / "picture", dir / "other"));
    EXPECT_FALSE(same_file(dir / "picture", dir / "missing"));
}

// With standard output closed, an input must not become descriptor 1.
TEST(OutputFile, InputsStayOffTheStandardDescriptors) {
    const Scratch dir;
    write_text(dir / "input", "i");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // open hands out the lowest free descriptor, which is now 1, so a plain fopen would land
        // there and later printed text would go into the input's descriptor. The child does this
        // so that the test program keeps its own output.
        close(1);
        FILE *file = open_for_reading(dir / "input");
        _exit(file != nullptr && fileno(file) > 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
