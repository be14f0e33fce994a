// Decodes the picture it is given with the installed reader and prints the
// same line as the C consumer.
#include <tga.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    struct Free {
        void operator()(Image *image) const { tga_free(image); }
    };
    std::unique_ptr<Image, Free> image(load_image_file(argv[1]));
    std::vector<unsigned char> rgba(4 * size_t(image->width));
    if (!tga_row_rgba(image.get(), 0, rgba.data())) return 1;
    std::printf("%d x %d, %d components, first pixel %u %u %u %u, total %d\n", int(image->width),
                int(image->height), int(image->components), rgba[0], rgba[1], rgba[2], rgba[3],
                tgaTotal);
    return 0;
}
