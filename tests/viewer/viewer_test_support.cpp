/*
 * Gives a test a new directory to work in and puts the old one back afterwards, before the new one
 * is deleted with its content.
 */
#include "viewer_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

TempWorkingDirectory::TempWorkingDirectory() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer_test_XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so pattern is the real path only after
    // this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

TempWorkingDirectory::~TempWorkingDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
