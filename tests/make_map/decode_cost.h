// What decoding a picture costs, measured in a child process of its own,
// whose peak resident size getrusage reports.
#ifndef TESTS_MAKE_MAP_DECODE_COST_H
#define TESTS_MAKE_MAP_DECODE_COST_H

#include <string>

#include "picture_writers.h"

namespace make_map_test {

struct Cost {
    std::string error;       // what the decoder returned
    long peakGrowthKb = -1;  // -1 when the child failed
    double cpuMs = -1;
};

// How the decoder gets the bytes.
enum class Feed {
    Memory,  // decode_picture_bytes
    Pipe,    // decode_picture_stream over a pipe that a thread of the child fills
};

// Decodes bytes, named name, into a sink that keeps nothing.
Cost decode_in_child(const envmap::Bytes &bytes, const std::string &name, Feed feed = Feed::Memory);

}  // namespace make_map_test

#endif
