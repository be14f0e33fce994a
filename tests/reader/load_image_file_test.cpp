// load_image_file: its two messages and exit status 1, and on success a
// record with the top row first and the file closed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include "reader_support.h"

namespace reader_test {
namespace {

// The process id in the name keeps test processes running at the same time from sharing a file.
std::string temp_path(const std::string &name) {
    return testing::TempDir() + "reader_load_" + std::to_string(getpid()) + "_" + name;
}

// The count includes ".", ".." and the descriptor opendir itself holds, so only the difference
// between two calls means anything. It is -1 when the directory cannot be opened.
int open_descriptors() {
    int n = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;
}

// The messages go to standard output: the child points it at standard error,
// which the death test matches.
void load_with_stdout_on_stderr(const std::string &path, unsigned verbose) {
    // Text still buffered for the old standard output must leave before dup2, or it would land on
    // standard error and break the patterns anchored with ^.
    std::fflush(stdout);
    dup2(2, 1);
    tgaVerbose = verbose;
    load_image_file(path.c_str());
    // Reached only if load_image_file returns; this line and exit status 0 then both fail the
    // expectations of the callers.
    std::printf("returned\n");
    std::exit(0);
}

TEST(LoadImageFileDeathTest, MissingFile) {
    const std::string path = temp_path("missing.tga");
    EXPECT_EXIT(load_with_stdout_on_stderr(path, 0), testing::ExitedWithCode(1),
                "^could not open \"" + path + "\"\n$");
}

TEST(LoadImageFileDeathTest, MissingFileAtVerbosityOne) {
    const std::string path = temp_path("missing.tga");
    EXPECT_EXIT(load_with_stdout_on_stderr(path, 1), testing::ExitedWithCode(1),
                "^could not open \"" + path + "\"\n$");
}

struct BadFile {
    const char *name;
    Bytes bytes;
    // A regular expression, so literal parentheses in it are escaped.
    const char *verboseLines;  // before the final message at verbosity 1
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const BadFile &c, std::ostream *os) { *os << c.name; }

std::vector<BadFile> bad_files() {
    tga_writer::TgaFile type7 = plain_true_colour(2, 2);
    type7.imageType = 7;
    Bytes shortRows = tga_writer::serialize(plain_true_colour(2, 2));
    // An 18-byte header and 2 x 2 pixels of 3 bytes make 30 bytes; dropping one leaves the second
    // row short, with the end at offset 29.
    shortRows.pop_back();
    return {
        {"Empty", {}, "TGA: Cannot read footer from \"[^\"]*\"\n"},
        {"UnknownType", tga_writer::serialize(type7), "TGA: unrecognized image type 7\n\n"},
        {"ShortRows", shortRows, "TGA: error reading \\(ftell == 29, width=2\\)\n"},
    };
}

class LoadBadFileDeathTest : public testing::TestWithParam<BadFile> {
protected:
    // Runs in the parent, so the file exists before the child starts; the child leaves through
    // exit, and the parent's TearDown removes the file.
    void SetUp() override {
        path_ = temp_path(std::string(GetParam().name) + ".tga");
        ASSERT_TRUE(tga_writer::write_file(path_, GetParam().bytes));
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_P(LoadBadFileDeathTest, SaysNotTgaAndExitsWithOne) {
    EXPECT_EXIT(load_with_stdout_on_stderr(path_, 0), testing::ExitedWithCode(1),
                "^not TGA or PCX image\n$");
}

// The pattern has no ^, because other diagnostics may come before the reason.
TEST_P(LoadBadFileDeathTest, ShowsTheReasonFirstWhenVerbose) {
    EXPECT_EXIT(load_with_stdout_on_stderr(path_, 1), testing::ExitedWithCode(1),
                std::string(GetParam().verboseLines) + "not TGA or PCX image\n$");
}

INSTANTIATE_TEST_SUITE_P(Files, LoadBadFileDeathTest, testing::ValuesIn(bad_files()),
                         [](const testing::TestParamInfo<BadFile> &info) { return info.param.name; });

TEST(LoadImageFile, ReturnsTopRowFirstAndClosesTheFile) {
    tga_writer::Picture p;
    p.width = 2;
    p.height = 3;
    p.bpp = 24;
    p.pixels = counting(18);
    // p.pixels is top row first, so the equality below holds only if loading turns the rows over.
    p.descriptor = 0;  // bottom row first in the file
    const std::string path = temp_path("good.tga");
    ASSERT_TRUE(tga_writer::write_file(path, tga_writer::encode(p)));

    const int before = open_descriptors();
    const std::string out = printed_by([&] {
        // A failed ASSERT leaves only the lambda; the checks and the removal after it still run.
        ImagePtr image(load_image_file(path.c_str()));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->format, GLenum(GL_BGR_EXT));
        EXPECT_EQ(pixel_bytes(*image), p.pixels);
    });
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(out, "");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace reader_test
