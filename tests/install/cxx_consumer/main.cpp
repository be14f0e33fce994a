// Decodes the picture it is given with the installed reader and prints the
// same line as the C consumer.
//
// It also defines functions of its own with the names and types the
// reader's internal helpers have. With the helpers in their namespace these
// are other functions: the program links (static, shared, LTO), it calls
// its own, and the reader calls its own, which a failing read and the
// loader's file set-up show.
#include <tga.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

int consumerCalls = 0;
bool tga_fail(const char *, ...) { return ++consumerCalls != 0; }
bool tga_fail_with_path(const char *, const char *) { return ++consumerCalls != 0; }
void print_escaped(const unsigned char *, size_t) { ++consumerCalls; }
void setup_input_file(FILE *, char *) { ++consumerCalls; }

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    tga_fail("%d", 1);
    tga_fail_with_path("", "");
    print_escaped(nullptr, 0);
    setup_input_file(nullptr, nullptr);
    if (consumerCalls != 4) return 1;

    struct Free {
        void operator()(Image *image) const { tga_free(image); }
    };
    std::unique_ptr<Image, Free> image(load_image_file(argv[1]));
    std::vector<unsigned char> rgba(4 * size_t(image->width));
    if (!tga_row_rgba(image.get(), 0, rgba.data())) return 1;

    std::FILE *empty = std::tmpfile();
    if (empty == nullptr || read_tga(empty, "empty", 1) != nullptr) return 1;
    std::fclose(empty);
    if (consumerCalls != 4 || std::strncmp(tgaErrorText, "TGA: ", 5) != 0) {
        std::printf("the reader called the consumer's functions: %d calls, \"%s\"\n",
                    consumerCalls, tgaErrorText);
        return 1;
    }
    std::printf("%d x %d, %d components, first pixel %u %u %u %u, total %d\n", int(image->width),
                int(image->height), int(image->components), rgba[0], rgba[1], rgba[2], rgba[3],
                tgaTotal);
    return 0;
}
