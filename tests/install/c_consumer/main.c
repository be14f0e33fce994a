/* A C program using the installed reader as tga.h's example does: decodes
 * the picture it is given, prints its size, components and first pixel as
 * R, G, B, A, and frees it. Every function and variable of the interface is
 * referenced, so linking proves they all have C linkage and are exported. */
#include <stdio.h>
#include <stdlib.h>

#include <tga.h>

int main(int argc, char **argv) {
    RowReader readers[2];
    FILE *file;
    Image *image;
    unsigned char *rgba;
    if (argc != 2) return 2;
    readers[0] = std_fread;
    readers[1] = rle_fread;
    if (readers[0] == readers[1]) return 1;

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
