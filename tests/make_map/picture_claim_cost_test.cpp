// A small file that claims a huge picture costs memory and time in
// proportion to what it holds: each decoder fails where the data ends,
// under 64 MiB of peak memory and 0.5 s of CPU. Each case runs in a child
// process of its own, whose peak resident size getrusage reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "claiming_pictures.h"
#include "picture_stream.h"

namespace make_map_test {
namespace {

struct Cost {
    std::string error;
    long peakGrowthKb = -1;
    double cpuMs = -1;
};

double cpu_ms(const rusage &u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

Cost decode_in_child(const envmap::Bytes &bytes) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        envmap::NullSink sink;
        const std::string error = envmap::decode_picture_bytes(bytes.data(), bytes.size(), "claim.tga", sink);
        getrusage(RUSAGE_SELF, &after);
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + " " +
                                   std::to_string(cpu_ms(after) - cpu_ms(before)) + " " + error;
        const bool written = write(channel[1], report.data(), report.size()) == ssize_t(report.size());
        _exit(written ? 0 : 1);
    }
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
    cost.error = report.substr(end + 1);
    return cost;
}

struct Claim {
    const char *name;
    envmap::Bytes bytes;
    size_t maxBytes;     // the file is at most this small
    const char *reason;  // part of the refusal
};

TEST(HugeClaims, FailWhereTheirDataEndsInLittleMemoryAndTime) {
    const Claim claims[] = {
        {"40-byte HDR", hdr_claiming("16384", "16384", 40), 40, "HDR: "},
        {"69-byte PNG", png_claiming(16384, 16384, 1, 1), 69, "PNG: "},
        {"interlaced PNG", png_claiming(16384, 16384, 1, 1, true), 100, "PNG: "},
        {"3 KB JPEG", jpeg_claiming(16384, 16384), 3072, "JPEG: "},
        {"3 KB progressive JPEG", jpeg_claiming(16384, 16384, true), 3072, "JPEG: "},
        // Its table fits; the rows' data is missing.
        {"OpenEXR, 16384 x 64", exr_claiming(16384, 64), 2048, "OpenEXR: "},
        {"TGA", tga_claiming(16384, 16384, 32, 22), 40, "TGA: "},
        {"OpenEXR", exr_claiming(16384, 16384), 2048, "OpenEXR: "},
        {"tiled OpenEXR", exr_claiming(16384, 16384, true), 2048, "OpenEXR: "},
    };
    for (const Claim &claim : claims) {
        SCOPED_TRACE(claim.name);
        EXPECT_LE(claim.bytes.size(), claim.maxBytes);
        const Cost cost = decode_in_child(claim.bytes);
        EXPECT_EQ(cost.error.find(claim.reason), 0u) << cost.error;
        EXPECT_GE(cost.peakGrowthKb, 0);
        EXPECT_LT(cost.peakGrowthKb, 64 * 1024);
        EXPECT_GE(cost.cpuMs, 0);
        EXPECT_LT(cost.cpuMs, 500);
        std::printf("%-22s %5zu bytes: %6ld KiB, %6.1f ms: %s\n", claim.name, claim.bytes.size(),
                    cost.peakGrowthKb, cost.cpuMs, cost.error.c_str());
    }
}

}  // namespace
}  // namespace make_map_test
