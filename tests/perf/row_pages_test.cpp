// RowPages readies the pages of the part of a pixel buffer the file can
// fill just ahead of the rows, in either direction: the pages of the rows
// asked for are resident, nothing outside the part is, and nothing more
// than a chunk beyond the last row. Residency is read with mincore over a
// fresh anonymous mapping.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "pixel_buffer.h"

namespace {

const size_t kPage = 4096;
const size_t kMapping = 48u << 20;
const size_t kHugePage = 2u << 20;
// How far ahead of the rows pages may be readied: a huge page, or a chunk of
// ordinary ones, and a page for rounding.
const size_t kAheadLimit = kHugePage + 256 * 1024 + kPage;

class Mapping {
public:
    Mapping() {
        void *p = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
        // Where the kernel hands out huge pages unasked, a write would make
        // a whole huge page around it resident; only the huge pages the
        // buffer asks for itself belong in this count.
        if (base_ != nullptr) madvise(base_, kMapping, MADV_NOHUGEPAGE);
    }
    ~Mapping() {
        if (base_ != nullptr) munmap(base_, kMapping);
    }
    unsigned char *base() const { return base_; }

    // Whether each page of the mapping is resident.
    std::vector<bool> resident() const {
        std::vector<unsigned char> pages(kMapping / kPage);
        std::vector<bool> out(pages.size(), false);
        if (mincore(base_, kMapping, pages.data()) != 0) return out;
        for (size_t i = 0; i < pages.size(); ++i) out[i] = (pages[i] & 1) != 0;
        return out;
    }

private:
    unsigned char *base_;
};

bool kernel_populates() {
    Mapping m;
    return m.base() != nullptr && madvise(m.base(), kPage, MADV_POPULATE_WRITE) == 0;
}

struct Direction {
    const char *name;
    bool forward;
    size_t from, to;  // the part the file can fill, away from page boundaries
};

class RowPagesTest : public testing::TestWithParam<Direction> {};

TEST_P(RowPagesTest, ReadiesTheRowsAheadAndNothingElse) {
    if (!kernel_populates()) GTEST_SKIP() << "no MADV_POPULATE_WRITE on this kernel";
    const Direction d = GetParam();
    const bool forward = d.forward;
    Mapping m;
    ASSERT_NE(m.base(), nullptr);
    const size_t from = d.from, to = d.to, stride = 30001;
    tga_reader::RowPages pages(m.base() + from, m.base() + to, forward);
    const size_t rows = (to - from) / stride * 2 / 3;  // stop two thirds into the part
    for (size_t i = 0; i < rows; ++i) {
        unsigned char *row = forward ? m.base() + from + i * stride : m.base() + to - (i + 1) * stride;
        pages.before_row(row, stride);
    }
    const size_t rowsFrom = forward ? from : to - rows * stride;
    const size_t rowsTo = forward ? from + rows * stride : to;
    const std::vector<bool> resident = m.resident();
    for (size_t p = 0; p < resident.size(); ++p) {
        const size_t start = p * kPage, end = start + kPage;
        const bool ofTheRows = start >= rowsFrom + kPage && end + kPage <= rowsTo;
        const bool outside = end <= from || start >= to;
        const bool farAhead =
            forward ? start >= rowsTo + kAheadLimit : end + kAheadLimit <= rowsFrom;
        if (ofTheRows) {
            EXPECT_TRUE(resident[p]) << "page " << p << " of the rows";
        } else if (outside || farAhead) {
            EXPECT_FALSE(resident[p]) << "page " << p << (outside ? " outside the part"
                                                                  : " beyond the chunk");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, RowPagesTest,
                         // Parts too small for huge pages, and large enough.
                         testing::Values(Direction{"Forward", true, 1000123, 7000077},
                                         Direction{"Backward", false, 1000123, 7000077},
                                         Direction{"ForwardLarge", true, 1000123, 40000077},
                                         Direction{"BackwardLarge", false, 1000123, 40000077}),
                         [](const testing::TestParamInfo<Direction> &info) {
                             return std::string(info.param.name);
                         });

// Rows past the part (a file that holds fewer rows than its header says)
// ready nothing more.
TEST(RowPagesPastThePart, ReadyNothing) {
    if (!kernel_populates()) GTEST_SKIP() << "no MADV_POPULATE_WRITE on this kernel";
    Mapping m;
    ASSERT_NE(m.base(), nullptr);
    tga_reader::RowPages pages(m.base() + kPage, m.base() + 3 * kPage, true);
    for (size_t i = 0; i < 100; ++i) pages.before_row(m.base() + i * 5000, 5000);
    const std::vector<bool> resident = m.resident();
    for (size_t p = 0; p < resident.size(); ++p)
        EXPECT_EQ(resident[p], p == 1 || p == 2) << "page " << p;
}

}  // namespace
