// rle_fread on its own: rows filled from packets that end inside, on or past
// a row's end, the carry between calls, the messages and totals, and the
// three ways the data can run out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "reader_support.h"

namespace reader_test {
namespace {

// One image's worth of calls over one file, sharing one state.
class RleReader {
public:
    RleReader(const Bytes &data, int size) : file_(data), size_(size) {}
    ~RleReader() { std::free(state_.carry); }
    RleReader(const RleReader &) = delete;
    RleReader &operator=(const RleReader &) = delete;

    // Reads one row of count elements; returns the result and keeps the bytes.
    int row(int count) {
        last_.assign(size_t(size_) * size_t(count), 0xCD);
        return rle_fread(&state_, last_.data(), size_, count, file_.get());
    }
    const Bytes &bytes() const { return last_; }
    const RleState &state() const { return state_; }
    long position() const { return std::ftell(file_.get()); }

private:
    MemoryFile file_;
    int size_;
    RleState state_ = {nullptr, 0, 0};
    Bytes last_;
};

class RleFreadTest : public testing::Test {
protected:
    void SetUp() override {
        tgaVerbose = 0;
        tgaTotal = 0;
    }
    void TearDown() override { tgaVerbose = 0; }
};

// Element size 3, rows of 4: a run of 3, raw 3, a run of 2, raw 4.
const Bytes kExamplePackets = {
    0x82, 1, 2, 3,                                      // run of 3
    0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12,                 // raw 3
    0x81, 13, 14, 15,                                   // run of 2
    0x03, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,  // raw 4
};

TEST_F(RleFreadTest, WorkedExampleRowsStateAndOutput) {
    tgaVerbose = 3;
    RleReader reader(kExamplePackets, 3);
    std::string out;

    out += printed_by([&] { EXPECT_EQ(reader.row(4), 4); });
    EXPECT_EQ(reader.bytes(), Bytes({1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6}));
    ASSERT_NE(reader.state().carry, nullptr);
    EXPECT_EQ(reader.state().carryLen, 9);
    EXPECT_EQ(reader.state().carryPos, 3);
    EXPECT_EQ(reader.position(), 14);
    const unsigned char *carry = reader.state().carry;

    out += printed_by([&] { EXPECT_EQ(reader.row(4), 4); });
    EXPECT_EQ(reader.bytes(), Bytes({7, 8, 9, 10, 11, 12, 13, 14, 15, 13, 14, 15}));
    EXPECT_EQ(reader.state().carryLen, 0);
    EXPECT_EQ(reader.state().carryPos, 0);
    EXPECT_EQ(reader.state().carry, carry);  // kept for the rest of the image
    EXPECT_EQ(reader.position(), 18);

    out += printed_by([&] { EXPECT_EQ(reader.row(4), 4); });
    EXPECT_EQ(reader.bytes(), counting(12, 16));
    EXPECT_EQ(reader.state().carryLen, 0);
    EXPECT_EQ(reader.position(), 31);

    EXPECT_EQ(out,
              "TGA: RLE packet 9/9\n"
              "TGA: raw packet 9/18\n"
              "TGA: rle_fread 12/18 (total 18)\n"
              "TGA: RLE packet 6/24\n"
              "TGA: rle_fread 12/6 (total 24)\n"
              "TGA: raw packet 12/36\n"
              "TGA: rle_fread 12/12 (total 36)\n");
    EXPECT_EQ(tgaTotal, 36);
}

// Lower verbosity drops the packet lines, then the totals; the rows are the same.
TEST_F(RleFreadTest, WorkedExampleAtLowerVerbosity) {
    const struct {
        unsigned verbose;
        const char *out;
        int total;
    } levels[] = {
        {2, "TGA: rle_fread 12/18 (total 118)\nTGA: rle_fread 12/6 (total 124)\n"
            "TGA: rle_fread 12/12 (total 136)\n", 136},
        {1, "", 100},
        {0, "", 100},
    };
    for (const auto &level : levels) {
        tgaVerbose = level.verbose;
        tgaTotal = 100;
        RleReader reader(kExamplePackets, 3);
        Bytes all;
        const std::string out = printed_by([&] {
            for (int r = 0; r < 3; ++r) {
                EXPECT_EQ(reader.row(4), 4);
                all.insert(all.end(), reader.bytes().begin(), reader.bytes().end());
            }
        });
        EXPECT_EQ(out, level.out) << "verbose " << level.verbose;
        EXPECT_EQ(tgaTotal, level.total) << "verbose " << level.verbose;
        EXPECT_EQ(all, Bytes({1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}));
    }
}

// One 128-element run serves 25 whole rows of 5 and 3 elements of the 26th.
TEST_F(RleFreadTest, OnePacketAcrossManyRows) {
    RleReader reader({0xFF, 7, 0x01, 8, 9}, 1);
    for (int r = 1; r <= 25; ++r) {
        ASSERT_EQ(reader.row(5), 5) << "row " << r;
        EXPECT_EQ(reader.bytes(), Bytes(5, 7)) << "row " << r;
        EXPECT_EQ(reader.position(), 2) << "row " << r;  // no read after the first row
        EXPECT_EQ(reader.state().carryLen, 128);
        EXPECT_EQ(reader.state().carryPos, 5 * r);
    }
    ASSERT_EQ(reader.row(5), 5);
    EXPECT_EQ(reader.bytes(), Bytes({7, 7, 7, 8, 9}));
    EXPECT_EQ(reader.state().carryLen, 0);
    EXPECT_EQ(reader.state().carryPos, 0);
    EXPECT_EQ(reader.position(), 5);
}

// A raw packet can cross rows as well; element bytes keep their order.
TEST_F(RleFreadTest, RawPacketAcrossRows) {
    Bytes data = {0x09};
    const Bytes elements = counting(40);  // ten elements of four bytes
    data.insert(data.end(), elements.begin(), elements.end());
    RleReader reader(data, 4);
    Bytes all;
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(reader.row(3), 3);
        all.insert(all.end(), reader.bytes().begin(), reader.bytes().end());
    }
    EXPECT_EQ(all, counting(36));
    EXPECT_EQ(reader.state().carryLen, 40);
    EXPECT_EQ(reader.state().carryPos, 36);
}

TEST_F(RleFreadTest, PacketsEndingOnRowsNeverAllocateTheCarry) {
    RleReader reader({0x81, 1, 2, 0x00, 3, 4, 0x82, 5, 6, 0x02, 7, 8, 9, 10, 11, 12}, 2);
    const Bytes rows[] = {{1, 2, 1, 2, 3, 4}, {5, 6, 5, 6, 5, 6}, {7, 8, 9, 10, 11, 12}};
    for (const Bytes &expected : rows) {
        ASSERT_EQ(reader.row(3), 3);
        EXPECT_EQ(reader.bytes(), expected);
    }
    EXPECT_EQ(reader.state().carry, nullptr);
}

TEST_F(RleFreadTest, ZeroElementsReadsNothing) {
    tgaVerbose = 2;
    tgaTotal = 5;
    RleReader reader({0x80, 1}, 1);
    const std::string out = printed_by([&] { EXPECT_EQ(reader.row(0), 0); });
    EXPECT_EQ(out, "TGA: rle_fread 0/0 (total 5)\n");
    EXPECT_EQ(reader.position(), 0);
    EXPECT_EQ(tgaTotal, 5);
}

// Running out of data: the whole elements stored before, the message at
// verbosity 1 and up, no total for the failed packet and no closing line.
struct Shortfall {
    const char *name;
    Bytes data;
    int size;
    int count;
    Bytes stored;         // the whole elements reported
    const char *packets;  // packet lines at verbosity 3 before the failure
    const char *failure;  // the failure line, at verbosity 1 and up
    int total;            // tgaTotal afterwards at verbosity 3, from 0
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Shortfall &c, std::ostream *os) { *os << c.name; }

const Shortfall kShortfalls[] = {
    {"NoHeaderAtRowStart", {}, 3, 4, {}, "", "TGA: hit EOF while looking for count\n", 0},
    {"NoHeaderAfterTwoOfFour", {0x01, 1, 2, 3, 4, 5, 6}, 3, 4, {1, 2, 3, 4, 5, 6},
     "TGA: raw packet 6/6\n", "TGA: hit EOF while looking for count\n", 6},
    {"RunValueCutPastRowEnd", {0x00, 1, 2, 3, 0x83, 9}, 3, 4, {1, 2, 3}, "TGA: raw packet 3/3\n",
     "TGA: EOF while reading 12/3 element RLE packet\n", 3},
    {"RunValueMissingInRow", {0x81, 5, 0x81}, 1, 4, {5, 5}, "TGA: RLE packet 2/2\n",
     "TGA: EOF while reading 2/1 element RLE packet\n", 2},
    {"RawDataCut", {0x03, 1, 2}, 1, 4, {}, "", "TGA: EOF while reading 4/1 element raw packet\n", 0},
    {"RawDataCutPastRowEnd", {0x80, 1, 0x7F, 1, 2, 3}, 1, 4, {1}, "TGA: RLE packet 1/1\n",
     "TGA: EOF while reading 128/1 element raw packet\n", 1},
};

class ShortfallTest : public testing::TestWithParam<Shortfall> {};

TEST_P(ShortfallTest, ReportsTheStoredElements) {
    const Shortfall &c = GetParam();
    for (unsigned verbose : {0u, 1u, 3u}) {
        SCOPED_TRACE("verbose " + std::to_string(verbose));
        tgaVerbose = verbose;
        tgaTotal = 0;
        RleReader reader(c.data, c.size);
        int result = -1;
        const std::string out = printed_by([&] { result = reader.row(c.count); });
        EXPECT_EQ(result, int(c.stored.size()) / c.size);
        EXPECT_EQ(Bytes(reader.bytes().begin(), reader.bytes().begin() + long(c.stored.size())),
                  c.stored);
        // A packet read only in part leaves nothing carried.
        EXPECT_EQ(reader.state().carryLen, 0);
        EXPECT_EQ(reader.state().carryPos, 0);
        if (verbose == 3) {
            EXPECT_EQ(out, std::string(c.packets) + c.failure);
            EXPECT_EQ(tgaTotal, c.total);
        } else {
            EXPECT_EQ(out, verbose == 1 ? c.failure : "");
            EXPECT_EQ(tgaTotal, 0);
        }
    }
    tgaVerbose = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortfallTest, testing::ValuesIn(kShortfalls),
                         [](const testing::TestParamInfo<Shortfall> &info) { return info.param.name; });

// The carried rest of a packet comes first; then the file ends.
TEST_F(RleFreadTest, CarriedElementsThenNoHeader) {
    tgaVerbose = 3;
    RleReader reader({0x04, 1, 2, 3, 4, 5}, 1);
    int first = -1, second = -1;
    std::string out = printed_by([&] { first = reader.row(3); });
    EXPECT_EQ(first, 3);
    EXPECT_EQ(reader.bytes(), Bytes({1, 2, 3}));
    out += printed_by([&] { second = reader.row(3); });
    EXPECT_EQ(second, 2);
    EXPECT_EQ(Bytes(reader.bytes().begin(), reader.bytes().begin() + 2), Bytes({4, 5}));
    EXPECT_EQ(reader.state().carryLen, 0);
    EXPECT_EQ(reader.state().carryPos, 0);
    EXPECT_EQ(out,
              "TGA: raw packet 5/5\n"
              "TGA: rle_fread 3/5 (total 5)\n"
              "TGA: hit EOF while looking for count\n");
    EXPECT_EQ(tgaTotal, 5);
}

// Random images cut into rows of many widths: after every call the carry
// obeys its invariants and the rows put together give the elements back.
TEST_F(RleFreadTest, RandomImagesKeepTheCarryInvariants) {
    std::mt19937 random(20240611);
    for (int size : {1, 3, 4}) {
        for (int width : {1, 2, 3, 5, 7, 127, 129, 300}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", width " + std::to_string(width));
            const int height = 1 + int(random() % 6);
            const size_t count = size_t(width) * size_t(height);
            Bytes elements;
            while (elements.size() < count * size_t(size)) {
                const size_t repeat = random() % 3 == 0 ? 1 + random() % 200 : 1;
                Bytes element = Bytes(size_t(size), 0);
                for (auto &b : element) b = uint8_t(random() % 4);  // equal neighbours are common
                for (size_t i = 0; i < repeat && elements.size() < count * size_t(size); ++i)
                    elements.insert(elements.end(), element.begin(), element.end());
            }
            const Bytes packets = tga_writer::rle_encode(elements.data(), count, size, 0);
            RleReader reader(packets, size);
            Bytes all;
            for (int r = 0; r < height; ++r) {
                ASSERT_EQ(reader.row(width), width) << "row " << r;
                all.insert(all.end(), reader.bytes().begin(), reader.bytes().end());
                const RleState &s = reader.state();
                if (s.carryLen == 0) {
                    EXPECT_EQ(s.carryPos, 0);
                } else {
                    EXPECT_LE(0, s.carryPos);
                    EXPECT_LT(s.carryPos, s.carryLen);
                    EXPECT_LE(s.carryLen, size * 128);
                }
                EXPECT_EQ(s.carryLen % size, 0);
                EXPECT_EQ(s.carryPos % size, 0);
            }
            EXPECT_EQ(all, elements);
            EXPECT_EQ(reader.position(), long(packets.size()));
        }
    }
}

}  // namespace
}  // namespace reader_test
