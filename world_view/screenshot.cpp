/*
 * Reads the back buffer into memory, encodes it as a PNG with the rows turned over, and writes it
 * under the first unused numbered name. It needs the current GL context and must run before the
 * buffers are swapped.
 */
#include "screenshot.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "escape.h"
#include "output_file.h"
#include "png_writer.h"

namespace world_view {

std::string free_screenshot_name() {
    for (int n = 1;; ++n) {
        const std::string name = "world_view-" + std::to_string(n) + ".png";
        struct stat info;
        // lstat does not follow links, so a symbolic link whose target is gone still counts as a
        // taken name.
        if (lstat(name.c_str(), &info) != 0) return name;
    }
}

void save_screenshot(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    // The default alignment of 4 would pad rows: at width 641 a row is 1923 bytes but would take
    // 1924, overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // GL's rows run bottom to top.
    const png_writer::Bytes png = png_writer::encode_png_rows(width, height, 3, [&](int y, uint8_t *out) {
        // Output row 0, the top, is taken from GL's row height - 1.
        const uint8_t *row = rgb.data() + size_t(height - 1 - y) * size_t(width) * 3;
        std::copy(row, row + size_t(width) * 3, out);
    });
    const std::string name = free_screenshot_name();
    std::string reason = "cannot encode the PNG";
    if (!png.empty() && write_file_atomically(name, png, &reason)) {
        // realpath allocates the string, hence the free below; if it fails, the bare name is
        // printed.
        char *where = realpath(name.c_str(), nullptr);
        std::printf("world_view: saved %s\n", escaped(where ? where : name).c_str());
        std::fflush(stdout);
        std::free(where);
        return;
    }
    std::fprintf(stderr, "world_view: cannot write \"%s\": %s\n", escaped(name).c_str(),
                 reason.c_str());
}

}  // namespace world_view
