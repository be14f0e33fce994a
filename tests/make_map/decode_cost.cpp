/*
 * Measures a decode in a forked child, which sends peak memory growth, CPU time and error text
 * back through a pipe as one space-separated report. The parent reads to end of file before
 * waiting, so a long report cannot block the child. Unless the child exits with 0, the Cost keeps
 * its defaults.
 */
#include "decode_cost.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture_stream.h"
#include "piped_bytes.h"

namespace make_map_test {

namespace {

double cpu_ms(const rusage &u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The decoding, in the child.
std::string decode(const envmap::Bytes &bytes, const std::string &name, Feed feed) {
    envmap::NullSink sink;
    if (feed == Feed::Memory) return envmap::decode_picture_bytes(bytes.data(), bytes.size(), name, sink);
    return read_through_pipe(bytes, [&](FILE *file) { return envmap::decode_picture_stream(file, name, sink); });
}

}  // namespace

Cost decode_in_child(const envmap::Bytes &bytes, const std::string &name, Feed feed) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        rusage before{}, after{};
        // The peak is a high-water mark, so only growth above this baseline counts.
        getrusage(RUSAGE_SELF, &before);
        const std::string error = decode(bytes, name, feed);
        getrusage(RUSAGE_SELF, &after);
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + " " +
                                   std::to_string(cpu_ms(after) - cpu_ms(before)) + " " + error;
        const bool written = write(channel[1], report.data(), report.size()) == ssize_t(report.size());
        // Skips the exit handlers and stdio buffers inherited from the parent.
        _exit(written ? 0 : 1);
    }
    // While this write end stays open, the read loop never sees end of file.
    close(channel[1]);
    std::string report;
    char block[512];
    ssize_t got;
    while ((got = read(channel[0], block, sizeof block)) > 0) report.append(block, size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Cost cost;
    size_t end = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return cost;
    cost.peakGrowthKb = std::stol(report, &end);
    report.erase(0, end);
    cost.cpuMs = std::stod(report, &end);
    // From "812 35.200000 bad", end + 1 skips the separating space; an empty error gives "".
    cost.error = report.substr(end + 1);
    return cost;
}

}  // namespace make_map_test
