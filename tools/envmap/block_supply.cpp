/*
 * Makes blocks of one size ahead of need on a separate thread, which take() then hands out. lock_
 * guards ready_, left_ and stopped_, and changed_ wakes both sides. left_ counts the blocks still
 * to be made; at 0, also set by a failed allocation, take() stops waiting and returns an empty
 * block once the queue is used up.
 */
#include "block_supply.h"

#include <new>
#include <utility>

namespace envmap {

BlockSupply::BlockSupply(size_t bytes, int ahead, int total) : bytes_(bytes), ahead_(ahead), left_(total) {
    maker_ = std::thread([this] { make(); });
}

BlockSupply::~BlockSupply() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
    }
    changed_.notify_all();
    // The thread uses the members, so it must end before they are destroyed.
    maker_.join();
}

ZeroedBlock BlockSupply::take() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return !ready_.empty() || left_ == 0; });
    if (ready_.empty()) return ZeroedBlock();
    ZeroedBlock block = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return block;
}

void BlockSupply::make() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopped_ || (left_ > 0 && int(ready_.size()) < ahead_); });
        if (stopped_) return;
        // Allocating without the lock lets take() go on meanwhile.
        hold.unlock();
        ZeroedBlock block;
        try {
            block = ZeroedBlock(bytes_);
        } catch (const std::bad_alloc &) {
            // The filling thread makes its own, or finds out why not.
        }
        hold.lock();
        if (block.data()) ready_.push_back(std::move(block)), --left_;
        else left_ = 0;
        changed_.notify_all();
    }
}

}  // namespace envmap
