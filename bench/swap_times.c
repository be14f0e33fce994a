/* Loaded into a program by LD_PRELOAD: appends the time each frame is
   shown (glXSwapBuffers, CLOCK_MONOTONIC in seconds, one a line) to the
   file $SWAP_TIMES names, so that a benchmark can time the real program's
   frames from outside. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void glXSwapBuffers(Display *display, GLXDrawable drawable) {
    static void (*swap)(Display *, GLXDrawable);
    static FILE *out;
    struct timespec now;
    if (swap == NULL) *(void **)&swap = dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (swap != NULL) swap(display, drawable);
    if (out == NULL && getenv("SWAP_TIMES") != NULL) out = fopen(getenv("SWAP_TIMES"), "w");
    if (out == NULL) return;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(out, "%.6f\n", (double)now.tv_sec + (double)now.tv_nsec / 1e9);
    fflush(out);
}
