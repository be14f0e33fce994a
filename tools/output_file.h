// Writing a file so that readers only ever see it whole: the bytes go to a
// temporary file beside the target, which replaces the target only once
// every byte is written and on disk (fsync). A failure, an early exit or
// SIGINT, SIGTERM or SIGHUP removes the temporary file and leaves the
// target as it was. Symbolic links are followed to the file they name: a
// link to a missing file creates that file, a loop or a link that cannot be
// resolved is an error. A target that is no regular file (a device, a pipe)
// is written in place. A replaced file keeps its mode (and, where allowed,
// its owner); a new one gets 0666 less the umask.
#ifndef TOOLS_OUTPUT_FILE_H
#define TOOLS_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class OutputFile {
public:
    // Creates the temporary file; check ok() before writing.
    explicit OutputFile(const std::string &target);
    ~OutputFile();  // removes the temporary file unless commit() succeeded
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool ok() const { return fd_ >= 0 && error_.empty(); }

    // Writes bytes; false (and the reason kept) when they could not be.
    bool write(const void *bytes, size_t size);

    // Syncs, closes and renames into place. Returns false, with the
    // target untouched, when any write, the sync, the close or the rename
    // failed.
    bool commit();

    // The reason for the first failure (the system's, strerror), or "".
    const std::string &error() const { return error_; }

    // The temporary file's name while there is one (for tests), else "".
    const std::string &temporary() const { return temporary_; }

private:
    void fail(int error);
    void open_in_place(const std::string &path);
    void open_temporary(const std::string &file, bool exists);
    std::string file_;       // the file the rename replaces
    std::string temporary_;  // "" when written in place
    int fd_ = -1;
    int slot_ = -1;          // in the list the signal handler removes
    std::string error_;
};

// Writes bytes to path through an OutputFile. On failure returns false and,
// when reason is given, stores the reason there.
bool write_file_atomically(const std::string &path, const std::vector<uint8_t> &bytes,
                           std::string *reason = nullptr);

// fopen(path, "rb") on a descriptor above 0, 1 and 2, so that an input
// opened while one of those is closed cannot take its place (and be written
// to through /proc/self/fd). Null with errno set on failure.
FILE *open_for_reading(const std::string &path);

// True when both names lead to one file: the same name, through links, or
// hard links; or, when neither exists yet, to one name in one folder.
bool same_file(const std::string &a, const std::string &b);

#endif
