// The refusals: each check's text in tgaErrorText and the exact lines printed
// at verbosity 1, in the order the checks run; nothing printed at 0.
#include <gtest/gtest.h>

#include <functional>

#include "reader_support.h"

namespace reader_test {
namespace {

using tga_writer::TgaFile;

// The change is made to the fields before they are turned into bytes, so a case can spoil one
// header value and leave the rest of a valid picture alone. The pixel data is not rebuilt to
// match: a case that alters the depth or type and needs fitting pixels has to set them itself.
Bytes file_with(int width, int height, const std::function<void(TgaFile &)> &change) {
    TgaFile f = plain_true_colour(width, height);
    change(f);
    return tga_writer::serialize(f);
}

// Works on its own copy, so the caller's bytes stay whole. The size must not exceed the present
// length, or resize would pad with zeros instead of cutting.
Bytes truncated(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// An indexed picture with a valid map of two entries.
void indexed(TgaFile &f) {
    // Overwrites the type, map and depth fields and the pixels, so a case calls this first and
    // then spoils single fields; called afterwards, it would undo most such changes.
    f.imageType = 1;
    f.colorMapType = 1;
    // Two entries of 24 bits take 2 * 3 = 6 bytes, the length of the map below. Cases that raise
    // the count without adding bytes get a map that ends early.
    f.colorMapLength = 2;
    f.colorMapSize = 24;
    f.colorMap = counting(6, 0x40);
    f.bpp = 8;
    // One index byte per pixel, taken from the width and height already set, so 4 bytes for the 2
    // x 2 cases.
    f.pixelData = counting(size_t(f.width) * f.height);
}

struct Refusal {
    const char *name;
    Bytes file;
    // Compared in full, including a line break at the end where the message has one.
    const char *text;  // tgaErrorText afterwards
    // The printed form is the text plus one more line break, so a message that already ends in one
    // is followed by an empty line. That is why some cases end in two breaks and others in one.
    const char *out;   // standard output at verbosity 1
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

// The opening line for a file without the new-style footer. The table below spells it out in each
// text; the unknown-type test puts it in front of its own.
const char kOriginal[] = "TGA: found Original TGA\n";

// The cases follow the order of the checks: footer, zero sizes, channel size, map type, map
// length, entry size, map data. Those with "Before" in their name break more than one rule at
// once, and the message they expect shows which check comes first. EmptyMapBeforeEntrySize, for
// example, has both a length of 0 and 16-bit entries, and must be refused for the length. Moving a
// check in the reader changes these results.
std::vector<Refusal> refusals() {
    // The footer takes 26 bytes, so shorter files fail before anything else is printed. A complete
    // 1 x 1 picture has 18 + 3 = 21 bytes and is refused too, and a 2 x 2 one of 30 bytes is cut
    // to 25, just below the limit. The zero-size cases stop before the orientation is reported, so
    // their texts have no "vertical reversed" line, while the later refusals do.
    return {
        {"EmptyFile", {}, "TGA: Cannot read footer from \"pic.tga\"",
         "TGA: Cannot read footer from \"pic.tga\"\n"},
        {"CompleteImageShorterThanFooter", tga_writer::serialize(plain_true_colour(1, 1)),
         "TGA: Cannot read footer from \"pic.tga\"",
         "TGA: Cannot read footer from \"pic.tga\"\n"},
        {"TwentyFiveBytes", truncated(file_with(2, 2, [](TgaFile &) {}), 25),
         "TGA: Cannot read footer from \"pic.tga\"",
         "TGA: Cannot read footer from \"pic.tga\"\n"},
        {"ZeroWidth", file_with(2, 2, [](TgaFile &f) { f.width = 0; }),
         "TGA: width, height, or bpp is zero in \"pic.tga\"",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=0, height=2, bpp=24\n"
         "TGA: width, height, or bpp is zero in \"pic.tga\"\n"},
        {"ZeroHeight", file_with(2, 2, [](TgaFile &f) { f.height = 0; }),
         "TGA: width, height, or bpp is zero in \"pic.tga\"",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=0, bpp=24\n"
         "TGA: width, height, or bpp is zero in \"pic.tga\"\n"},
        {"ZeroDepthBeforeTypeAndMap",
         file_with(2, 2, [](TgaFile &f) { f.bpp = 0; f.imageType = 0; f.colorMapType = 5; }),
         "TGA: width, height, or bpp is zero in \"pic.tga\"",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=5\n"
         "TGA: width=2, height=2, bpp=0\n"
         "TGA: width, height, or bpp is zero in \"pic.tga\"\n"},
        {"TrueColour16", file_with(2, 2, [](TgaFile &f) { f.bpp = 16; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=16\n"
         "TGA: vertical reversed\n"
         "TGA: 16 bit color image\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"TrueColour15", file_with(2, 2, [](TgaFile &f) { f.bpp = 15; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=15\n"
         "TGA: vertical reversed\n"
         "TGA: 15 bit color image\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"TrueColour8BeforeMapType",
         file_with(2, 2, [](TgaFile &f) { f.bpp = 8; f.colorMapType = 1; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit color image\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"RunLengthTrueColour16", file_with(2, 2, [](TgaFile &f) { f.imageType = 10; f.bpp = 16; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=16\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 16 bit color image\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"Grey16", file_with(2, 2, [](TgaFile &f) { f.imageType = 3; f.bpp = 16; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=16\n"
         "TGA: vertical reversed\n"
         "TGA: 16 bit grayscale image\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"RunLengthGrey24BeforeMapType",
         file_with(2, 2, [](TgaFile &f) { f.imageType = 11; f.colorMapType = 1; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=24\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 24 bit grayscale image\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"Indexed16", file_with(2, 2, [](TgaFile &f) { indexed(f); f.bpp = 16; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=16\n"
         "TGA: vertical reversed\n"
         "TGA: 16 bit indexed image (24 bit palette)\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"RunLengthIndexed24BeforeMapType",
         file_with(2, 2, [](TgaFile &f) { indexed(f); f.imageType = 9; f.bpp = 24; f.colorMapType = 0; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=24\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 24 bit indexed image (24 bit palette)\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"TrueColourWithMap", file_with(2, 2, [](TgaFile &f) { f.colorMapType = 1; }),
         "TGA: non-indexed image has invalid color map type 1\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=24\n"
         "TGA: vertical reversed\n"
         "TGA: 24 bit color image\n"
         "TGA: non-indexed image has invalid color map type 1\n\n"},
        {"TrueColour32WithMap",
         file_with(2, 2, [](TgaFile &f) { f.bpp = 32; f.colorMapType = 1; f.pixelData = counting(16); }),
         "TGA: non-indexed image has invalid color map type 1\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=32\n"
         "TGA: vertical reversed\n"
         "TGA: 32 bit color image with alpha channel\n"
         "TGA: non-indexed image has invalid color map type 1\n\n"},
        {"RunLengthTrueColourWithMap", file_with(2, 2, [](TgaFile &f) { f.imageType = 10; f.colorMapType = 2; }),
         "TGA: non-indexed image has invalid color map type 2\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=2\n"
         "TGA: width=2, height=2, bpp=24\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 24 bit color image\n"
         "TGA: non-indexed image has invalid color map type 2\n\n"},
        {"GreyWithMap",
         file_with(2, 2, [](TgaFile &f) { f.imageType = 3; f.bpp = 8; f.colorMapType = 1; }),
         "TGA: non-indexed image has invalid color map type 1\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit grayscale image\n"
         "TGA: non-indexed image has invalid color map type 1\n\n"},
        {"RunLengthGreyWithMap",
         file_with(2, 2, [](TgaFile &f) { f.imageType = 11; f.bpp = 8; f.colorMapType = 255; }),
         "TGA: non-indexed image has invalid color map type 255\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=255\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 8 bit grayscale image\n"
         "TGA: non-indexed image has invalid color map type 255\n\n"},
        {"IndexedWithoutMap", file_with(2, 2, [](TgaFile &f) { indexed(f); f.colorMapType = 0; }),
         "TGA: indexed image has invalid color map type 0\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit indexed image (24 bit palette)\n"
         "TGA: indexed image has invalid color map type 0\n\n"},
        {"RunLengthIndexedMapType2", file_with(2, 2, [](TgaFile &f) { indexed(f); f.imageType = 9; f.colorMapType = 2; }),
         "TGA: indexed image has invalid color map type 2\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=2\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 8 bit indexed image (24 bit palette)\n"
         "TGA: indexed image has invalid color map type 2\n\n"},
        {"EmptyMapBeforeEntrySize",
         file_with(2, 2, [](TgaFile &f) { indexed(f); f.colorMapIndex = 4; f.colorMapLength = 0; f.colorMapSize = 16; }),
         "TGA: invalid color map length 0",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit indexed image (16 bit palette)\n"
         "TGA: reading color map (4 + 0) * (16 / 8)\n"
         "TGA: invalid color map length 0\n"},
        {"Map16BitEntries", file_with(2, 2, [](TgaFile &f) { indexed(f); f.colorMapSize = 16; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit indexed image (16 bit palette)\n"
         "TGA: reading color map (0 + 2) * (16 / 8)\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        {"RunLengthMap32BitEntries",
         file_with(2, 2, [](TgaFile &f) { indexed(f); f.imageType = 9; f.colorMapSize = 32; f.colorMapIndex = 1; }),
         "TGA: channel sizes other than 8 bits are unimplemented",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 8 bit indexed image (32 bit palette)\n"
         "TGA: reading color map (1 + 2) * (32 / 8)\n"
         "TGA: channel sizes other than 8 bits are unimplemented\n"},
        // Ten entries claimed, eight stored, and nothing after them.
        {"ShortMap",
         file_with(2, 2, [](TgaFile &f) {
             // The map claims 10 * 3 = 30 bytes and 24 are there, so reading stops at 18 + 24 =
             // 42, the position in the message. The pixels are removed because they would be taken
             // for map bytes: with 4 of them the read would still fall short, but at 46.
             indexed(f); f.colorMapLength = 10; f.colorMap = counting(24); f.pixelData.clear(); }),
         "TGA: error reading colormap (ftell == 42)\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=1\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit indexed image (24 bit palette)\n"
         "TGA: reading color map (0 + 10) * (24 / 8)\n"
         "TGA: error reading colormap (ftell == 42)\n\n"},
        {"ShortMapBehindIdField",
         file_with(2, 2, [](TgaFile &f) {
             // Here the header, the ID and the map give 18 + 3 + 25 = 46. The 25 bytes end one
             // byte into the ninth entry, so the data runs out inside an entry and not between
             // two. The index of 3 appears in the map line but adds nothing to the bytes in the
             // file.
             indexed(f); f.id = "abc"; f.colorMapIndex = 3; f.colorMapLength = 10; f.colorMap = counting(25);
             f.pixelData.clear(); }),
         "TGA: error reading colormap (ftell == 46)\n",
         "TGA: found Original TGA\n"
         "TGA: idLength=3, colorMapType=1\n"
         "TGA: ID field: \"abc\"\n"
         "TGA: width=2, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: 8 bit indexed image (24 bit palette)\n"
         "TGA: reading color map (3 + 10) * (24 / 8)\n"
         "TGA: error reading colormap (ftell == 46)\n\n"},
    };
}

class RefusalTest : public testing::TestWithParam<Refusal> {};

// Run for each case of the table; the second test below takes the same files at verbosity 0. The
// output is compared whole, so an added, missing or reordered line fails as well as a changed one.
TEST_P(RefusalTest, RecordsItsTextAndPrintsTheLinesAtVerbosityOne) {
    const Refusal &r = GetParam();
    Decoded loud = decode(r.file, 0, 1);
    EXPECT_EQ(loud.image, nullptr);
    EXPECT_EQ(loud.error, r.text);
    EXPECT_EQ(loud.out, r.out);
}

// The text has to be recorded even though nothing is printed, since a quiet caller has no other
// way to learn the reason.
TEST_P(RefusalTest, RecordsItsTextSilentlyAtVerbosityZero) {
    const Refusal &r = GetParam();
    Decoded quiet = decode(r.file, 0, 0);
    EXPECT_EQ(quiet.image, nullptr);
    EXPECT_EQ(quiet.error, r.text);
    EXPECT_EQ(quiet.out, "");
}

INSTANTIATE_TEST_SUITE_P(Checks, RefusalTest, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// Every type outside 1, 2, 3, 9, 10, 11 is refused with its number, after the
// orientation lines; none of them is taken as run-length encoded.
class UnknownTypeTest : public testing::TestWithParam<int> {};

// The file is a valid 2 x 2 picture except for its type, and it has no colour map, so no other
// check can refuse it first.
TEST_P(UnknownTypeTest, IsRefusedWithItsNumber) {
    const int type = GetParam();
    // The lambda runs inside file_with, while the captured type is still alive.
    const Bytes file = file_with(2, 2, [&](TgaFile &f) { f.imageType = uint8_t(type); });
    // The recorded text ends in a line break and printing adds another, hence the extra "\n"
    // behind it in the expected output below.
    const std::string text = "TGA: unrecognized image type " + std::to_string(type) + "\n";
    Decoded loud = decode(file, 0, 1);
    EXPECT_EQ(loud.image, nullptr);
    EXPECT_EQ(loud.error, text);
    // No "run-length encoded" line is expected here. That matters most for 8 and 12, which share
    // the bit of value 8 with the run-length types 9, 10 and 11: a reader testing only that bit
    // would print it.
    EXPECT_EQ(loud.out, std::string(kOriginal) +
                            "TGA: idLength=0, colorMapType=0\n"
                            "TGA: width=2, height=2, bpp=24\n"
                            "TGA: vertical reversed\n" +
                            text + "\n");
    Decoded quiet = decode(file, 0, 0);
    EXPECT_EQ(quiet.image, nullptr);
    EXPECT_EQ(quiet.error, text);
    EXPECT_EQ(quiet.out, "");
}

// The values lie on both sides of the two valid groups, 1 to 3 and 9 to 11, and reach up to 255,
// the largest the one-byte field can hold.
INSTANTIATE_TEST_SUITE_P(Types, UnknownTypeTest, testing::Values(0, 4, 5, 6, 7, 8, 12, 17, 128, 255));

// Pixel data that ends early: the row reader's own line, if any, then the
// reader's line with the file position, printed once (no empty line after).
struct ShortData {
    // Unlike Refusal, this has no field for the recorded text, as the test below compares the
    // printed lines only.
    const char *name;
    Bytes file;
    const char *out;
};

void PrintTo(const ShortData &c, std::ostream *os) { *os << c.name; }

// The files must have at least 26 bytes, or they would be refused at the footer before any row is
// read. Theirs are 29, 31 and 28 long. In each the first row is complete and the second is where
// the data ends.
std::vector<ShortData> short_data() {
    TgaFile rle = plain_true_colour(4, 2);
    rle.imageType = 10;
    // 0x03 starts a raw packet of 4 pixels, and the 12 bytes added below fill it, which is exactly
    // the first row. The second row then looks for a packet header at 18 + 1 + 12 = 31, the end of
    // the file.
    rle.pixelData = {0x03};
    const Bytes row = counting(12);
    rle.pixelData.insert(rle.pixelData.end(), row.begin(), row.end());

    TgaFile greyRle = plain_true_colour(8, 2);
    greyRle.imageType = 11;
    greyRle.bpp = 8;
    // 0x07 and its 8 bytes make up the first row. 0x87 announces a run of 8 for the second, but
    // the value to repeat is missing. The file ends at 18 + 10 = 28, and the "8/1" in the message
    // is the run's count and the element size.
    greyRle.pixelData = {0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0x87};

    return {
        {"PlainOneByteShort", truncated(file_with(2, 2, [](TgaFile &) {}), 29),
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=2, height=2, bpp=24\n"
         "TGA: vertical reversed\n"
         "TGA: 24 bit color image\n"
         "TGA: error reading (ftell == 29, width=2)\n"},
        {"RunLengthEndsBeforeAPacket", tga_writer::serialize(rle),
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=4, height=2, bpp=24\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 24 bit color image\n"
         "TGA: hit EOF while looking for count\n"
         "TGA: error reading (ftell == 31, width=4)\n"},
        {"RunLengthEndsInsideAPacket", tga_writer::serialize(greyRle),
         "TGA: found Original TGA\n"
         "TGA: idLength=0, colorMapType=0\n"
         "TGA: width=8, height=2, bpp=8\n"
         "TGA: vertical reversed\n"
         "TGA: run-length encoded\n"
         "TGA: 8 bit grayscale image\n"
         "TGA: EOF while reading 8/1 element RLE packet\n"
         "TGA: error reading (ftell == 28, width=8)\n"},
    };
}

class ShortDataTest : public testing::TestWithParam<ShortData> {};

// The image must be null although the first row could be decoded: a picture cut short is not
// handed out in part.
TEST_P(ShortDataTest, FailsAtTheRowWhereTheDataRunsOut) {
    const ShortData &c = GetParam();
    Decoded loud = decode(c.file, 0, 1);
    EXPECT_EQ(loud.image, nullptr);
    EXPECT_EQ(loud.out, c.out);
    // Quiet decoding fails in the same way; verbosity changes only what is printed.
    Decoded quiet = decode(c.file, 0, 0);
    EXPECT_EQ(quiet.image, nullptr);
    EXPECT_EQ(quiet.out, "");
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortDataTest, testing::ValuesIn(short_data()),
                         [](const testing::TestParamInfo<ShortData> &info) { return info.param.name; });

// Streams that cannot do what a regular file always can.
TEST(StreamFailure, UnreadableHeaderFailsCheckTwo) {
    const Bytes bytes = file_with(4, 4, [](TgaFile &) {});
    // The file has 18 + 48 = 66 bytes, so the first value is 40, where the last 26 bytes begin.
    // The expected lines need the footer read there to work and the header read at the start to
    // fail. The first line is therefore printed before the refusal.
    FILE *stream = open_faulty_stream(bytes, {long(bytes.size()) - 26, false});
    ASSERT_NE(stream, nullptr);
    Decoded loud = decode_stream(stream, 0, 1);
    // The test opened the stream and closes it itself, after the decode has returned.
    std::fclose(stream);
    EXPECT_EQ(loud.image, nullptr);
    EXPECT_EQ(loud.error, "TGA: Cannot read header from \"pic.tga\"");
    EXPECT_EQ(loud.out, "TGA: found Original TGA\nTGA: Cannot read header from \"pic.tga\"\n");
}

TEST(StreamFailure, UnseekableIdFieldFailsCheckThreeOnlyWhenQuiet) {
    // The ID field claims 200 bytes; the stream refuses to seek past its end.
    const Bytes bytes = file_with(4, 4, [](TgaFile &f) { f.id = std::string(200, 'x'); });
    // Keeps the 18 header bytes and 20 of the 200 ID bytes. With 38 bytes the file still passes
    // the footer check, while the end of the ID field, at 18 + 200 = 218, lies far beyond the
    // data.
    const Bytes cut = truncated(bytes, 18 + 20);
    FILE *stream = open_faulty_stream(cut, {0, true});
    ASSERT_NE(stream, nullptr);
    // At verbosity 0 the ID is skipped by seeking, which is the call this stream refuses.
    Decoded quiet = decode_stream(stream, 0, 0);
    std::fclose(stream);
    EXPECT_EQ(quiet.image, nullptr);
    EXPECT_EQ(quiet.error, "TGA: Cannot skip ID field in \"pic.tga\"");
    EXPECT_EQ(quiet.out, "");

    // While verbose the field is read instead: the short read is reported and
    // decoding goes on until the pixel rows find no data.
    stream = open_faulty_stream(cut, {0, true});
    // A second stream over the same bytes is needed, since the first was closed above.
    ASSERT_NE(stream, nullptr);
    Decoded loud = decode_stream(stream, 0, 1);
    std::fclose(stream);
    EXPECT_EQ(loud.image, nullptr);
    // The missing ID bytes are reported where the ID line would stand, and the header lines follow
    // as usual. The read has used up the 20 bytes there were, so the first row fails at 38, the
    // end of the file.
    EXPECT_EQ(loud.out,
              "TGA: found Original TGA\n"
              "TGA: idLength=200, colorMapType=0\n"
              "TGA: Cannot read ID field in \"pic.tga\"\n"
              "TGA: width=4, height=4, bpp=24\n"
              "TGA: vertical reversed\n"
              "TGA: 24 bit color image\n"
              "TGA: error reading (ftell == 38, width=4)\n");
}

}  // namespace
}  // namespace reader_test
