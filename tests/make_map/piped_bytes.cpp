/*
 * Feeds bytes to a stdio reader through a real pipe: a second thread writes while the calling
 * thread reads, so input larger than the pipe's buffer does not block both ends.
 */
#include "piped_bytes.h"

#include <unistd.h>

#include <csignal>
#include <thread>

namespace make_map_test {

std::string read_through_pipe(const std::vector<uint8_t> &bytes, const std::function<std::string(FILE *)> &read) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    // A reader that stops early leaves the writer to a broken pipe.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t wrote = write(ends[1], bytes.data() + at, bytes.size() - at);
            if (wrote <= 0) break;
            at += size_t(wrote);
        }
        close(ends[1]);
    });
    FILE *file = fdopen(ends[0], "rb");
    const std::string result = file ? read(file) : "no stream";
    // Closed before the join: a writer blocked on a full pipe then fails and ends, where the join
    // would otherwise wait forever.
    if (file) std::fclose(file);
    else close(ends[0]);
    writer.join();
    return result;
}

}  // namespace make_map_test
