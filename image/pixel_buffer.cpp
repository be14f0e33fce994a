// Fresh memory costs a page fault and a zeroed page per 4 KiB written, which
// for a large picture is more than reading its rows. Huge pages cut the
// faults 512-fold. (Faulting the whole range in up front was measured too:
// it zeroes the pages long before the rows arrive, and the rows then meet
// cold cache lines, which costs more than the faults it saves.)
#include "pixel_buffer.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

namespace {

const size_t kHugePage = size_t(2) << 20;
// Below this the madvise calls cost more than the faults they save.
const size_t kPrepareFrom = 4 * kHugePage;

uintptr_t round_up(uintptr_t v, size_t to) { return (v + to - 1) / to * to; }
uintptr_t round_down(uintptr_t v, size_t to) { return v / to * to; }

// Only whole huge pages inside the range are advised, so no page reaches
// past what the rows fill. The advice is a hint: a kernel without huge pages
// refuses it and the rows fault in 4 KiB at a time as usual.
void prepare(unsigned char *from, unsigned char *to) {
    const uintptr_t hugeFrom = round_up(uintptr_t(from), kHugePage);
    const uintptr_t hugeTo = round_down(uintptr_t(to), kHugePage);
    if (hugeFrom < hugeTo) madvise((void *)hugeFrom, hugeTo - hugeFrom, MADV_HUGEPAGE);
}

}  // namespace

unsigned char *allocate_pixel_buffer(size_t size, size_t fillFrom, size_t fillTo) {
    unsigned char *pixels = (unsigned char *)malloc(size);
    if (pixels != nullptr && fillTo > fillFrom && fillTo - fillFrom >= kPrepareFrom)
        prepare(pixels + fillFrom, pixels + fillTo);
    return pixels;
}
