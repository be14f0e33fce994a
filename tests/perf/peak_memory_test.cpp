// Decoding a 4096 x 4096 x 32-bit picture may raise the peak resident size
// by no more than its decoded bytes plus 1 MiB, and a short file that claims
// a huge picture by no more than 1 MiB. ru_maxrss is a high-water mark of
// the whole process, so each decode runs in a child forked for it from a
// parent that stays small (it writes the files a row at a time); the child
// reports its own rise through a pipe. A forked child faults the code it
// runs in afresh (several hundred KiB of the reader, stdio and the C++
// library), so before it measures it decodes small pictures of every kind:
// the rise is then the decode's own memory.
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_ptr.h"
#include "tga.h"
#include "tga_writer.h"

namespace {

using tga_writer::Bytes;

const int kSide = 4096;
const long kSlackKb = 1024;

// A picture with runs of several lengths and noisy stretches, so that
// run-length rows hold both kinds of packet.
void picture_row(int y, unsigned char *row) {
    for (int x = 0; x < kSide; ++x) {
        unsigned char *p = row + 4 * x;
        const bool noisy = (x / 64 + y / 64) % 3 == 0;
        p[0] = (unsigned char)(noisy ? (x * 131 + y * 71) >> 2 : x / 5);
        p[1] = (unsigned char)(y / 3);
        p[2] = (unsigned char)(noisy ? x * y : y / 7);
        p[3] = 255;
    }
}

struct Case {
    const char *name;
    bool rle;
    uint8_t descriptor;  // storage order of the rows
};

// Writes the header, then each row in storage order, plain or run-length.
bool write_picture(const std::string &path, const Case &c) {
    tga_writer::TgaFile header;
    header.imageType = c.rle ? 10 : 2;
    header.width = kSide;
    header.height = kSide;
    header.bpp = 32;
    header.descriptor = c.descriptor;
    const Bytes head = tga_writer::serialize(header);
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    Bytes row(size_t(kSide) * 4);
    for (int i = 0; i < kSide && ok; ++i) {
        const int y = (c.descriptor & tga_writer::kTopFirst) ? i : kSide - 1 - i;
        picture_row(y, row.data());
        const Bytes stored = c.rle ? tga_writer::rle_encode(row.data(), kSide, 4, kSide) : row;
        ok = std::fwrite(stored.data(), 1, stored.size(), file) == stored.size();
    }
    return std::fclose(file) == 0 && ok;
}

long max_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Report {
    long riseKb = -1;
    int decoded = 0;  // 1 when the decode went as expected
};

// Small pictures of every kind the tests decode, written once and removed
// when the tests end.
struct WarmUpFiles {
    WarmUpFiles() {
        for (const bool rle : {false, true})
            for (const uint8_t descriptor : {uint8_t(0), tga_writer::kTopFirst}) {
                tga_writer::Picture picture;
                picture.width = picture.height = 4;
                picture.bpp = 32;
                picture.pixels = Bytes(4 * 4 * 4, 7);
                picture.descriptor = descriptor;
                picture.rle = rle;
                char pattern[] = "/tmp/tga_warm_XXXXXX";
                const int fd = mkstemp(pattern);
                if (fd < 0) continue;
                close(fd);
                paths.push_back(pattern);
                tga_writer::write_file(pattern, tga_writer::encode(picture));
            }
    }
    ~WarmUpFiles() {
        for (const std::string &path : paths) std::remove(path.c_str());
    }
    std::vector<std::string> paths;
};

const WarmUpFiles &warm_up_files() {
    static const WarmUpFiles files;
    return files;
}

// Faults in every page of the program's and its libraries' code, so that
// the code a decode runs for the first time (in a shared library, pages
// mapped in around each fault, as the addresses happen to fall) does not
// count as memory the decode took.
void fault_in_code() {
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0;
        char perms[5] = "";
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) != 3 || std::strcmp(perms, "r-xp") != 0 ||
            std::strchr(line, '/') == nullptr)
            continue;
        for (unsigned long page = start; page < end; page += 4096) (void)*(const volatile char *)page;
    }
    std::fclose(maps);
}

void warm_up() {
    for (const std::string &path : warm_up_files().paths)
        ImagePtr image(load_image_file(path.c_str()));
    fault_in_code();
}

// Whether read_tga, through a plain fopen, refuses the file at path.
bool refused_through_fopen(const std::string &path) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    Image *image = read_tga(in, path.c_str(), 1);
    std::fclose(in);
    tga_free(image);
    return image == nullptr;
}

// Runs decode in a fresh child and returns what it measured.
template <typename Decode>
Report in_child(Decode decode) {
    warm_up_files();
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Report report;
        warm_up();
        const long before = max_rss_kb();
        report.decoded = decode() ? 1 : 0;
        report.riseKb = max_rss_kb() - before;
        const bool written = write(fds[1], &report, sizeof report) == (ssize_t)sizeof report;
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    Report report;
    if (pid < 0 || read(fds[0], &report, sizeof report) != (ssize_t)sizeof report) report = {};
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return report;
}

class TempFile {
public:
    TempFile() {
        const char *dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr && *dir ? dir : "/tmp") + "/tga_peak_XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class PeakMemory : public testing::TestWithParam<Case> {};

TEST_P(PeakMemory, StaysWithinTheDecodedBytesPlusOneMiB) {
    const Case c = GetParam();
    TempFile file;
    ASSERT_FALSE(file.path().empty());
    ASSERT_TRUE(write_picture(file.path(), c));

    const long decodedKb = long(kSide) * kSide * 4 / 1024;
    const Report report = in_child([&] {
        ImagePtr image(load_image_file(file.path().c_str()));
        // The buffer starts with the top row whatever the storage order.
        Bytes expected(size_t(kSide) * 4);
        bool same = image->width == kSide && image->height == kSide && image->components == 4;
        for (int y = 0; y < kSide && same; ++y) {
            picture_row(y, expected.data());
            same = std::memcmp(image->pixels + size_t(y) * expected.size(), expected.data(),
                               expected.size()) == 0;
        }
        return same;
    });
    ASSERT_GE(report.riseKb, 0) << "the child did not report";
    EXPECT_EQ(report.decoded, 1) << "decoded pixels differ from the picture";
    EXPECT_LE(report.riseKb, decodedKb + kSlackKb);
    // Every decoded byte is resident once written, so a rise well below the
    // decoded bytes means the measurement missed the buffer.
    EXPECT_GE(report.riseKb, decodedKb - kSlackKb);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PeakMemory,
    testing::Values(Case{"PlainTopFirst", false, tga_writer::kTopFirst},
                    Case{"PlainBottomFirst", false, 0},
                    Case{"RunLengthTopFirst", true, tga_writer::kTopFirst},
                    Case{"RunLengthBottomFirst", true, 0}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// 40 bytes that claim 65535 x 65535 pixels of 32 bits, nearly 16 GiB: the
// buffer may be asked for, but none of it may be made resident.
TEST(PeakMemoryOfAHugeClaim, StaysWithinOneMiB) {
    for (const bool rle : {false, true}) {
        tga_writer::TgaFile f;
        f.imageType = rle ? 10 : 2;
        f.width = 65535;
        f.height = 65535;
        f.bpp = 32;
        f.pixelData = Bytes(22, 0x81);
        const Bytes bytes = tga_writer::serialize(f);
        ASSERT_EQ(bytes.size(), 40u);
        TempFile file;
        ASSERT_TRUE(tga_writer::write_file(file.path(), bytes));

        const Report report = in_child([&] {
            return refused_through_fopen(file.path());
        });
        ASSERT_GE(report.riseKb, 0) << "the child did not report";
        EXPECT_EQ(report.decoded, 1) << (rle ? "run-length" : "plain") << " claim not refused";
        EXPECT_LE(report.riseKb, kSlackKb) << (rle ? "run-length" : "plain");
    }
}

// Pages are readied ahead of the rows only in a buffer that is a mapping
// of its own. With the allocator told to serve every block from its heap,
// a file that claims 16 MiB of pixels but holds one row of them makes no
// more resident than that row: nothing is readied ahead in the heap.
TEST(PeakMemoryOfAShortFileInTheHeap, StaysWithinTheRowsRead) {
    for (const bool rle : {false, true}) {
        tga_writer::TgaFile f;
        f.imageType = rle ? 10 : 2;
        f.width = 2048;
        f.height = 2048;
        f.bpp = 32;
        f.descriptor = tga_writer::kTopFirst;
        Bytes row(2048 * 4);
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7);
        f.pixelData = rle ? tga_writer::rle_encode(row.data(), 2048, 4, 2048) : row;
        TempFile file;
        ASSERT_TRUE(tga_writer::write_file(file.path(), tga_writer::serialize(f)));

        const Report report = in_child([&] {
            mallopt(M_MMAP_MAX, 0);
            return refused_through_fopen(file.path());
        });
        ASSERT_GE(report.riseKb, 0) << "the child did not report";
        EXPECT_EQ(report.decoded, 1) << (rle ? "run-length" : "plain") << " short file read";
        // The row, stdio's and the read-ahead's buffers and the heap's own
        // growth come to about 170 KiB; pages readied ahead would add 256.
        EXPECT_LE(report.riseKb, 300) << (rle ? "run-length" : "plain");
    }
}

}  // namespace
