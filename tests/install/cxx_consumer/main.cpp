// Decodes the picture it is given with the installed reader and prints the
// same line as the C consumer.
#include <tga.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    struct Free {
        void operator()(Image *image) const {
            std::free(image->pixels);
            std::free(image->cmap);
            std::free(image);
        }
    };
    std::unique_ptr<Image, Free> image(load_image_file(argv[1]));
    std::printf("%d x %d, %d components, first pixel %u %u %u, total %d\n", int(image->width),
                int(image->height), int(image->components), image->pixels[0], image->pixels[1],
                image->pixels[2], tgaTotal);
    return 0;
}
