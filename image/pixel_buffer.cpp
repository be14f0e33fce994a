// A fresh page costs a fault at its first write: a trap, a page allocated,
// charged and zeroed; for a large picture more than reading its rows.
// Asking the kernel for a run of pages at once (MADV_POPULATE_WRITE) costs
// one call instead of a trap per page, and pages readied just ahead of the
// rows are still in the cache when the rows arrive, which populating the
// whole buffer up front is not.
//
// Huge pages cut the cost of a large buffer about fivefold when the kernel
// has them at hand, as in a program that decodes one picture after another
// and gets back the huge pages its last picture freed. A huge page the
// kernel has to find first (memory untouched since the machine started, or
// handed back to the host while it lay free for a few seconds) costs three
// or four times what the ordinary pages it replaces would, and which kind
// comes next cannot be known beforehand; once found, a dear page is at hand
// for the next picture. So every huge page is timed against the cost of
// ordinary pages, and a buffer keeps asking for huge pages while what its
// dear ones lost is at most an eighth of what its cheap ones saved: a first
// decode stops at its first dear page unless many cheap ones came before.
// A buffer readied within a second of the process's last huge page, as in a
// program decoding picture after picture, goes on while its dear pages lost
// no more than its cheap ones saved, since the dear pages it pays for come
// back cheap for the pictures after it.
#include "pixel_buffer.h"

#include <stdint.h>
#include <sys/mman.h>
#include <time.h>

#include <atomic>

namespace tga_reader {
namespace {

const uintptr_t kPage = 4096;
const uintptr_t kHugePage = uintptr_t(2) << 20;
// How far ordinary pages are readied ahead of the rows: measured fastest on
// a first decode; about what one core's cache holds.
const size_t kChunk = 256 * 1024;
// Below this a part gets ordinary pages only.
const size_t kHugeFrom = 4 * kHugePage;
// What the 512 ordinary pages of a huge page cost, in ns, as measured on
// the machine this was tuned on (a huge page at hand took 0.1 to 0.25 ms
// there, one the kernel had to find 2 to 4 ms).
const int64_t kOrdinaryPagesNs = 1200000;

// A buffer readied this soon after the process's last huge page counts as
// one more picture in a row.
const int64_t kInARowNs = 1000000000;

// When this process last readied a huge page (ns).
std::atomic<int64_t> lastHugePageNs{INT64_MIN / 2};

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

int64_t ns_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

RowPages::RowPages(unsigned char *from, unsigned char *to, bool forward)
    : from_(from), to_(to), ready_(forward ? from : to),
      hugeFrom_(round_up(uintptr_t(from), kHugePage)),
      hugeTo_(round_down(uintptr_t(to), kHugePage)), forward_(forward), huge_(false),
      savedNs_(0), lostNs_(0), inARow_(false) {
#ifdef MADV_HUGEPAGE
    huge_ = hugeFrom_ < hugeTo_ && hugeTo_ - hugeFrom_ >= kHugeFrom;
    if (huge_) inARow_ = ns_now() - lastHugePageNs.load(std::memory_order_relaxed) < kInARowNs;
#endif
}

// Readies the huge page at at and says whether it did. Once the dear huge
// pages have lost more than their share of what the cheap ones saved, or
// when huge pages are not to be had, huge_ turns false and the rest of the
// part gets ordinary pages.
bool RowPages::ready_huge_page(uintptr_t at) {
#ifdef MADV_HUGEPAGE
    const int64_t start = ns_now();
    if (madvise((void *)at, kHugePage, MADV_HUGEPAGE) != 0 || !populate(at, at + kHugePage)) {
        huge_ = false;
        return false;
    }
    const int64_t finish = ns_now();
    lastHugePageNs.store(finish, std::memory_order_relaxed);
    const int64_t gain = kOrdinaryPagesNs - (finish - start);
    if (gain >= 0)
        savedNs_ += gain;
    else
        lostNs_ -= gain;
    huge_ = lostNs_ * (inARow_ ? 1 : 8) <= savedNs_;
    return true;
#else
    (void)at;
    huge_ = false;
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
                if (ready_huge_page(ready)) ready += kHugePage;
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
                if (ready_huge_page(ready - kHugePage)) ready -= kHugePage;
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

}  // namespace tga_reader
