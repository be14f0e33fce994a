// A fresh page costs a fault at its first write. Asking the kernel for a
// run of pages at once costs one call instead of a trap per page, about a
// third less for a large buffer (bench/README.md), and pages readied just
// ahead of the rows are still in the cache when the rows arrive. Only a
// block that is a mapping of its own is readied: memory the allocator
// keeps for others is left as it is.
#include "pixel_buffer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tga_reader {
namespace {

const uintptr_t kPage = 4096;
// Below this the pages are too few for the check of the mapping to pay.
const size_t kReadyFrom = 4u << 20;

uintptr_t round_up(uintptr_t v) { return (v + kPage - 1) / kPage * kPage; }
uintptr_t round_down(uintptr_t v) { return v / kPage * kPage; }

// Whether [block, block + bytes) lies in a mapping of its own: one that
// holds it with less than two pages to spare, as /proc/self/maps says.
// False when that cannot be read, and for a block in a mapping merged with
// its neighbours.
bool own_mapping(const unsigned char *block, size_t bytes) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const uintptr_t at = uintptr_t(block);
    char text[4096];
    size_t held = 0;
    bool own = false, found = false;
    while (!found) {
        const ssize_t got = read(fd, text + held, sizeof text - 1 - held);
        if (got <= 0) break;
        held += size_t(got);
        text[held] = '\0';
        char *line = text;
        char *newline;
        // Each whole line: "start-end perms ...", addresses in hex.
        while ((newline = strchr(line, '\n')) != nullptr) {
            char *dash;
            const uintptr_t start = strtoull(line, &dash, 16);
            const uintptr_t end = *dash == '-' ? strtoull(dash + 1, nullptr, 16) : 0;
            if (start <= at && at < end) {
                found = true;
                own = at + bytes <= end && end - start < bytes + 2 * kPage;
                break;
            }
            line = newline + 1;
        }
        held -= size_t(line - text);
        memmove(text, line, held);
    }
    close(fd);
    return own;
}

// Readies the whole pages inside [from, to); false when the kernel cannot.
bool populate(uintptr_t from, uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t a = round_up(from), b = round_down(to);
    return a >= b || madvise((void *)a, b - a, MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

// Swaps two rows of stride bytes through a small stack block.
void swap_rows(unsigned char *a, unsigned char *b, size_t stride) {
    unsigned char hold[256];
    for (size_t at = 0; at < stride; at += sizeof hold) {
        const size_t n = stride - at < sizeof hold ? stride - at : sizeof hold;
        memcpy(hold, a + at, n);
        memcpy(a + at, b + at, n);
        memcpy(b + at, hold, n);
    }
}

}  // namespace

unsigned char *allocate_pixel_buffer(uint64_t bytes) {
    if (bytes > SIZE_MAX) return nullptr;
    return (unsigned char *)malloc((size_t)bytes);
}

PagesAhead::PagesAhead(unsigned char *buffer, size_t bytes, bool forward)
    : from_(buffer), to_(buffer + bytes), ready_(forward ? buffer : buffer + bytes),
      forward_(forward), active_(false) {
#ifdef MADV_POPULATE_WRITE
    active_ = bytes >= kReadyFrom && own_mapping(buffer, bytes);
#endif
}

// Readies up to kChunk past the rows, the edge kept on a page boundary so
// that each page is readied once.
void PagesAhead::ready_more(unsigned char *rows, size_t bytes) {
    uintptr_t from, to;
    if (forward_) {
        const size_t room = size_t(to_ - (rows + bytes));
        unsigned char *const want = rows + bytes + (room < kChunk ? room : kChunk);
        from = uintptr_t(ready_);
        to = want == to_ ? uintptr_t(to_) : round_down(uintptr_t(want));
        if (to > from) ready_ = (unsigned char *)to;
    } else {
        const size_t room = size_t(rows - from_);
        unsigned char *const want = rows - (room < kChunk ? room : kChunk);
        from = want == from_ ? uintptr_t(from_) : round_up(uintptr_t(want));
        to = uintptr_t(ready_);
        if (from < to) ready_ = (unsigned char *)from;
    }
    // Without the kernel's help the rows fault their pages in as usual.
    if (from < to && !populate(from, to)) active_ = false;
}

size_t read_plain_rows(FILE *file, unsigned char *first, size_t stride, size_t count,
                       bool forward) {
    if (stride == 0 || count == 0) return 0;
    const size_t rows = fread(first, 1, stride * count, file) / stride;
    if (!forward && rows == count)
        for (size_t i = 0; i < count / 2; ++i)
            swap_rows(first + i * stride, first + (count - 1 - i) * stride, stride);
    return rows;
}

}  // namespace tga_reader
