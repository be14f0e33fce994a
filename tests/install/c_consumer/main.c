/* A C program using the installed reader: decodes the picture it is given
 * and prints its size, components and first pixel. Every function of the
 * interface is referenced, so linking proves they all have C linkage. */
#include <stdio.h>
#include <stdlib.h>

#include <tga.h>

int main(int argc, char **argv) {
    RowReader readers[2];
    FILE *file;
    Image *image;
    if (argc != 2) return 2;
    readers[0] = std_fread;
    readers[1] = rle_fread;
    file = fopen(argv[1], "rb");
    if (file == NULL || readers[0] == readers[1]) return 1;
    tgaVerbose = 0;
    image = read_tga(file, argv[1], 1);
    fclose(file);
    if (image == NULL) {
        printf("not loaded: %s\n", tgaErrorText);
        return 1;
    }
    printf("%d x %d, %d components, first pixel %u %u %u, total %d\n", (int)image->width,
           (int)image->height, (int)image->components, image->pixels[0], image->pixels[1],
           image->pixels[2], tgaTotal);
    free(image->pixels);
    free(image->cmap);
    free(image);
    image = load_image_file(argv[1]);
    free(image->pixels);
    free(image->cmap);
    free(image);
    return 0;
}
