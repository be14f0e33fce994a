// The reader asks the kernel for no huge pages. Decoding the same 16 MiB
// picture three times in one process, freeing each, leaves no mapping with
// the huge-page flag (hg in /proc/self/smaps) that did not have it before:
// from the second decode on glibc serves a block that size from its heap,
// and advice given there would stay with the heap after free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "image_ptr.h"
#include "tga.h"
#include "tga_writer.h"

namespace {

using tga_writer::Bytes;

// The address ranges of the mappings whose VmFlags hold hg.
std::set<std::string> advised_mappings() {
    std::set<std::string> advised;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, range;
    while (std::getline(smaps, line)) {
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                if (flag == "hg") advised.insert(range);
        } else {
            // A mapping's own line starts "start-end perms ...", its
            // fields "Name: value".
            const std::string first = line.substr(0, line.find(' '));
            if (first.find('-') != std::string::npos && first.find(':') == std::string::npos)
                range = first;
        }
    }
    return advised;
}

bool readable_smaps() { return std::ifstream("/proc/self/smaps").good(); }

std::string temp_path() {
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/tga_hg_XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

TEST(HugePageAdvice, NoMappingGainsItOverThreeDecodes) {
    if (!readable_smaps()) GTEST_SKIP() << "no /proc/self/smaps";
    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length" : "plain");
        // 2048 x 2048 x 4 bytes: 16 MiB of pixels, runs and noise mixed.
        tga_writer::Picture picture;
        picture.width = picture.height = 2048;
        picture.bpp = 32;
        picture.rle = rle;
        picture.pixels.resize(size_t(2048) * 2048 * 4);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = uint8_t((i / 4096) % 3 == 0 ? i * 7 / 5 : i / 64);
        const std::string path = temp_path();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(tga_writer::write_file(path, tga_writer::encode(picture)));
        picture.pixels = Bytes();

        const std::set<std::string> before = advised_mappings();
        for (int decode = 1; decode <= 3; ++decode) {
            FILE *file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            Image *image = read_tga(file, path.c_str(), 1);
            std::fclose(file);
            ASSERT_NE(image, nullptr) << tgaErrorText;
            tga_free(image);
            for (const std::string &range : advised_mappings())
                EXPECT_EQ(before.count(range), 1u)
                    << "decode " << decode << ": mapping " << range << " gained hg";
        }
        std::remove(path.c_str());
    }
}

}  // namespace
