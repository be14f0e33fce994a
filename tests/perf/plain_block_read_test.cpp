// Plain rows are read in blocks, not a row at a time: through a file with a
// 4 KiB stdio buffer (what a plain fopen gets) a 256 x 256 x 32-bit picture
// takes a handful of read calls instead of one per 4 KiB. Whatever the
// storage order, a file that ends early or goes on past the pixels leaves
// the same pixels, failure text and stream position as the same rows read
// one fread at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tga.h"
#include "tga_writer.h"

namespace {

using tga_writer::Bytes;

// The read calls this thread has made so far, or -1 where the kernel does
// not say.
long read_calls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

// A file holding bytes, opened with a 4 KiB stdio buffer of its own (what a
// plain fopen gets on most file systems) and removed at once.
class Stream {
public:
    explicit Stream(const Bytes &bytes) {
        const char *dir = std::getenv("TMPDIR");
        std::string name =
            std::string(dir != nullptr && *dir ? dir : "/tmp") + "/tga_block_XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) return;
        const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (close(fd) == 0 && written) file_ = std::fopen(name.c_str(), "rb");
        unlink(name.c_str());
        if (file_ != nullptr) std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    }
    ~Stream() {
        if (file_ != nullptr) std::fclose(file_);
    }
    FILE *get() const { return file_; }

private:
    char buffer_[4096];
    FILE *file_ = nullptr;
};

struct Outcome {
    Bytes pixels;  // empty when the decode failed
    std::string error;
    long position = -1;  // where the stream stands afterwards
    long reads = 0;  // read calls
};

// read_tga with the top row first.
Outcome decode(const Bytes &bytes) {
    Stream stream(bytes);
    Outcome out;
    if (stream.get() == nullptr) return out;
    tgaTotal = 0;
    tgaErrorText[0] = '\0';
    const long before = read_calls();
    Image *image = read_tga(stream.get(), "pic.tga", 1);
    out.reads = read_calls() - before;
    if (image != nullptr)
        out.pixels.assign(image->pixels,
                          image->pixels + size_t(image->width) * image->height * image->components);
    tga_free(image);
    out.error = tgaErrorText;
    out.position = std::ftell(stream.get());
    EXPECT_EQ(tgaTotal, 0) << "tgaTotal counts only at tgaVerbose 2";
    return out;
}

// The same rows read one fread at a time from where the pixels start, then
// one byte more as the reader looks for extra data: the position and read
// calls that leaves, and the failure text of a short file.
Outcome one_by_one(const Bytes &bytes, size_t pixelsAt, size_t stride, int height, int width) {
    Stream stream(bytes);
    Outcome out;
    if (stream.get() == nullptr || std::fseek(stream.get(), long(pixelsAt), SEEK_SET) != 0)
        return out;
    Bytes row(stride);
    int rows = 0;
    const long before = read_calls();
    while (rows < height && std::fread(row.data(), 1, stride, stream.get()) == stride) ++rows;
    if (rows == height) {
        std::fgetc(stream.get());
    } else {
        out.error = "TGA: error reading (ftell == " + std::to_string(std::ftell(stream.get())) +
                    ", width=" + std::to_string(width) + ")\n";
    }
    out.reads = read_calls() - before;
    out.position = std::ftell(stream.get());
    return out;
}

struct Order {
    const char *name;
    uint8_t descriptor;
};

const Order kOrders[] = {
    {"TopFirst", tga_writer::kTopFirst},
    {"BottomFirst", 0},
    {"TopFirstMirrored", tga_writer::kTopFirst | tga_writer::kRightToLeft},
    {"BottomFirstMirrored", tga_writer::kRightToLeft},
};

class PlainBlockRead : public testing::TestWithParam<Order> {};

// A picture of width x height 32-bit pixels that differ from row to row and
// pixel to pixel, stored in the order under test.
tga_writer::Picture picture(int width, int height, uint8_t descriptor) {
    tga_writer::Picture p;
    p.width = width;
    p.height = height;
    p.bpp = 32;
    p.descriptor = descriptor;
    p.pixels.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 131 / 7 + i / 1024);
    return p;
}

TEST_P(PlainBlockRead, TheDemoMapsSizeInAFewReadCalls) {
    const tga_writer::Picture p = picture(256, 256, GetParam().descriptor);
    const Bytes file = tga_writer::encode(p);
    const Outcome got = decode(file);
    EXPECT_EQ(got.pixels, p.pixels);
    const Outcome rows = one_by_one(file, 18, 256 * 4, 256, 256);
    EXPECT_EQ(got.position, rows.position);
    if (read_calls() < 0) GTEST_SKIP() << "no read count in /proc/thread-self/io";
    // The rows one by one cost a call per 4 KiB, 64 and more.
    EXPECT_GE(rows.reads, 64);
    EXPECT_LE(got.reads * 8, rows.reads) << got.reads << " read calls";
}

TEST_P(PlainBlockRead, ShortAndLongFilesLeaveWhatRowsOneByOneLeave) {
    // 600 rows of 1 KiB: rows stored in the other order than the buffer's
    // are read in blocks of 256 rows, so cuts fall in every block.
    const int width = 256, height = 600;
    const size_t stride = size_t(width) * 4;
    const tga_writer::Picture p = picture(width, height, GetParam().descriptor);
    const Bytes whole = tga_writer::encode(p);
    const size_t pixelsEnd = 18 + stride * height;
    ASSERT_EQ(whole.size(), pixelsEnd);
    const size_t cuts[] = {18 + 10,              18 + stride,
                           18 + stride * 255 + 1, 18 + stride * 256,
                           18 + stride * 257 - 3, 18 + stride * 520 + 700,
                           pixelsEnd - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        // Room for the footer the reader looks for at the end.
        const Bytes bytes(whole.begin(), whole.begin() + long(std::max<size_t>(cut, 44)));
        const Outcome got = decode(bytes);
        const Outcome rows = one_by_one(bytes, 18, stride, height, width);
        EXPECT_TRUE(got.pixels.empty());
        EXPECT_EQ(got.error, rows.error);
        EXPECT_EQ(got.position, rows.position);
    }
    for (size_t extra : {size_t(1), size_t(5000)}) {
        SCOPED_TRACE(std::to_string(extra) + " bytes past the pixels");
        Bytes bytes = whole;
        bytes.resize(whole.size() + extra, 0xA5);
        const Outcome got = decode(bytes);
        const Outcome rows = one_by_one(bytes, 18, stride, height, width);
        EXPECT_EQ(got.pixels, p.pixels);
        EXPECT_EQ(got.position, rows.position);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, PlainBlockRead, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<Order> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
