// Feeds arbitrary bytes to read_tga through an in-memory FILE. The first byte
// picks the verbosity and flip; any image returned must agree with its file
// and have every byte its record claims.
#include <cstdio>
#include <cstdlib>

#include "reader_harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reader's diagnostics go to stdout; libFuzzer reports on stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string problem = hardening::exercise_reader(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "read_tga_fuzzer: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
