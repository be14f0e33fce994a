// A fresh page costs a fault at its first write: a trap, a page allocated,
// charged and zeroed; for a large picture more than reading its rows.
// Asking the kernel for a run of pages at once (MADV_POPULATE_WRITE) costs
// one call instead of a trap per page, and pages readied just ahead of the
// rows are still in the cache when the rows arrive, which populating the
// whole buffer up front is not.
//
// Huge pages cut the cost of a large buffer about fivefold when the kernel
// has them at hand, as in a program that decodes one picture after another,
// but make it two or three times higher when it has to find them first, as
// on a program's first decode after the machine sat idle, and that can
// change from one huge page to the next. So the huge pages are timed as
// they are readied, and once their recent cost exceeds what the ordinary
// pages they replace cost, the rest of the buffer gets ordinary pages.
#include "pixel_buffer.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>

namespace {

const uintptr_t kPage = 4096;
const uintptr_t kHugePage = uintptr_t(2) << 20;
// How far ordinary pages are readied ahead of the rows: measured fastest on
// a first decode; about what one core's cache holds.
const size_t kChunk = 256 * 1024;
// Below this a part gets ordinary pages only.
const size_t kHugeFrom = 4 * kHugePage;
// What the 512 ordinary pages of a huge page cost, as measured on the
// machine this was tuned on (a huge page at hand took 0.25 ms there, one the
// kernel had to find 2 to 3 ms).
const double kOrdinaryPagesSeconds = 1.2e-3;

uintptr_t round_up(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }
uintptr_t round_down(uintptr_t v, uintptr_t to) { return v / to * to; }

// Readies the whole pages inside [from, to); false when the kernel cannot.
bool populate(uintptr_t from, uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t a = round_up(from, kPage), b = round_down(to, kPage);
    return a >= b || madvise((void *)a, b - a, MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

unsigned char *allocate_pixel_buffer(size_t size) { return (unsigned char *)malloc(size); }

RowPages::RowPages(unsigned char *from, unsigned char *to, bool forward)
    : from_(from), to_(to), ready_(forward ? from : to),
      hugeFrom_(round_up(uintptr_t(from), kHugePage)),
      hugeTo_(round_down(uintptr_t(to), kHugePage)), forward_(forward), huge_(false),
      recentSeconds_(-1) {
#ifdef MADV_HUGEPAGE
    huge_ = hugeFrom_ < hugeTo_ && hugeTo_ - hugeFrom_ >= kHugeFrom;
#endif
}

// Readies the huge page at at; false once huge pages do not pay, or when
// they are not to be had.
bool RowPages::ready_huge_page(uintptr_t at) {
#ifdef MADV_HUGEPAGE
    const double start = seconds_now();
    if (madvise((void *)at, kHugePage, MADV_HUGEPAGE) != 0) return false;
    if (!populate(at, at + kHugePage)) return false;
    // The recent cost: each huge page weighs as much as all before it.
    const double took = seconds_now() - start;
    recentSeconds_ = recentSeconds_ < 0 ? took : (recentSeconds_ + took) / 2;
    return recentSeconds_ <= kOrdinaryPagesSeconds;
#else
    (void)at;
    return false;
#endif
}

void RowPages::ready_more(unsigned char *row, size_t bytes) {
    bool ok = true;
    if (forward_) {
        const uintptr_t want = uintptr_t(row + bytes < to_ ? row + bytes : to_);
        uintptr_t ready = uintptr_t(ready_);
        while (ok && ready < want) {
            if (huge_ && ready >= hugeFrom_ && ready < hugeTo_) {
                huge_ = ready_huge_page(ready);
                ready += kHugePage;
                continue;
            }
            const uintptr_t end = huge_ && ready < hugeFrom_ ? hugeFrom_ : uintptr_t(to_);
            const uintptr_t next = want + kChunk < end ? round_down(want + kChunk, kPage) : end;
            ok = populate(ready, next);
            ready = next;
        }
        ready_ = ok ? (unsigned char *)ready : to_;
    } else {
        const uintptr_t want = uintptr_t(row > from_ ? row : from_);
        uintptr_t ready = uintptr_t(ready_);
        while (ok && ready > want) {
            if (huge_ && ready > hugeFrom_ && ready <= hugeTo_) {
                huge_ = ready_huge_page(ready - kHugePage);
                ready -= kHugePage;
                continue;
            }
            const uintptr_t end = huge_ && ready > hugeTo_ ? hugeTo_ : uintptr_t(from_);
            const uintptr_t next = want > end + kChunk ? round_up(want - kChunk, kPage) : end;
            ok = populate(next, ready);
            ready = next;
        }
        // Without the kernel's help the rows fault their pages in as usual.
        ready_ = ok ? (unsigned char *)ready : from_;
    }
}
