// Zeroed blocks of one size made ahead on a thread of its own, so that the
// thread filling a large level does not wait while the kernel maps each
// block's pages: that was most of its time for the largest maps, and the
// kernel does it no faster on several threads than on one.
#ifndef TOOLS_ENVMAP_BLOCK_SUPPLY_H
#define TOOLS_ENVMAP_BLOCK_SUPPLY_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "zeroed_block.h"

namespace envmap {

class BlockSupply {
public:
    // Keeps up to `ahead` blocks of `bytes` ready, `total` at most in all.
    // Throws std::system_error when the thread cannot start.
    BlockSupply(size_t bytes, int ahead, int total);
    // Stops making blocks; those not taken are freed.
    ~BlockSupply();
    BlockSupply(const BlockSupply &) = delete;
    BlockSupply &operator=(const BlockSupply &) = delete;

    // The next block, waited for when it is still being made; an empty one
    // once all are taken or the memory ran out.
    ZeroedBlock take();

private:
    void make();

    const size_t bytes_;
    const int ahead_;
    int left_;  // blocks not yet ready
    bool stopped_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<ZeroedBlock> ready_;
    std::thread maker_;
};

}  // namespace envmap

#endif
