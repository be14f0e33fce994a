// Sizes beyond 32 bits, allocations that cannot be had, and failure texts
// whose path does not fit in tgaErrorText.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "reader_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define READER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define READER_TEST_ASAN 1
#endif
#endif

#ifdef READER_TEST_ASAN
// Under the address sanitizer an allocation the size of the largest claimed
// image would have gigabytes of shadow poisoned; let it fail instead, as it
// does under a capped address space.
extern "C" __attribute__((used)) const char *__asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=4096";
}
#endif

namespace reader_test {
namespace {

using tga_writer::TgaFile;

// 40 bytes claiming 65535 x 65535 pixels of 32 bits.
Bytes huge_claim(bool rle) {
    TgaFile f;
    f.imageType = rle ? 10 : 2;
    f.width = 65535;
    f.height = 65535;
    f.bpp = 32;
    if (rle)
        // Three runs and a raw pixel, then a run whose value is cut short.
        f.pixelData = {0xFF, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8, 0x80, 9, 10, 11, 12, 0x00, 1, 2, 3, 4, 0xFF, 0};
    else
        f.pixelData = counting(22);
    Bytes bytes = tga_writer::serialize(f);
    EXPECT_EQ(bytes.size(), 40u);
    return bytes;
}

long max_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs in the death test's child: caps the address space at 4 GiB (the
// address sanitizer caps allocations instead), decodes and exits 0 when the
// result is null.
[[noreturn]] void decode_with_capped_address_space(const Bytes &file) {
    dup2(2, 1);
#ifndef READER_TEST_ASAN
    const rlim_t cap = rlim_t(4) << 30;
    const rlimit limit = {cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
#endif
    Decoded d = decode(file, 0, 1);
    std::fprintf(stderr, "%stext=[%s]\n", d.out.c_str(), d.error.c_str());
    std::fflush(nullptr);
    _exit(d.image == nullptr ? 0 : 3);
}

class HugeClaimTest : public testing::TestWithParam<bool> {};

// The buffer is only touched where the data lands: the call fails at the
// first row, whether or not the system grants the allocation.
TEST_P(HugeClaimTest, FailsWithoutTouchingTheBuffer) {
    const bool rle = GetParam();
    const long before = max_resident_kib();
    Decoded d = decode(huge_claim(rle), 0, 1);
    const long grown = max_resident_kib() - before;
    EXPECT_EQ(d.image, nullptr);
    EXPECT_LT(grown, 64 * 1024) << "KiB";
    const std::string rowFailure = "TGA: error reading (ftell == 40, width=65535)\n";
    const std::string allocationFailure =
        "TGA: Cannot allocate 17179344900 bytes of pixel data\n";
    const bool endsInRowFailure =
        d.out.size() >= rowFailure.size() &&
        d.out.compare(d.out.size() - rowFailure.size(), rowFailure.size(), rowFailure) == 0;
    const bool endsInAllocationFailure =
        d.out.size() >= allocationFailure.size() &&
        d.out.compare(d.out.size() - allocationFailure.size(), allocationFailure.size(),
                      allocationFailure) == 0;
    EXPECT_TRUE(endsInRowFailure || endsInAllocationFailure) << d.out;
    if (rle && endsInRowFailure) {
        EXPECT_NE(d.out.find("TGA: EOF while reading 512/4 element RLE packet\n"), std::string::npos)
            << d.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, HugeClaimTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "RunLength" : "Plain";
                         });

// With the address space capped the pixel buffer cannot be had: null, with
// the size in tgaErrorText. The child reports on standard error.
TEST_P(HugeClaimTest, AllocationFailureIsReported) {
    const Bytes file = huge_claim(GetParam());
    EXPECT_EXIT(decode_with_capped_address_space(file),
        testing::ExitedWithCode(0),
        "TGA: Cannot allocate 17179344900 bytes of pixel data\n"
        "text=\\[TGA: Cannot allocate 17179344900 bytes of pixel data\\]\n$");
}

// Texts with the path stay within the 256-byte buffer: a path too long keeps
// its end behind "...".
struct PathCase {
    const char *name;
    std::string path;
    bool zeroWidth;        // check 4 instead of check 1
    std::string expected;  // tgaErrorText
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

const char kFooterLead[] = "TGA: Cannot read footer from \"";  // 30 characters
const char kZeroLead[] = "TGA: width, height, or bpp is zero in \"";

std::string tail(const std::string &s, size_t n) { return s.substr(s.size() - n); }

std::string long_path(size_t length) {
    std::string path = "/";
    while (path.size() + 9 < length) path += char('a' + path.size() % 26);
    path += "/name.tga";
    return path.substr(0, length);
}

std::vector<PathCase> path_cases() {
    std::string e2;  // two-byte characters all the way
    for (int i = 0; i < 150; ++i) e2 += "\xC3\xA9";
    return {
        {"Short", "map.tga", false, std::string(kFooterLead) + "map.tga\""},
        {"JustFits", long_path(224), false, std::string(kFooterLead) + long_path(224) + "\""},
        {"OneTooLong", long_path(225), false,
         std::string(kFooterLead) + "..." + tail(long_path(225), 221) + "\""},
        {"Long", long_path(1000), false,
         std::string(kFooterLead) + "..." + tail(long_path(1000), 221) + "\""},
        {"LongOtherText", long_path(600), true,
         std::string(kZeroLead) + "..." + tail(long_path(600), 212) + "\""},
        // The cut would fall inside a character: start at the next whole one.
        {"MultiByte", e2, false, std::string(kFooterLead) + "..." + tail(e2, 220) + "\""},
    };
}

class PathTextTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathTextTest, FitsTheBuffer) {
    const PathCase &c = GetParam();
    TgaFile f = plain_true_colour(2, 2);
    f.width = 0;
    const Bytes file = c.zeroWidth ? tga_writer::serialize(f) : Bytes{};
    Decoded d = decode(file, 0, 1, c.path.c_str());
    EXPECT_EQ(d.image, nullptr);
    EXPECT_EQ(d.error, c.expected);
    EXPECT_LE(d.error.size(), 255u);
    const std::string printed = c.expected + "\n";
    ASSERT_GE(d.out.size(), printed.size());
    EXPECT_EQ(d.out.substr(d.out.size() - printed.size()), printed);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTextTest, testing::ValuesIn(path_cases()),
                         [](const testing::TestParamInfo<PathCase> &info) { return info.param.name; });

}  // namespace
}  // namespace reader_test
