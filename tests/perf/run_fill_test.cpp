// rle_fread fills runs inside a row in whole blocks that may reach past the
// run, and near a row's end or in the carry exactly. Every run length at
// every place in a row must still decode to the plain expansion of the
// packets, for each element size the block fills know and one they do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tga.h"
#include "tga_writer.h"

namespace {

using tga_writer::Bytes;

struct Stream {
    Bytes packets;
    Bytes expanded;  // the elements the packets stand for, in order
};

// Packets of every length, runs and raw ones mixed, from a fixed seed.
Stream make_stream(int size, size_t elements, unsigned seed) {
    std::mt19937 random(seed);
    Stream s;
    while (s.expanded.size() < elements * size_t(size)) {
        const int count = int(random() % 128) + 1;
        const bool run = random() % 2 == 0;
        s.packets.push_back(uint8_t((run ? 0x80 : 0) | (count - 1)));
        Bytes element(static_cast<size_t>(size), 0);
        for (int i = 0; i < (run ? 1 : count); ++i) {
            for (auto &b : element) b = uint8_t(random());
            s.packets.insert(s.packets.end(), element.begin(), element.end());
            s.expanded.insert(s.expanded.end(), element.begin(), element.end());
        }
        for (int i = 1; run && i < count; ++i)
            s.expanded.insert(s.expanded.end(), element.begin(), element.end());
    }
    return s;
}

struct Shape {
    int size;   // bytes per element
    int width;  // elements per row
};

void PrintTo(const Shape &s, std::ostream *out) {
    *out << "size " << s.size << ", width " << s.width;
}

class RunFill : public testing::TestWithParam<Shape> {};

TEST_P(RunFill, RowsMatchThePlainExpansion) {
    const Shape shape = GetParam();
    const int rows = 3000 / shape.width + 3;
    const size_t rowBytes = size_t(shape.size) * size_t(shape.width);
    const Stream stream = make_stream(shape.size, size_t(shape.width) * rows, 1234u + shape.size);

    Bytes packets = stream.packets;
    FILE *file = fmemopen(packets.data(), packets.size(), "rb");
    ASSERT_NE(file, nullptr);
    RleState state = {nullptr, 0, 0};
    // The row, then guard bytes that no fill may reach.
    const size_t kGuard = 512;
    Bytes row(rowBytes + kGuard);
    for (int r = 0; r < rows; ++r) {
        // A row's old bytes must not show through where a block fill
        // reached past a run and a later packet did not cover it.
        std::fill(row.begin(), row.end(), uint8_t(0xA5 ^ r));
        ASSERT_EQ(rle_fread(&state, row.data(), shape.size, shape.width, file), shape.width)
            << "row " << r;
        const auto expected = stream.expanded.begin() + long(size_t(r) * rowBytes);
        ASSERT_TRUE(std::equal(row.begin(), row.begin() + long(rowBytes), expected))
            << "row " << r;
        ASSERT_TRUE(std::all_of(row.begin() + long(rowBytes), row.end(),
                                [r](uint8_t b) { return b == uint8_t(0xA5 ^ r); }))
            << "written past the end of row " << r;
    }
    std::free(state.carry);
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RunFill,
                         testing::Values(Shape{1, 1}, Shape{1, 130}, Shape{1, 300},
                                         Shape{3, 5}, Shape{3, 200}, Shape{4, 7},
                                         Shape{4, 200}, Shape{2, 150}),
                         [](const testing::TestParamInfo<Shape> &info) {
                             return "Size" + std::to_string(info.param.size) + "Width" +
                                    std::to_string(info.param.width);
                         });

}  // namespace
