/*
 * Measures decodes in fresh processes, with both sides of the exchange in one place.
 * run_first_decodes picks the order of jobs and run_child starts the program again with
 * kDecodeOnceFlag; in that child, decode_once_main does one timed piece of work and prints the
 * seconds on stdout. The parent accepts the figure when it can be parsed and the child exits with
 * 0. Argument order, decoder and mode words, and the printed format must therefore match on both
 * sides.
 */
#include "first_decode.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <stb/stb_image.h>
#include "image_ptr.h"
#include "tga.h"

const char *const kDecodeOnceFlag = "--decode-once";

namespace {

// The bytes of pixels the file's header claims, or 0.
size_t decoded_bytes(FILE *file) {
    // Width and height are little-endian in bytes 12 to 15, bits per pixel in byte 16. Reading
    // them moves the file position, which is harmless here because the pages and populate modes
    // decode nothing afterwards.
    unsigned char h[18];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return 0;
    return size_t(h[12] | h[13] << 8) * size_t(h[14] | h[15] << 8) * (h[16] / 8);
}

// The floor's first part: a fresh block the size of the file's pixels,
// each of its pages written once, or with populate all of them made ready
// in one call (MADV_POPULATE_WRITE). Returns the seconds, or -1.
double fault_pages(FILE *file, bool populate) {
    const size_t bytes = decoded_bytes(file);
    if (bytes == 0) return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    unsigned char *block = (unsigned char *)std::malloc(bytes);
    if (block == nullptr) return -1;
#ifdef MADV_POPULATE_WRITE
    if (populate) {
        // madvise needs a page-aligned start, so the range shrinks to the whole pages inside the
        // block. A block of 10,000 bytes at 0x1010 gives 0x2000 to 0x3000; the loop below touches
        // the partial pages at the ends.
        const uintptr_t from = (uintptr_t(block) + 4095) / 4096 * 4096;
        const uintptr_t to = (uintptr_t(block) + bytes) / 4096 * 4096;
        if (from < to && madvise((void *)from, to - from, MADV_POPULATE_WRITE) != 0) return -1;
    }
#else
    // Without the flag, populate reports failure rather than timing the plain loop under its name.
    if (populate) return -1;
#endif
    for (size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    // The loop steps from the block's own address, which need not be page-aligned, so it can miss
    // the last page.
    block[bytes - 1] = 1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::free(block);
    return seconds;
}

}  // namespace

int decode_once_main(int argc, char **argv) {
    if (argc != 5 || std::strcmp(argv[1], kDecodeOnceFlag) != 0) return -1;
    const bool populate = std::strcmp(argv[2], "populate") == 0;
    if (populate || std::strcmp(argv[2], "pages") == 0) {
        InputFile file(argv[4], OpenMode::kPlain);
        const double seconds = file ? fault_pages(file.get(), populate) : -1;
        if (seconds < 0) return 1;
        std::printf("%.9f\n", seconds);
        return 0;
    }
    const bool ours = std::strcmp(argv[2], "ours") == 0;
    const OpenMode mode = std::strcmp(argv[3], "fopen") == 0 ? OpenMode::kPlain : OpenMode::kLoader;
    const char *path = argv[4];
    InputFile file(path, mode);
    if (!file) return 1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Image *image = nullptr;
    unsigned char *pixels = nullptr;
    if (ours) {
        image = read_tga(file.get(), path, 1);
    } else {
        int width = 0, height = 0, components = 0;
        pixels = stbi_load_from_file(file.get(), &width, &height, &components, 0);
    }
    // Taken before either result is released, so freeing the pixels isn't counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool decoded = ours ? image != nullptr : pixels != nullptr;
    ImagePtr owned(image);
    stbi_image_free(pixels);
    if (!decoded) return 1;
    std::printf("%.9f\n", seconds);
    return 0;
}

namespace {

// The child's figure, or a negative value when it failed.
double run_child(const std::string &program, const FirstDecodeJob &job) {
    const std::string command = quoted(program) + " " + kDecodeOnceFlag + " " +
                                (job.decoder == Decoder::kOurs ? "ours" : "stb") + " " +
                                open_mode_name(job.mode) + " " + quoted(job.path);
    FILE *child = popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
    // pclose waits for the child, and a printed figure is dropped if the exit status isn't 0.
    return pclose(child) == 0 ? seconds : -1;
}

}  // namespace

void run_first_decodes(const std::string &program, std::vector<FirstDecodeJob> *jobs, int rounds,
                       double pauseSeconds) {
    for (int round = 0; round < rounds; ++round) {
        for (size_t first = 0; first < jobs->size();) {
            // Jobs of one input must be neighbours in the vector, because a group ends where the
            // input index changes.
            size_t last = first;
            while (last < jobs->size() && (*jobs)[last].input == (*jobs)[first].input) ++last;
            const size_t count = last - first;
            for (size_t k = 0; k < count; ++k) {
                // With three jobs, round 0 runs them as 0, 1, 2 and round 1 as 1, 2, 0.
                FirstDecodeJob &job = (*jobs)[first + (k + size_t(round)) % count];
                std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds));
                const double seconds = run_child(program, job);
                if (seconds >= 0) job.seconds.push_back(seconds);
                std::fputc('.', stderr);
            }
            first = last;
        }
        std::fprintf(stderr, " round %d of %d\n", round + 1, rounds);
    }
}
