// rle_fread: the row reader for run-length pixel data. A packet that fits
// goes straight into the row; one that runs past the row's end is decoded
// into the state's carry and handed out from there, over as many rows as it
// covers.
#include <stdlib.h>
#include <string.h>

#include "tga.h"
#include "tga_messages.h"

namespace {

const int kMaxPacketElements = 128;

// Fills target[size, bytes) with copies of the element at target[0, size).
void repeat_element(unsigned char *target, size_t size, size_t bytes) {
    if (size == 1) {
        memset(target + 1, target[0], bytes - 1);
        return;
    }
    for (size_t filled = size; filled < bytes; filled += size)
        memcpy(target + filled, target, size);
}

}  // namespace

int rle_fread(void *statePointer, unsigned char *dest, int size, int count, FILE *file) {
    RleState *state = (RleState *)statePointer;
    const int totalOnEntry = tgaTotal;
    const long long wanted = size > 0 && count > 0 ? (long long)size * count : 0;
    long long delivered = 0;

    while (delivered < wanted) {
        if (state->carryPos < state->carryLen) {
            long long n = state->carryLen - state->carryPos;
            if (n > wanted - delivered) n = wanted - delivered;
            memcpy(dest + delivered, state->carry + state->carryPos, (size_t)n);
            delivered += n;
            state->carryPos += (int)n;
            if (state->carryPos >= state->carryLen) state->carryPos = state->carryLen = 0;
            if (delivered >= wanted) break;
        }

        int header = fgetc(file);
        if (header == EOF) {
            if (tgaVerbose >= 1) printf("TGA: hit EOF while looking for count\n");
            return (int)(delivered / size);
        }
        const bool runLength = (header & 0x80) != 0;
        const int packetBytes = size * ((header & 0x7F) + 1);

        const bool toCarry = delivered + packetBytes > wanted;
        if (toCarry && state->carry == nullptr) {
            state->carry = (unsigned char *)malloc((size_t)size * kMaxPacketElements);
            if (state->carry == nullptr) {
                tga_fail("TGA: Cannot allocate %d bytes of run-length carry",
                         size * kMaxPacketElements);
                return (int)(delivered / size);
            }
        }
        unsigned char *target = toCarry ? state->carry : dest + delivered;

        if (runLength) {
            if (fread(target, (size_t)size, 1, file) != 1) {
                if (tgaVerbose >= 1)
                    printf("TGA: EOF while reading %d/%d element RLE packet\n", packetBytes, size);
                return (int)(delivered / size);
            }
            repeat_element(target, (size_t)size, (size_t)packetBytes);
        } else if (fread(target, (size_t)packetBytes, 1, file) != 1) {
            if (tgaVerbose >= 1)
                printf("TGA: EOF while reading %d/%d element raw packet\n", packetBytes, size);
            return (int)(delivered / size);
        }

        if (tgaVerbose >= 2) {
            tgaTotal = (int)((unsigned)tgaTotal + (unsigned)packetBytes);
            if (tgaVerbose >= 3)
                printf("TGA: %s packet %d/%d\n", runLength ? "RLE" : "raw", packetBytes, tgaTotal);
        }

        if (toCarry)
            state->carryLen = packetBytes;
        else
            delivered += packetBytes;
    }

    if (tgaVerbose >= 2)
        printf("TGA: rle_fread %d/%d (total %d)\n", (int)wanted,
               (int)((unsigned)tgaTotal - (unsigned)totalOnEntry), tgaTotal);
    return count;
}
