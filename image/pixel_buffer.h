// The pixel buffer's pages (one malloc block) made ready just ahead of the
// rows that fill it.
#ifndef IMAGE_PIXEL_BUFFER_H
#define IMAGE_PIXEL_BUFFER_H

#include <stddef.h>
#include <stdint.h>

namespace tga_reader {

// Readies the pages of [from, to) of a pixel buffer, the part the file can
// fill, ahead of rows written in order: forward from from, or backward from
// to. Never readies a page outside [from, to) nor more than a huge page
// beyond the rows asked for, so the resident size grows with the rows the
// file really fills.
class RowPages {
public:
    RowPages(unsigned char *from, unsigned char *to, bool forward);
    // Call before writing [row, row + bytes).
    void before_row(unsigned char *row, size_t bytes) {
        if (forward_ ? row + bytes > ready_ : row < ready_) ready_more(row, bytes);
    }

private:
    void ready_more(unsigned char *row, size_t bytes);
    bool ready_huge_page(uintptr_t at);
    unsigned char *from_, *to_;
    unsigned char *ready_;  // the edge of the part readied so far
    uintptr_t hugeFrom_, hugeTo_;  // the whole huge pages in the part
    bool forward_;
    bool huge_;
    int64_t savedNs_, lostNs_;  // what the cheap and the dear huge pages saved and lost
    bool inARow_;  // readied soon after the process's last huge page
};

}  // namespace tga_reader

#endif
