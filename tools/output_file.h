// Writing a file so that readers only ever see it whole: the bytes go to a
// temporary file beside the target, which replaces the target only once
// every byte has been written and the file closed without error. A failure
// or an early exit removes the temporary file and leaves the target as it
// was. A target that is a symbolic link has the file it names replaced; one
// that is no regular file (a device, a pipe) is written in place.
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
    explicit OutputFile(std::string target);
    ~OutputFile();  // removes the temporary file unless commit() succeeded
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool ok() const { return file_ != nullptr && error_.empty(); }

    // Writes bytes; false (and the reason kept) on a short write.
    bool write(const void *bytes, size_t size);

    // Flushes, closes and renames into place. Returns false, with the
    // target untouched, when any write, the close or the rename failed.
    bool commit();

    // The system's reason for the first failure (strerror), or "".
    const std::string &error() const { return error_; }

private:
    void fail();
    std::string target_;
    std::string temporary_;
    FILE *file_ = nullptr;
    std::string error_;
};

// Writes bytes to path through an OutputFile. On failure returns false and,
// when reason is given, stores the system's reason there.
bool write_file_atomically(const std::string &path, const std::vector<uint8_t> &bytes,
                           std::string *reason = nullptr);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG rather
// than kill the process halfway, so the temporary file is removed and the
// failure reported. Call at the start of main.
void report_file_size_limit_as_write_error();

// Writes text to standard output and flushes it: status 0, or status 1
// after saying on standard error that program could not write it (this
// write or an earlier one failed).
int print_to_stdout(const char *program, const std::string &text);

#endif
