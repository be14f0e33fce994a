// A reduction level's memory is a mapping of its own: a large one asks the
// kernel for large pages (hg among its VmFlags in /proc/self/smaps), a
// small one does not, and rows never written take no memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "envmap/pyramid.h"

namespace make_map_test {
namespace {

struct Mapping {
    bool found = false, advised = false;
    long rssKib = 0;
};

// The mapping that holds address, from /proc/self/smaps.
Mapping mapping_of(const void *address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    Mapping m;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const std::string first = line.substr(0, line.find(' '));
        const size_t dash = first.find('-');
        if (dash != std::string::npos && first.find(':') == std::string::npos) {
            // A mapping's own line: "start-end perms ...".
            const uintptr_t start = std::stoull(first.substr(0, dash), nullptr, 16);
            const uintptr_t end = std::stoull(first.substr(dash + 1), nullptr, 16);
            inside = start <= at && at < end;
            m.found = m.found || inside;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            m.rssKib = std::stol(line.substr(4));
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) m.advised = m.advised || flag == "hg";
        }
    }
    return m;
}

TEST(LevelMemory, ALargeLevelAsksForLargePagesAndCostsOnlyTheRowsWritten) {
    if (!std::ifstream("/proc/self/smaps").good()) GTEST_SKIP() << "no /proc/self/smaps";
    const bool largePages = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();

    // 8192 x 4096 texels, 512 MiB; two rows of 128 KiB written.
    envmap::Level large(8192, 4096);
    for (const int y : {0, 3000}) large.row(y)[100] = {1, 2, 3, 1};
    EXPECT_EQ(large.row_if_any(1), nullptr);
    const Mapping big = mapping_of(large.row_if_any(0));
    ASSERT_TRUE(big.found);
    if (largePages) {
        EXPECT_TRUE(big.advised);
    }
    // At most a large page each, however large the level.
    EXPECT_LE(big.rssKib, 2 * 2048 + 512);
    EXPECT_EQ(large.bytes(), size_t(2) * 8192 * sizeof(envmap::Weighted));

    envmap::Level small(64, 64);
    small.row(0)[0] = {1, 1, 1, 1};
    const Mapping little = mapping_of(small.row_if_any(0));
    ASSERT_TRUE(little.found);
    EXPECT_FALSE(little.advised);
}

}  // namespace
}  // namespace make_map_test
