// Zeroed memory in one piece, its pages mapped when it is taken rather
// than by a fault at each page's first write: a level's rows are taken a
// block at a time, and page faults were a fifth of a large conversion's
// time.
#ifndef TOOLS_ENVMAP_ZEROED_BLOCK_H
#define TOOLS_ENVMAP_ZEROED_BLOCK_H

#include <cstddef>

namespace envmap {

class ZeroedBlock {
public:
    ZeroedBlock() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedBlock(size_t bytes);
    ZeroedBlock(ZeroedBlock &&other) noexcept : data_(other.data_), bytes_(other.bytes_) {
        other.data_ = nullptr, other.bytes_ = 0;
    }
    ZeroedBlock &operator=(ZeroedBlock &&other) noexcept;
    ZeroedBlock(const ZeroedBlock &) = delete;
    ZeroedBlock &operator=(const ZeroedBlock &) = delete;
    ~ZeroedBlock() { release(); }

    void *data() const { return data_; }
    size_t bytes() const { return bytes_; }

private:
    void release();

    void *data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace envmap

#endif
