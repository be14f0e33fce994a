// The first decode: one decode in a process that has just started, as a
// program that loads one picture meets it. Each decode runs in a fresh
// child process of this benchmark, started after a pause so that the
// machine has gone quiet, and times the decode call alone.
#ifndef BENCH_FIRST_DECODE_H
#define BENCH_FIRST_DECODE_H

#include <string>
#include <vector>

#include "bench_readers.h"

enum class Decoder { kOurs, kStb };

// The child's side: with argv = {program, kDecodeOnceFlag, decoder, open
// mode, path}, decodes once, prints the seconds the decode call took and
// returns the exit status. Returns -1 when argv asks for something else.
// The decoder "ours" or "stb"; or "pages", which times a fresh block the
// size of the file's pixels with each page written once (what faulting the
// pixel buffer in costs); or "populate", the same block made ready in one
// call first.
extern const char *const kDecodeOnceFlag;
int decode_once_main(int argc, char **argv);

struct FirstDecodeJob {
    size_t input;  // the caller's index of the input
    std::string path;
    Decoder decoder;
    OpenMode mode;
    std::vector<double> seconds;  // one per round
};

// Runs every job once per round, each in a fresh process of program
// pauseSeconds after the one before. The jobs of one input run together,
// their order turned by one place each round, so that no decoder always
// follows the previous input's jobs (the machine may still be handing back
// their memory). Jobs whose child fails get no figure for that round. Prints
// a dot per decode on stderr.
void run_first_decodes(const std::string &program, std::vector<FirstDecodeJob> *jobs, int rounds,
                       double pauseSeconds);

#endif
