/*
 * Takes zeroed memory from mmap with MAP_POPULATE where the platform has it and from calloc
 * elsewhere. release() has to test the same condition as the constructor, since each kind of
 * memory has its own way back.
 */
#include "zeroed_block.h"

#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace envmap {

ZeroedBlock::ZeroedBlock(size_t bytes) : bytes_(bytes) {
#if defined(__linux__) && defined(MAP_POPULATE)
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    data_ = data == MAP_FAILED ? nullptr : data;
#else
    data_ = std::calloc(1, bytes);
#endif
    // mmap refuses a length of zero, so there a block of zero bytes throws too.
    if (!data_) throw std::bad_alloc();
}

ZeroedBlock &ZeroedBlock::operator=(ZeroedBlock &&other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void ZeroedBlock::release() {
    if (!data_) return;
#if defined(__linux__) && defined(MAP_POPULATE)
    munmap(data_, bytes_);
#else
    std::free(data_);
#endif
    data_ = nullptr;
}

}  // namespace envmap
