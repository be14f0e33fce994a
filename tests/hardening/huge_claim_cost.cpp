// A 40-byte file that claims 65535 x 65535 pixels of 32 bits (just under
// 16 GiB) must be refused cheaply: the reader may ask for the whole buffer,
// but it must not touch it, nor spend time on pixels the file does not have.
// CPU time and peak resident size come from getrusage, so a busy machine
// does not change the verdict the way a wall clock would.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>

#include "reader_harness.h"
#include "refused_files.h"

namespace {

struct Usage {
    double cpuMs;
    long maxRssKb;
};

Usage usage_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_maxrss};
}

constexpr double kClaimedKb = 65535.0 * 65535.0 * 4 / 1024;
constexpr long kRssAllowanceKb = 64 * 1024;  // far below the claimed 16 GiB
constexpr double kCpuAllowanceMs = 10;

class HugeClaim : public ::testing::TestWithParam<bool> {};

TEST_P(HugeClaim, IsRefusedInLittleTimeAndMemory) {
    const tga_writer::Bytes bytes = hardening::huge_claim(GetParam());
    ASSERT_EQ(bytes.size(), 40u);
    // ru_maxrss is the peak of the whole process, so each case runs in a
    // process of its own (one CTest test per case) and its first call is the
    // one measured for memory.
    const Usage before = usage_now();
    hardening::ImagePtr image = hardening::read_bytes(bytes.data(), bytes.size(), 0, 1);
    const Usage after = usage_now();
    ASSERT_FALSE(image);
    EXPECT_NE(tgaErrorText[0], '\0');
    EXPECT_LT(after.maxRssKb - before.maxRssKb, kRssAllowanceKb)
        << "claimed " << kClaimedKb << " KiB";

    // CPU: the best of a few calls, so a single preemption cannot fail it.
    double best = after.cpuMs - before.cpuMs;
    for (int i = 0; i < 5; ++i) {
        const Usage start = usage_now();
        hardening::read_bytes(bytes.data(), bytes.size(), 0, 1);
        const Usage end = usage_now();
        best = std::min(best, end.cpuMs - start.cpuMs);
    }
    EXPECT_LT(best, kCpuAllowanceMs);
}

INSTANTIATE_TEST_SUITE_P(PlainAndRunLength, HugeClaim, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "RunLength" : "Plain";
                         });

}  // namespace
