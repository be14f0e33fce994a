/*
 * Passes the command line to run_viewer, whose result becomes the exit status.
 */
#include "viewer.h"

int main(int argc, char **argv) {
    return run_viewer(argc, argv);
}
