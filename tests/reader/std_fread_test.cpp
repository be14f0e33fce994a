// std_fread: fread's result, and the requested bytes counted and shown while
// tgaVerbose is 2 or more, whether or not they are there.
#include <gtest/gtest.h>

#include "reader_support.h"

namespace reader_test {
namespace {

struct StdCase {
    const char *name;
    size_t available;  // bytes in the file
    int size;
    int count;
    int result;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const StdCase &c, std::ostream *os) { *os << c.name; }

const StdCase kStdCases[] = {
    {"Whole", 12, 3, 4, 4},
    {"OneByteShort", 11, 3, 4, 3},
    {"Empty", 0, 4, 2, 0},
    {"ZeroCount", 8, 4, 0, 0},
};

class StdFreadTest : public testing::TestWithParam<StdCase> {};

TEST_P(StdFreadTest, ReturnsFreadsCountAndTotalsTheRequest) {
    const StdCase &c = GetParam();
    const Bytes data = counting(c.available);
    const int requested = c.size * c.count;
    const struct {
        unsigned verbose;
        bool counted;
    } levels[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto &level : levels) {
        SCOPED_TRACE("verbose " + std::to_string(level.verbose));
        MemoryFile file(data);
        Bytes dest(size_t(requested) + 1, 0);
        tgaVerbose = level.verbose;
        tgaTotal = 40;
        int result = -1;
        int dummy = 0;  // the state pointer is ignored
        const std::string out = printed_by(
            [&] { result = std_fread(&dummy, dest.data(), c.size, c.count, file.get()); });
        tgaVerbose = 0;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + c.result * c.size),
                  counting(size_t(c.result * c.size)));
        if (level.counted) {
            EXPECT_EQ(tgaTotal, 40 + requested);
            EXPECT_EQ(out, "TGA: std_fread " + std::to_string(requested) + " (total " +
                               std::to_string(40 + requested) + ")\n");
        } else {
            EXPECT_EQ(tgaTotal, 40);
            EXPECT_EQ(out, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StdFreadTest, testing::ValuesIn(kStdCases),
                         [](const testing::TestParamInfo<StdCase> &info) { return info.param.name; });

TEST(StdFread, NullStateIsFine) {
    MemoryFile file(counting(6));
    Bytes dest(6);
    EXPECT_EQ(std_fread(nullptr, dest.data(), 3, 2, file.get()), 2);
    EXPECT_EQ(dest, counting(6));
}

}  // namespace
}  // namespace reader_test
