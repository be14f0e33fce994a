// Pixel data is read in blocks, not a row at a time: through a file with a
// 4 KiB stdio buffer (what a plain fopen gets) a 256 x 256 x 32-bit
// picture, plain or run-length, takes a few read calls instead of one per
// 4 KiB. Whatever the storage order, a file that ends early or goes on past
// the pixels leaves the same pixels, failure text and stream position as
// the same rows read one at a time by the row readers.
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

// The same rows read one at a time from where the pixels start (std_fread
// for plain rows, rle_fread for packets), then one byte more as the reader
// looks for extra data: the position and read calls that leaves, and the
// failure text of a short file.
Outcome one_by_one(const Bytes &bytes, bool rle, int width, int height) {
    Stream stream(bytes);
    Outcome out;
    if (stream.get() == nullptr || std::fseek(stream.get(), 18, SEEK_SET) != 0) return out;
    RleState state = {nullptr, 0, 0};
    Bytes row(size_t(width) * 4);
    int rows = 0;
    const long before = read_calls();
    while (rows < height &&
           (rle ? rle_fread : std_fread)(&state, row.data(), 4, width, stream.get()) == width)
        ++rows;
    std::free(state.carry);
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

struct Case {
    const char *name;
    uint8_t descriptor;
    bool rle;
};

const Case kCases[] = {
    {"PlainTopFirst", tga_writer::kTopFirst, false},
    {"PlainBottomFirst", 0, false},
    {"PlainTopFirstMirrored", tga_writer::kTopFirst | tga_writer::kRightToLeft, false},
    {"PlainBottomFirstMirrored", tga_writer::kRightToLeft, false},
    {"RunLengthTopFirst", tga_writer::kTopFirst, true},
    {"RunLengthBottomFirstMirrored", tga_writer::kRightToLeft, true},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class BlockRead : public testing::TestWithParam<Case> {};

// A picture of width x height 32-bit pixels, stored as the case says: in
// every row runs of one colour between noisy stretches, packets running
// across row ends when run-length encoded.
tga_writer::Picture picture(int width, int height, const Case &c) {
    tga_writer::Picture p;
    p.width = width;
    p.height = height;
    p.bpp = 32;
    p.descriptor = c.descriptor;
    p.rle = c.rle;
    p.packetsAcrossRows = true;
    p.pixels.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const size_t pixel = i / 4, x = pixel % size_t(width), y = pixel / size_t(width);
        p.pixels[i] = (x / 20 + y) % 3 == 0 ? uint8_t(y * 7 + i % 4) : uint8_t(i * 131 / 7);
    }
    return p;
}

TEST_P(BlockRead, TheDemoMapsSizeInAFewReadCalls) {
    const Case c = GetParam();
    const tga_writer::Picture p = picture(256, 256, c);
    const Bytes file = tga_writer::encode(p);
    const Outcome got = decode(file);
    EXPECT_EQ(got.pixels, p.pixels);
    const Outcome rows = one_by_one(file, c.rle, 256, 256);
    EXPECT_EQ(got.position, rows.position);
    if (read_calls() < 0) GTEST_SKIP() << "no read count in /proc/thread-self/io";
    // The rows one by one cost a call per 4 KiB of the file.
    EXPECT_GE(rows.reads, long(file.size() / 4096));
    EXPECT_LE(got.reads * 3, rows.reads) << got.reads << " read calls";
}

TEST_P(BlockRead, ShortAndLongFilesLeaveWhatRowsOneByOneLeave) {
    // 600 rows of 1 KiB: rows stored in the other order than the buffer's
    // are read in blocks of 256 rows, run-length data 32 KiB at a time, so
    // cuts fall in several blocks.
    const Case c = GetParam();
    const int width = 256, height = 600;
    const tga_writer::Picture p = picture(width, height, c);
    const Bytes whole = tga_writer::encode(p);
    const size_t data = whole.size() - 18;
    for (const double at : {0.0, 0.001, 0.2, 0.4267, 0.43, 0.5, 0.8751, 0.99}) {
        const size_t cut = 18 + size_t(double(data) * at) + (at > 0 ? 1 : 10);
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        // Room for the footer the reader looks for at the end.
        const Bytes bytes(whole.begin(), whole.begin() + long(std::max<size_t>(cut, 44)));
        const Outcome got = decode(bytes);
        const Outcome rows = one_by_one(bytes, c.rle, width, height);
        EXPECT_TRUE(got.pixels.empty());
        EXPECT_EQ(got.error, rows.error);
        EXPECT_EQ(got.position, rows.position);
    }
    for (size_t extra : {size_t(1), size_t(70000)}) {
        SCOPED_TRACE(std::to_string(extra) + " bytes past the pixels");
        Bytes bytes = whole;
        bytes.resize(whole.size() + extra, 0xA5);
        const Outcome got = decode(bytes);
        const Outcome rows = one_by_one(bytes, c.rle, width, height);
        EXPECT_EQ(got.pixels, p.pixels);
        EXPECT_EQ(got.position, rows.position);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockRead, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
