// rle_fread: the row reader for run-length pixel data. A packet that fits
// goes straight into the row; one that runs past the row's end is decoded
// into the state's carry and handed out from there, over as many rows as it
// covers.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stream_buffer.h"
#include "tga.h"
#include "tga_messages.h"

namespace tga_reader {
namespace {

const int kMaxPacketElements = 128;

// The per-packet helpers below are small and run once per packet; the
// compiler does not always see that inlining them pays.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// repeat_element for a fixed element size: a block of whole elements that
// is also a whole number of 16-byte stores is built once and stored whole,
// the last block overlapping the one before it when the packet is no whole
// number of blocks. Every slot ends up holding the element, exactly as
// copying it slot by slot would leave it, and nothing past the packet is
// written.
template <size_t kSize, size_t kBlock>
void repeat_fixed(unsigned char *target, size_t bytes) {
    if (bytes < kBlock) {
        for (size_t at = kSize; at < bytes; at += kSize) memcpy(target + at, target, kSize);
        return;
    }
    unsigned char block[kBlock];
    for (size_t at = 0; at < kBlock; at += kSize) memcpy(block + at, target, kSize);
    size_t at = kSize;
    for (; at + kBlock <= bytes; at += kBlock) memcpy(target + at, block, kBlock);
    if (at < bytes) memcpy(target + bytes - kBlock, block, kBlock);
}

// Fills target[size, bytes) with copies of the element at target[0, size).
void repeat_element(unsigned char *target, size_t size, size_t bytes) {
    switch (size) {
    case 1:
        memset(target + 1, target[0], bytes - 1);
        return;
    case 3:
        repeat_fixed<3, 48>(target, bytes);
        return;
    case 4:
        repeat_fixed<4, 16>(target, bytes);
        return;
    }
    // Any other size: double the filled part with each copy.
    for (size_t filled = size; filled < bytes;) {
        const size_t n = filled < bytes - filled ? filled : bytes - filled;
        memcpy(target + filled, target, n);
        filled += n;
    }
}

inline void store16(unsigned char *p, const unsigned char *block) { memcpy(p, block, 16); }

inline void store8(unsigned char *p, uint64_t word) { memcpy(p, &word, 8); }

// Packets decoded in a row straight from the stream's buffer, for element
// sizes whose run pattern fits a few 8-byte words. The first block of every
// packet is written the same way whatever its kind, the raw bytes or the
// run's pattern picked by a mask, so the short packets of a grainy picture
// take no branch on their length.
template <int kSize>
struct BufferedPackets {
    static const size_t kBlock = 0;  // not decoded here
};

template <>
struct BufferedPackets<1> {
#if defined(__SSE2__)
    static const size_t kBlock = 32;
#else
    static const size_t kBlock = 16;
#endif
    static void pattern(const unsigned char *element, uint64_t *words) {
        for (size_t i = 0; i < kBlock / 8; ++i) words[i] = element[0] * 0x0101010101010101ull;
    }
};

template <>
struct BufferedPackets<4> {
    static const size_t kBlock = 16;
    static void pattern(const unsigned char *element, uint64_t *words) {
        uint32_t e;
        memcpy(&e, element, 4);
        words[0] = words[1] = e | (uint64_t)e << 32;
    }
};

template <>
struct BufferedPackets<3> {
    // The bytes a b c repeat every 24 bytes as three words (little-endian
    // only; elsewhere these packets take the careful path).
    static const size_t kBlock = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 48 : 0;
    static void pattern(const unsigned char *element, uint64_t *words) {
        const uint64_t abc = element[0] | element[1] << 8 | (uint64_t)element[2] << 16;
        const uint64_t cab = abc >> 16 | (abc & 0xFFFF) << 8;
        const uint64_t bca = abc >> 8 | (abc & 0xFF) << 16;
        words[0] = words[3] = abc | abc << 24 | abc << 48;
        words[1] = words[4] = cab | cab << 24 | cab << 48;
        words[2] = words[5] = bca | bca << 24 | bca << 48;
    }
};

// Fills a run whose element is at target[0, kSize) and that lies inside a
// row with room bytes from target to the row's end. The fill goes in whole
// blocks, the first stored whatever the run's length, so the short runs
// most pictures are made of take no branch on their length (a branch on a
// run's length is mispredicted about once a packet). A block may reach past
// the run's end but never past the row's: those bytes are overwritten by the
// packets that complete the row. Returns false, having written nothing, when
// the row has no room for the blocks; repeat_element then fills exactly.
template <int kSize>
ALWAYS_INLINE bool fill_run_in_row(unsigned char *, size_t, size_t) {
    return false;
}

// One-byte elements: always the longest run, 128 bytes.
template <>
ALWAYS_INLINE bool fill_run_in_row<1>(unsigned char *target, size_t, size_t room) {
    if (room < kMaxPacketElements) return false;
    unsigned char block[16];
    memset(block, target[0], sizeof block);
    store16(target, block);
    store16(target + 16, block);
    store16(target + 32, block);
    store16(target + 48, block);
    store16(target + 64, block);
    store16(target + 80, block);
    store16(target + 96, block);
    store16(target + 112, block);
    return true;
}

template <>
ALWAYS_INLINE bool fill_run_in_row<4>(unsigned char *target, size_t bytes, size_t room) {
    const size_t kBlock = 64;
    if (room < (bytes + kBlock - 1) / kBlock * kBlock) return false;
    // The pattern is built in registers: a block assembled in memory element
    // by element would be read back before those stores retire, which stalls.
    uint64_t words[2];
    BufferedPackets<4>::pattern(target, words);
    size_t at = 0;
    do {
        for (size_t i = 0; i < kBlock; i += 8) store8(target + at + i, words[0]);
        at += kBlock;
    } while (at < bytes);
    return true;
}

template <>
ALWAYS_INLINE bool fill_run_in_row<3>(unsigned char *target, size_t bytes, size_t room) {
    const size_t kBlock = BufferedPackets<3>::kBlock;  // 16 elements
    if (kBlock == 0 || room < (bytes + kBlock - 1) / kBlock * kBlock) return false;
    uint64_t words[6];
    BufferedPackets<3>::pattern(target, words);
    size_t at = 0;
    do {
        for (size_t i = 0; i < kBlock / 8; ++i) store8(target + at + 8 * i, words[i]);
        at += kBlock;
    } while (at < bytes);
    return true;
}

// Stores the packet whose data starts at data into out, in whole blocks:
// bytes rounded up to kBlock may be written, and with wholeBlocks the raw
// data is read in whole blocks as well.
template <int kSize>
ALWAYS_INLINE void store_packet(unsigned char *out, const unsigned char *data, uint64_t run,
                                size_t bytes, bool wholeBlocks) {
    typedef BufferedPackets<kSize> Packets;
    const size_t kBlock = Packets::kBlock;
    const size_t kWords = kBlock / 8;
    uint64_t fill[kWords];
    Packets::pattern(data, fill);
    for (size_t i = 0; i < kWords; ++i) {
        uint64_t word;
        memcpy(&word, data + 8 * i, 8);
        store8(out + 8 * i, (word & ~run) | (fill[i] & run));
    }
    if (bytes <= kBlock) return;
    if (run != 0) {
        for (size_t at = kBlock; at < bytes; at += kBlock)
            for (size_t i = 0; i < kWords; ++i) store8(out + at + 8 * i, fill[i]);
    } else if (wholeBlocks) {
        for (size_t at = kBlock; at < bytes; at += kBlock) memcpy(out + at, data + at, kBlock);
    } else {
        memcpy(out + kBlock, data + kBlock, bytes - kBlock);
    }
}

// How far the next packet's header lies from this one's: past one element
// for a run, past kSize * (header + 1) bytes of data for a raw packet. The
// next header's place is what every later packet waits on, so it comes from
// the header in two steps, and by a conditional move rather than a branch:
// where packets change kind irregularly, as in a photo, a branch on the kind
// is mispredicted on about every other packet.
template <int kSize>
ALWAYS_INLINE size_t packet_step(size_t header) {
    size_t step = header * kSize + kSize + 1;
    const size_t runStep = kSize + 1;
#if defined(__x86_64__)
    __asm__("cmpq $0x80, %[header]\n\tcmovae %[runStep], %[step]"
            : [step] "+r"(step)
            : [header] "r"(header), [runStep] "r"(runStep)
            : "cc");
#else
    if (header >= 0x80) step = runStep;
#endif
    return step;
}

#if defined(__SSE2__)
// The same in 16-byte vectors for one- and four-byte elements.

// Stores 16 bytes at out: the raw data, or fill where isRun is all ones.
ALWAYS_INLINE void store_blended(unsigned char *out, const unsigned char *data, __m128i fill,
                                 __m128i isRun) {
    const __m128i raw = _mm_loadu_si128((const __m128i *)data);
    _mm_storeu_si128((__m128i *)out,
                     _mm_or_si128(_mm_andnot_si128(isRun, raw), _mm_and_si128(isRun, fill)));
}

// Stores the part of a packet past its first block of done bytes.
ALWAYS_INLINE void store_rest(unsigned char *out, const unsigned char *data, __m128i fill,
                              uint64_t run, size_t done, size_t bytes, bool wholeBlocks) {
    if (bytes <= done) return;
    if (run != 0) {
        for (size_t at = done; at < bytes; at += 16) _mm_storeu_si128((__m128i *)(out + at), fill);
    } else if (wholeBlocks) {
        for (size_t at = done; at < bytes; at += 16)
            _mm_storeu_si128((__m128i *)(out + at), _mm_loadu_si128((const __m128i *)(data + at)));
    } else {
        memcpy(out + done, data + done, bytes - done);
    }
}

// One-byte elements: a first block of 32 bytes, so that packets of up to 32
// pixels take no branch on their length either.
template <>
ALWAYS_INLINE void store_packet<1>(unsigned char *out, const unsigned char *data, uint64_t run,
                                   size_t bytes, bool wholeBlocks) {
    const __m128i fill = _mm_set1_epi8((char)data[0]);
    const __m128i isRun = _mm_set1_epi64x((long long)run);
    store_blended(out, data, fill, isRun);
    store_blended(out + 16, data + 16, fill, isRun);
    store_rest(out, data, fill, run, 32, bytes, wholeBlocks);
}

template <>
ALWAYS_INLINE void store_packet<4>(unsigned char *out, const unsigned char *data, uint64_t run,
                                   size_t bytes, bool wholeBlocks) {
    uint32_t element;
    memcpy(&element, data, 4);
    const __m128i fill = _mm_set1_epi32((int)element);
    store_blended(out, data, fill, _mm_set1_epi64x((long long)run));
    store_rest(out, data, fill, run, 16, bytes, wholeBlocks);
}
#endif

// Decodes whole packets from the stream's buffer into [out, end) and returns
// how far the row is filled. Stores go in whole blocks and may reach past a
// packet but never past the row (the packets that complete the row write
// over them), and loads may reach past a packet but never past the buffered
// bytes. Far from both ends any packet fits, so the first loop checks only
// its place; the second checks each packet and stops before one that does
// not fit both ways, which then goes through the careful path: one that
// crosses the row's end, one that the buffer holds only in part, and the
// last few near either end.
template <int kSize>
ALWAYS_INLINE unsigned char *decode_buffered(unsigned char *out, unsigned char *const end,
                                             FILE *file) {
    const size_t kBlock = BufferedPackets<kSize>::kBlock;
    const size_t kLongest = (128 * kSize + kBlock - 1) / kBlock * kBlock;
    const unsigned char *in = stream_buffer::begin(file);
    const unsigned char *const inEnd = stream_buffer::end(file);
    if ((size_t)(end - out) > kLongest && (size_t)(inEnd - in) > kLongest + 1) {
        unsigned char *const outLimit = end - kLongest;
        const unsigned char *const inLimit = inEnd - (kLongest + 1);
        while (out <= outLimit && in <= inLimit) {
            const size_t header = in[0];
            const size_t bytes = kSize * ((header & 0x7F) + 1);
            store_packet<kSize>(out, in + 1, 0 - (uint64_t)(header >> 7), bytes, true);
            out += bytes;
            in += packet_step<kSize>(header);
        }
    }
    while ((size_t)(inEnd - in) > kBlock) {
        const size_t header = in[0];
        const size_t bytes = kSize * ((header & 0x7F) + 1);
        const size_t next = packet_step<kSize>(header);
        const size_t span = (bytes + kBlock - 1) / kBlock * kBlock;
        if (span > (size_t)(end - out) || next > (size_t)(inEnd - in)) break;
        store_packet<kSize>(out, in + 1, 0 - (uint64_t)(header >> 7), bytes,
                            span < (size_t)(inEnd - in));
        out += bytes;
        in += next;
    }
    stream_buffer::consume_to(file, in);
    return out;
}

// Hands out carried bytes to dest, at most room of them; returns how many.
long long hand_out_carry(RleState *state, unsigned char *dest, long long room) {
    long long n = state->carryLen - state->carryPos;
    if (n <= 0) return 0;
    if (n > room) n = room;
    memcpy(dest, state->carry + state->carryPos, (size_t)n);
    state->carryPos += (int)n;
    if (state->carryPos >= state->carryLen) state->carryPos = state->carryLen = 0;
    return n;
}

// Reads the packet that header starts into target, expanding a run there;
// room is how far the row reaches past target (0 for the carry). Prints the
// packet's messages; returns false when the file ends first.
template <int kSize>
ALWAYS_INLINE bool read_packet(unsigned char *target, int header, int size, int packetBytes,
                               size_t room, unsigned verbose, FILE *file) {
    const bool runLength = (header & 0x80) != 0;
    if (runLength) {
        if (!stream_buffer::get_bytes(target, (size_t)size, file)) {
            if (verbose >= 1)
                printf("TGA: EOF while reading %d/%d element RLE packet\n", packetBytes, size);
            return false;
        }
        if (!fill_run_in_row<kSize>(target, (size_t)packetBytes, room))
            repeat_element(target, (size_t)size, (size_t)packetBytes);
    } else if (!stream_buffer::get_bytes(target, (size_t)packetBytes, file)) {
        if (verbose >= 1)
            printf("TGA: EOF while reading %d/%d element raw packet\n", packetBytes, size);
        return false;
    }
    if (verbose >= 2) {
        tgaTotal = (int)((unsigned)tgaTotal + (unsigned)packetBytes);
        if (verbose >= 3)
            printf("TGA: %s packet %d/%d\n", runLength ? "RLE" : "raw", packetBytes, tgaTotal);
    }
    return true;
}

// One call of rle_fread, compiled for each common element size so that the
// fill of a run and the packet arithmetic know it; kSize 0 takes the size
// from the argument.
//
// Carried bytes can only be waiting at the start of a call, or right after a
// packet that ran past the row end, which then fills the row at once; so the
// loop over packets checks the carry only in those two places.
template <int kSize>
int read_row(RleState *state, unsigned char *dest, int sizeArgument, int count, FILE *file) {
    const int size = kSize != 0 ? kSize : sizeArgument;
    const unsigned verbose = tgaVerbose;
    const int totalOnEntry = tgaTotal;
    const long long wanted = size > 0 && count > 0 ? (long long)size * count : 0;
    unsigned char *out = dest + (wanted > 0 ? hand_out_carry(state, dest, wanted) : 0);
    unsigned char *const end = dest + wanted;
    // Packet lines and totals need each packet on its own.
    const bool buffered = TGA_STREAM_BUFFER_ACCESS && verbose < 2;

    while (out < end) {
        if constexpr (BufferedPackets<kSize>::kBlock != 0) {
            if (buffered) {
                out = decode_buffered<kSize>(out, end, file);
                if (out == end) break;
            }
        }
        const int header = stream_buffer::get_byte(file);
        if (header == EOF) {
            if (verbose >= 1) printf("TGA: hit EOF while looking for count\n");
            return (int)((out - dest) / size);
        }
        const int packetBytes = size * ((header & 0x7F) + 1);
        const size_t room = (size_t)(end - out);
        if ((size_t)packetBytes <= room) {
            if (!read_packet<kSize>(out, header, size, packetBytes, room, verbose, file))
                return (int)((out - dest) / size);
            out += packetBytes;
            continue;
        }

        // The packet runs past the row's end: decode it into the carry and
        // hand out the part this row takes.
        if (state->carry == nullptr) {
            state->carry = (unsigned char *)malloc((size_t)size * kMaxPacketElements);
            if (state->carry == nullptr) {
                tga_fail("TGA: Cannot allocate %d bytes of run-length carry",
                         size * kMaxPacketElements);
                return (int)((out - dest) / size);
            }
        }
        if (!read_packet<kSize>(state->carry, header, size, packetBytes, 0, verbose, file))
            return (int)((out - dest) / size);
        state->carryLen = packetBytes;
        out += hand_out_carry(state, out, end - out);
    }

    if (verbose >= 2)
        printf("TGA: rle_fread %d/%d (total %d)\n", (int)((long long)size * count),
               (int)((unsigned)tgaTotal - (unsigned)totalOnEntry), tgaTotal);
    return count;
}

}  // namespace
}  // namespace tga_reader

int rle_fread(void *state, unsigned char *dest, int size, int count, FILE *file) {
    RleState *rle = (RleState *)state;
    switch (size) {
    case 1:
        return tga_reader::read_row<1>(rle, dest, size, count, file);
    case 3:
        return tga_reader::read_row<3>(rle, dest, size, count, file);
    case 4:
        return tga_reader::read_row<4>(rle, dest, size, count, file);
    default:
        return tga_reader::read_row<0>(rle, dest, size, count, file);
    }
}
