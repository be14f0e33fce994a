// A small file that claims a huge picture costs memory and time in
// proportion to what it holds: each decoder fails where the data ends,
// under 64 MiB of peak memory and 0.5 s of CPU.
#include <gtest/gtest.h>

#include "claiming_pictures.h"
#include "decode_cost.h"

namespace make_map_test {
namespace {

struct Claim {
    const char *name;
    envmap::Bytes bytes;
    size_t maxBytes;     // the file is at most this small
    const char *reason;  // part of the refusal
};

TEST(HugeClaims, FailWhereTheirDataEndsInLittleMemoryAndTime) {
    const Claim claims[] = {
        {"40-byte HDR", hdr_claiming("16384", "16384", 40), 40, "HDR: "},
        {"69-byte PNG", png_claiming(16384, 16384, 1, 1), 69, "PNG: "},
        {"interlaced PNG", png_claiming(16384, 16384, 1, 1, true), 100, "PNG: "},
        {"3 KB JPEG", jpeg_claiming(16384, 16384), 3072, "JPEG: "},
        {"3 KB progressive JPEG", jpeg_claiming(16384, 16384, true), 3072, "JPEG: "},
        // Its table fits; the rows' data is missing.
        {"OpenEXR, 16384 x 64", exr_claiming(16384, 64), 2048, "OpenEXR: "},
        {"TGA", tga_claiming(16384, 16384, 32, 22), 40, "TGA: "},
        {"OpenEXR", exr_claiming(16384, 16384), 2048, "OpenEXR: "},
        {"tiled OpenEXR", exr_claiming(16384, 16384, true), 2048, "OpenEXR: "},
    };
    for (const Claim &claim : claims) {
        SCOPED_TRACE(claim.name);
        EXPECT_LE(claim.bytes.size(), claim.maxBytes);
        const Cost cost = decode_in_child(claim.bytes, "claim.tga");
        EXPECT_EQ(cost.error.find(claim.reason), 0u) << cost.error;
        EXPECT_GE(cost.peakGrowthKb, 0);
        EXPECT_LT(cost.peakGrowthKb, 64 * 1024);
        EXPECT_GE(cost.cpuMs, 0);
        EXPECT_LT(cost.cpuMs, 500);
        std::printf("%-22s %5zu bytes: %6ld KiB, %6.1f ms: %s\n", claim.name, claim.bytes.size(),
                    cost.peakGrowthKb, cost.cpuMs, cost.error.c_str());
    }
}

}  // namespace
}  // namespace make_map_test
