/* A C program using the installed reader as tga.h's example does: decodes
 * the picture it is given, prints its size, components and first pixel as
 * R, G, B, A, and frees it. Every function and variable of the interface is
 * referenced, so linking proves they all have C linkage and are exported.
 *
 * It also defines functions named like the reader's internal helpers: they
 * must not clash with the library's own, whatever the build (LTO included). */
#include <stdio.h>
#include <stdlib.h>

#include <tga.h>

int tga_fail(const char *format, ...) { return format != NULL; }
int tga_fail_with_path(const char *lead, const char *path) { return lead != path; }
int print_escaped(const unsigned char *bytes, size_t length) { return bytes != NULL && length; }
int setup_input_file(FILE *file, char *buffer) { return file != NULL && buffer != NULL; }
int read_row(int row) { return row + 1; }
int reverse_row(int row) { return row - 1; }
int parse_header(int header) { return header * 2; }

int main(int argc, char **argv) {
    RowReader readers[2];
    FILE *file;
    Image *image;
    unsigned char *rgba;
    if (argc != 2) return 2;
    readers[0] = std_fread;
    readers[1] = rle_fread;
    if (readers[0] == readers[1]) return 1;
    if (tga_fail("%d", 1) + tga_fail_with_path("a", "b") + print_escaped(NULL, 0) +
            setup_input_file(NULL, NULL) + read_row(1) + reverse_row(3) + parse_header(1) !=
        8)
        return 1;

    tgaVerbose = 0;
    file = fopen(argv[1], "rb");
    if (file == NULL) return 1;
    image = read_tga(file, argv[1], 1);
    fclose(file);
    if (image == NULL) {
        printf("not loaded: %s\n", tgaErrorText);
        return 1;
    }
    rgba = malloc(4 * (size_t)image->width);
    if (rgba == NULL || !tga_row_rgba(image, 0, rgba)) return 1;
    printf("%d x %d, %d components, first pixel %u %u %u %u, total %d\n", (int)image->width,
           (int)image->height, (int)image->components, rgba[0], rgba[1], rgba[2], rgba[3],
           tgaTotal);
    free(rgba);
    tga_free(image);
    tga_free(NULL);
    tga_free(load_image_file(argv[1]));
    return 0;
}
