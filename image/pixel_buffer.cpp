// A fresh page costs a fault at its first write: a trap, a page allocated,
// charged and zeroed. For a large picture that is more than reading its
// rows. Asking the kernel for a chunk of pages at once (MADV_POPULATE_WRITE)
// costs one call per chunk instead of a trap per page, and a chunk just
// ahead of the rows is still in the cache when the rows arrive, which
// populating the whole buffer up front is not. Huge pages cut the faults
// further but measured far slower on a first decode, when the kernel has to
// find and clear 2 MiB pages after the machine sat idle.
#include "pixel_buffer.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

namespace {

// Measured fastest on the first decode; about what one core's cache holds.
const size_t kChunk = 256 * 1024;
const uintptr_t kPage = 4096;

uintptr_t round_up(uintptr_t v) { return (v + kPage - 1) / kPage * kPage; }
uintptr_t round_down(uintptr_t v) { return v / kPage * kPage; }

// Readies the whole pages inside [from, to); false when the kernel cannot.
bool populate(unsigned char *from, unsigned char *to) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t a = round_up(uintptr_t(from));
    const uintptr_t b = round_down(uintptr_t(to));
    return a >= b || madvise((void *)a, b - a, MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

}  // namespace

unsigned char *allocate_pixel_buffer(size_t size) { return (unsigned char *)malloc(size); }

RowPages::RowPages(unsigned char *from, unsigned char *to, bool forward)
    : from_(from), to_(to), ready_(forward ? from : to), forward_(forward) {}

void RowPages::ready_more(unsigned char *row, size_t bytes) {
    // The edge moves to a page boundary (or the part's end), so that the
    // page across it is readied by the next call rather than by none.
    bool ok;
    if (forward_) {
        if (ready_ == to_) return;  // rows past the part the file can fill
        unsigned char *want = row + bytes;
        want = want < to_ && (size_t)(to_ - want) > kChunk
                   ? (unsigned char *)round_down(uintptr_t(want + kChunk))
                   : to_;
        if (want <= ready_) return;
        ok = populate(ready_, want);
        ready_ = want;
    } else {
        if (ready_ == from_) return;
        unsigned char *want = row > from_ && (size_t)(row - from_) > kChunk
                                  ? (unsigned char *)round_up(uintptr_t(row - kChunk))
                                  : from_;
        if (want >= ready_) return;
        ok = populate(want, ready_);
        ready_ = want;
    }
    // Without the kernel's help the rows fault their pages in as usual.
    if (!ok) ready_ = forward_ ? to_ : from_;
}
