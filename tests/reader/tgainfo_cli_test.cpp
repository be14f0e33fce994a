// The inspector's report: exit status 0 or 1, the reader's lines at the
// chosen verbosity, the record, and the PNG it writes on request. The
// command-line conventions are tested in tests/cli.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "reader_support.h"

namespace reader_test {
namespace {

// Each test runs the real tgainfo binary through the shell on tiny pictures in the test temporary
// directory, then compares exit status and captured text with expected strings. The fixture writes
// one loadable and one rejected file before each test and removes both afterwards. Captured output
// passes through files whose names carry the process id, so test processes running side by side do
// not overwrite each other; within one process the runs must follow one another.
std::string work_path(const std::string &name) {
    return testing::TempDir() + "reader_cli_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened yields an empty string, so its absence shows up in the caller's
// comparison.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The arguments are pasted in unquoted so the shell splits options and paths; a path among them
// must hold no blanks or shell characters.
CliRun run_tgainfo(const std::string &arguments) {
    const std::string out = work_path("stdout"), err = work_path("stderr");
    const std::string command =
        std::string("'") + TGAINFO_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
    CliRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. Abnormal termination becomes -1, which
    // matches neither 0 nor 1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

class TgainfoTest : public testing::Test {
protected:
    void SetUp() override {
        good_ = work_path("good.tga");
        bad_ = work_path("bad.tga");
        tga_writer::TgaFile f = plain_true_colour(2, 2);
        ASSERT_TRUE(tga_writer::write_file(good_, tga_writer::serialize(f)));
        // Only the type changes, so both files share their dimensions and depth.
        f.imageType = 7;
        ASSERT_TRUE(tga_writer::write_file(bad_, tga_writer::serialize(f)));
    }
    void TearDown() override {
        std::remove(good_.c_str());
        std::remove(bad_.c_str());
    }
    std::string good_, bad_;
};

TEST_F(TgainfoTest, MissingFileExitsWithOne) {
    const std::string missing = work_path("missing.tga");
    const CliRun r = run_tgainfo(missing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "tgainfo: cannot open \"" + missing +
                         "\"\ntgainfo: reason: No such file or directory\n");
}

TEST_F(TgainfoTest, BadFileGivesTheReason) {
    // Verbosity 0 silences the reader's own lines; the default run below shows them before the
    // same reason.
    const CliRun quiet = run_tgainfo(bad_ + " -v 0");
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "tgainfo: not loaded: TGA: unrecognized image type 7\n");

    const CliRun loud = run_tgainfo(bad_);
    EXPECT_EQ(loud.status, 1);
    EXPECT_EQ(loud.out,
              "TGA: found Original TGA\n"
              "TGA: idLength=0, colorMapType=0\n"
              "TGA: width=2, height=2, bpp=24\n"
              "TGA: vertical reversed\n"
              "TGA: vertical flip requested\n"
              "TGA: unrecognized image type 7\n\n"
              "tgainfo: not loaded: TGA: unrecognized image type 7\n");
}

TEST_F(TgainfoTest, GoodFilePrintsTheRecord) {
    const char *record =
        "size: 2 x 2\n"
        "components: 3\n"
        "format: true-colour B, G, R (GL_BGR_EXT)\n"
        "colour-map entries: 0\n";
    const CliRun quiet = run_tgainfo(good_ + " -v 0");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, std::string(record) + "first row: top of the picture\n");

    const CliRun counted = run_tgainfo("-v 2 --no-flip " + good_);
    EXPECT_EQ(counted.status, 0);
    // Each row is 2 pixels of 3 bytes, hence two reads of 6 and a total of 12. With --no-flip the
    // flip line disappears and the first row is the bottom one.
    EXPECT_EQ(counted.out, std::string("TGA: found Original TGA\n"
                                       "TGA: idLength=0, colorMapType=0\n"
                                       "TGA: width=2, height=2, bpp=24\n"
                                       "TGA: vertical reversed\n"
                                       "TGA: 24 bit color image\n"
                                       "TGA: std_fread 6 (total 6)\n"
                                       "TGA: std_fread 6 (total 12)\n") +
                               record + "first row: bottom of the picture\n");
}

TEST_F(TgainfoTest, WritesPngOnRequest) {
    const std::string png = work_path("out.png");
    const CliRun r = run_tgainfo(good_ + " -v 0 -o " + png);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("written: " + png + "\n"), std::string::npos) << r.out;
    // If no PNG was written, substr on the empty string is still valid and the comparison fails
    // normally.
    EXPECT_EQ(slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::remove(png.c_str());

    const std::string nowhere = work_path("no/such/dir/out.png");
    const CliRun failed = run_tgainfo(good_ + " -v 0 -o " + nowhere);
    EXPECT_EQ(failed.status, 1);
    // Unlike the load failures above, this message is expected on stderr.
    EXPECT_EQ(failed.err, "tgainfo: cannot write \"" + nowhere + "\": No such file or directory\n");
}

}  // namespace
}  // namespace reader_test
