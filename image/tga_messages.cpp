#include "tga_messages.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tga.h"

namespace tga_reader {
namespace {

void print_failure() {
    if (tgaVerbose >= 1) printf("%s\n", tgaErrorText);
}

}  // namespace

bool tga_fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(tgaErrorText, sizeof tgaErrorText, format, args);
    va_end(args);
    print_failure();
    return false;
}

bool tga_fail_with_path(const char *lead, const char *path) {
    if (path == nullptr) path = "";
    const size_t room = sizeof tgaErrorText - 1;
    const size_t fixed = strlen(lead) + 2;  // the two quotes
    const size_t pathLength = strlen(path);
    const char *ellipsis = "";
    if (fixed + pathLength > room) {
        ellipsis = "...";
        size_t keep = room > fixed + 3 ? room - fixed - 3 : 0;
        path += pathLength - (keep < pathLength ? keep : pathLength);
        // Do not start inside a UTF-8 sequence.
        while ((*path & 0xC0) == 0x80) ++path;
    }
    snprintf(tgaErrorText, sizeof tgaErrorText, "%s\"%s%s\"", lead, ellipsis, path);
    print_failure();
    return false;
}

void print_escaped(const unsigned char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // A backslash too, so that no byte shows as the text of an escape.
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7E && bytes[i] != '\\')
            putchar(bytes[i]);
        else
            printf("\\x%02x", bytes[i]);
    }
}

}  // namespace tga_reader
