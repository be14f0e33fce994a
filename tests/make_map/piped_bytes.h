// Bytes handed to a reader through a pipe, as make_map reads a FIFO.
#ifndef TESTS_MAKE_MAP_PIPED_BYTES_H
#define TESTS_MAKE_MAP_PIPED_BYTES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace make_map_test {

// Runs read on the reading end of a pipe that a thread fills with bytes
// and then closes; what read returns, or why there was no pipe.
std::string read_through_pipe(const std::vector<uint8_t> &bytes, const std::function<std::string(FILE *)> &read);

}  // namespace make_map_test

#endif
