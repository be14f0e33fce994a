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
const size_t kMapping = 16u << 20;
const size_t kChunkLimit = 256 * 1024 + kPage;  // the chunk, and a page for rounding

class Mapping {
public:
    Mapping() {
        void *p = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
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
};

class RowPagesTest : public testing::TestWithParam<Direction> {};

TEST_P(RowPagesTest, ReadiesTheRowsAheadAndNothingElse) {
    if (!kernel_populates()) GTEST_SKIP() << "no MADV_POPULATE_WRITE on this kernel";
    const bool forward = GetParam().forward;
    Mapping m;
    ASSERT_NE(m.base(), nullptr);
    // The part the file can fill: away from the mapping's ends and from
    // page boundaries.
    const size_t from = 1000 * 1000 + 123, to = 9 * 1000 * 1000 + 77, stride = 30001;
    RowPages pages(m.base() + from, m.base() + to, forward);
    const size_t rows = 150;  // 4.5 MB of rows, then stop in the middle of the part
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
            forward ? start >= rowsTo + kChunkLimit : end + kChunkLimit <= rowsFrom;
        if (ofTheRows) {
            EXPECT_TRUE(resident[p]) << "page " << p << " of the rows";
        } else if (outside || farAhead) {
            EXPECT_FALSE(resident[p]) << "page " << p << (outside ? " outside the part"
                                                                  : " beyond the chunk");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, RowPagesTest,
                         testing::Values(Direction{"Forward", true}, Direction{"Backward", false}),
                         [](const testing::TestParamInfo<Direction> &info) {
                             return std::string(info.param.name);
                         });

// Rows past the part (a file that holds fewer rows than its header says)
// ready nothing more.
TEST(RowPagesPastThePart, ReadyNothing) {
    if (!kernel_populates()) GTEST_SKIP() << "no MADV_POPULATE_WRITE on this kernel";
    Mapping m;
    ASSERT_NE(m.base(), nullptr);
    RowPages pages(m.base() + kPage, m.base() + 3 * kPage, true);
    for (size_t i = 0; i < 100; ++i) pages.before_row(m.base() + i * 5000, 5000);
    const std::vector<bool> resident = m.resident();
    for (size_t p = 0; p < resident.size(); ++p)
        EXPECT_EQ(resident[p], p == 1 || p == 2) << "page " << p;
}

}  // namespace
