// Pictures make_map cannot convert: each gives its reason on standard
// error, exit status 1 and no output file (and leaves an existing one as
// it was). Sizes beyond the limit are refused from the header alone;
// damaged or missing pixels, however the format holds them, are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "claiming_pictures.h"
#include "direction_pictures.h"
#include "picture_writers.h"
#include "run_make_map.h"

namespace make_map_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The default 64 x 32 is 2:1, a shape accepted as equirect, so damage done to it is what gets it
// refused; odd_shape.png asks for 60 x 20 instead.
Bytes small_png(int width = 64, int height = 32) {
    return envmap::encode_png(direction_picture_srgb(Layout::Equirect, width, height), width, height);
}

Bytes small_jpeg() {
    return envmap::encode_jpeg(direction_picture_srgb(Layout::Equirect, 64, 32), 64, 32, 90);
}

Bytes small_hdr() {
    return envmap::encode_hdr(direction_picture_linear(Layout::Equirect, 64, 32, 1), 64, 32);
}

Bytes small_exr(bool tiled = false) {
    std::vector<float> rgba(64 * 32 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = float(i % 97) / 10;
    envmap::ExrOptions options;
    options.tiled = tiled;
    return envmap::encode_exr(rgba, 64, 32, options);
}

// The bytes with every byte from fraction to fraction + 5% of the way
// turned over.
Bytes damaged(Bytes bytes, double fraction) {
    // XOR with a nonzero value changes each byte it touches. In a 1000-byte file, fraction 0.5
    // changes bytes 500 to about 549. fraction + 0.05 must not exceed 1, or the loop would write
    // past the end.
    for (size_t i = size_t(bytes.size() * fraction); i < size_t(bytes.size() * (fraction + 0.05)); ++i)
        bytes[i] ^= 0x5A;
    return bytes;
}

// An attribute of a name and type the library does not know, whose size
// claims more than a gigabyte.
Bytes exr_with_huge_attribute() {
    Bytes exr = small_exr();
    // An EXR attribute as stored: name and type, each ended by a zero byte, then the value's size
    // as a little-endian 32-bit number. The name is at 0, the type at 18 and the size at 24, 28
    // bytes in all; sizeof minus 1 drops the literal's own terminator.
    static const char attribute[] = "screenWindowWidth\0float\0\x04\0\0\0";
    const size_t length = sizeof attribute - 1;
    for (size_t i = 0; i + length <= exr.size(); ++i)
        if (std::memcmp(exr.data() + i, attribute, length) == 0) {
            exr[i + 16] = 'x';                                 // screenWindowWidtx
            exr[i + 18] = 'q';                                 // of type qloat
            const uint8_t size[4] = {0x00, 0x00, 0x6B, 0x69};  // 1768620032
            std::memcpy(exr.data() + i + 24, size, 4);
            return exr;
        }
    // If the pattern is not found the file comes out empty, and the case fails for want of its
    // reason instead of testing an unchanged picture.
    return {};
}

// Tiled, its tiles claimed to be 8257552 x 16 pixels, though each holds
// the data of 16 x 16: refused where the data disagrees, the claimed
// tiles never allocated.
Bytes exr_with_huge_tiles() {
    Bytes exr = small_exr(true);
    static const char attribute[] = "tiles\0tiledesc\0\x09\0\0\0";
    const size_t length = sizeof attribute - 1;
    // The extra 4 keeps the overwritten width inside the file. The attribute's value starts with
    // the tile width, so its 4 bytes follow the pattern directly: 0x007E0010 is 8257552. The
    // height after it stays as encoded.
    for (size_t i = 0; i + length + 4 <= exr.size(); ++i)
        if (std::memcmp(exr.data() + i, attribute, length) == 0) {
            const uint8_t width[4] = {0x10, 0x00, 0x7E, 0x00};
            std::memcpy(exr.data() + i + length, width, 4);
            return exr;
        }
    return {};
}

// A restart marker where the entropy data does not have one.
Bytes with_stray_restart(Bytes jpeg) {
    // 0xFF 0xD3 is the restart marker RST3. The point two thirds of the way in has to lie in the
    // scan data, past the headers and tables.
    jpeg.insert(jpeg.begin() + long(jpeg.size() * 2 / 3), {0xFF, 0xD3});
    return jpeg;
}

// Called with 101, one above the 100 scans accepted; the picture can be tiny because the scan
// count is what gets refused.
Bytes jpeg_in_scans(int scans) {
    envmap::JpegOptions options;
    options.scans = scans;
    return envmap::encode_jpeg_with(direction_picture_srgb(Layout::Equirect, 16, 8), 16, 8, options);
}

Bytes cut(Bytes bytes, double fraction) {
    bytes.resize(size_t(bytes.size() * fraction));
    return bytes;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

struct BadCase {
    const char *name;  // also the file's name
    Bytes bytes;
    const char *reason;  // part of the message
    const char *options = "";
};

TEST(BadPicture, EachIsRefusedWithItsReason) {
    Bytes badCrc = small_png();
    badCrc[40] ^= 0xFF;  // inside the image data
    const BadCase cases[] = {
        {"empty.png", {}, "the file is empty"},
        {"noise.bin", text("GIF89a, or anything else"), "unknown format: not a PNG, JPEG, Radiance HDR, OpenEXR or TGA picture"},
        {"damaged.tga", text(std::string(18, '\x07') + "xxxx"), "TGA: "},
        {"bad_crc.png", badCrc, "PNG: "},
        {"truncated.png", cut(small_png(), 0.6), "PNG: "},
        {"truncated.jpg", cut(small_jpeg(), 0.6), "JPEG: Premature end of JPEG file"},
        {"truncated.hdr", cut(small_hdr(), 0.6), "HDR: the file is truncated"},
        {"header_only.hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "HDR: the file is truncated"},
        {"xyz.hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n"), "HDR: unsupported pixel format"},
        {"bad_exposure.hdr", text("#?RADIANCE\nEXPOSURE=-2\n\n-Y 1 +X 1\n\x80\x80\x80\x80"),
         "HDR: bad EXPOSURE= line"},
        // Products whose inverse, the pixels' scale, is no finite float above zero.
        {"tiny_exposure.hdr", text("#?RADIANCE\nEXPOSURE=1e-39\n\n-Y 1 +X 1\n\x80\x80\x80\x80"),
         "HDR: bad EXPOSURE= line"},
        {"huge_exposure.hdr", text("#?RADIANCE\nEXPOSURE=1e30\nEXPOSURE=1e30\n\n-Y 1 +X 1\n\x80\x80\x80\x80"),
         "HDR: bad EXPOSURE= line"},
        {"restart.jpg", with_stray_restart(small_jpeg()), "JPEG: Corrupt JPEG data"},
        {"101_scans.jpg", jpeg_in_scans(101), "JPEG: more than 100 scans"},
        {"truncated.exr", cut(small_exr(), 0.6), "OpenEXR: "},
        {"truncated_tiled.exr", cut(small_exr(true), 0.8), "OpenEXR: "},
        {"damaged.exr", damaged(small_exr(), 0.5), "OpenEXR: "},
        {"header_only.exr", cut(small_exr(), 0.05), "OpenEXR: "},
        {"huge_attribute.exr", exr_with_huge_attribute(),
         "OpenEXR: the attribute screenWindowWidtx claims 1768620032 bytes, more than the file holds"},
        {"huge_tiles.exr", exr_with_huge_tiles(), "OpenEXR: Unable to decompress"},
        // Beyond 2^31 pixels, or a side beyond 2^20: refused from the header.
        {"huge.png", png_claiming(50000, 50000), "claims 50000 x 50000 pixels; make_map converts up to 2147483648"},
        {"wide.png", png_claiming(2000000, 1), "claims 2000000 x 1 pixels"},
        {"huge_interlaced.png", png_claiming(20000, 20000, 64, 32, true), "PNG: Not enough image data"},
        {"huge.jpg", jpeg_claiming(65000, 65000), "claims 65000 x 65000 pixels"},
        {"huge.hdr", text("#?RADIANCE\n\n-Y 50000 +X 50001\n"), "claims 50001 x 50000 pixels"},
        {"huge.exr", exr_claiming(50000, 50000), "claims 50000 x 50000 pixels"},
        // 2^62 x 2^62 wraps to 0 in 64 bits.
        {"wrapping.hdr", text("#?RADIANCE\n\n-Y 4611686018427387904 +X 4611686018427387904\n"),
         "claims 4611686018427387904 x 4611686018427387904 pixels"},
        {"long_line.hdr", text("#?RADIANCE\n" + std::string(70000, 'x')), "HDR: header longer than 64 KiB"},
        {"huge.tga", tga_claiming(65535, 65535), "claims 65535 x 65535 pixels"},
        {"odd_shape.png", small_png(60, 20), "a picture of 60 x 20 fits no projection: 2:1 is equirect, 4:3 or 3:4 is cross, 1:1 is mirror-ball"},
        {"not_a_cross.png", small_png(64, 32), "a cross must be 4:3 or 3:4", "--projection cross"},
    };
    const Scratch dir;
    dir.write("map.tga", text("old map"));
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        const auto start = std::chrono::steady_clock::now();
        const Outcome run = run_make_map(dir, std::string("--from ") + c.name + " " + c.options + " out.tga");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::string lead = std::string("make_map: ") + c.name + ": ";
        EXPECT_EQ(run.err.compare(0, lead.size(), lead), 0) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_LT(seconds, 5) << "a claim is refused before decoding";
        std::remove(dir.file(c.name).c_str());
        EXPECT_EQ(dir.names(), std::vector<std::string>{"map.tga"});
    }
    // Over an existing map.
    dir.write("truncated.jpg", cut(small_jpeg(), 0.5));
    EXPECT_EQ(run_make_map(dir, "--from truncated.jpg").status, 1);
    EXPECT_EQ(read_file(dir.file("map.tga")), "old map");
}

// The other side: faults that lose no pixel are converted, with the
// warning as make_map's first line on standard error.
TEST(BadPicture, HarmlessJpegFaultsConvertWithAWarning) {
    Bytes jpeg = small_jpeg();
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            jpeg.insert(jpeg.begin() + long(i), {0, 0, 0});
            break;
        }
    const Scratch dir;
    dir.write("camera.jpg", jpeg);
    // A map of 16: the 64 x 32 picture is no blur there.
    const Outcome run = run_make_map(dir, "--from camera.jpg -s 16 out.tga");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string warning = "make_map: camera.jpg: warning: JPEG: Corrupt JPEG data: 3 extraneous bytes before marker 0xda\n";
    EXPECT_EQ(run.err.compare(0, warning.size(), warning), 0) << run.err;
    EXPECT_EQ(run.err.find("warning", warning.size()), std::string::npos) << run.err;
}

TEST(BadPicture, MissingOrUnreadableFiles) {
    const Scratch dir;
    Outcome run = run_make_map(dir, "--from nowhere.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "make_map: nowhere.png: cannot open: No such file or directory\n");
    // A folder is read for six cube faces.
    run = run_make_map(dir, "--from .");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find("make_map: the names do not make one set of six faces: found none; missing +x "
                           "(right), -x (left), +y (up), -y (down), +z (front), -z (back) (name the faces"),
              0u)
        << run.err;
    EXPECT_TRUE(dir.names().empty());
}

TEST(BadPicture, NamesAndReasonsAreEscaped) {
    const Scratch dir;
    // ESC ] 0 ; x BEL is the sequence that sets a terminal's title. The shell's printf rebuilds
    // the same raw bytes from octal escapes, and the message must show them as \x1b and \x07
    // instead of sending them to the terminal.
    dir.write("\033]0;x\007.png", text("junk"));
    const Outcome run = run_make_map(dir, "--from \"$(printf '\\033]0;x\\007.png')\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "make_map: \\x1b]0;x\\x07.png: unknown format: not a PNG, JPEG, Radiance HDR, OpenEXR or TGA picture\n");
}

}  // namespace
}  // namespace make_map_test
