// replay_inputs PATH...
// Runs fuzz inputs (files, or every file in a directory) through the same
// checks as the fuzz targets, without libFuzzer: the reader's result must be
// sound, and any image must convert into the texture. Used for the seed
// corpus and for every input a fuzzer once found, in both builds.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "reader_harness.h"
#include "texture_pixels.h"

namespace {

std::vector<std::string> expand(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode)) return {path};
    std::vector<std::string> files;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && name != "README.md") files.push_back(path + "/" + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string replay(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the file";
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::string problem;
    {
        hardening::QuietStdout quiet;
        problem = hardening::exercise_reader(data.data(), data.size());
    }
    if (!problem.empty() || data.empty()) return problem;
    hardening::ImagePtr image;
    {
        hardening::QuietStdout quiet;
        image = hardening::read_bytes(data.data() + 1, data.size() - 1, 0, (data[0] >> 2) & 1);
    }
    if (image) {
        std::unique_ptr<unsigned char[]> rgba(new unsigned char[kTextureSize * kTextureSize * 4]);
        to_texture_pixels(*image, rgba.get());
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    int passed = 0, failed = 0;
    for (int i = 1; i < argc; ++i)
        for (const std::string &file : expand(argv[i])) {
            const std::string problem = replay(file);
            if (problem.empty()) {
                ++passed;
            } else {
                ++failed;
                std::printf("FAIL %s: %s\n", file.c_str(), problem.c_str());
            }
        }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
