// Whole transcripts of successful decodes at each verbosity, the ID field
// line, the trailing-data line and the running byte total.
#include <gtest/gtest.h>

#include "reader_support.h"

namespace reader_test {
namespace {

using tga_writer::TgaFile;

// Stored top first, yet decoded with flip 1 in the transcripts, which is why they expect "vertical
// flip requested" and no "vertical reversed" line. Each of the two rows is 2 pixels of 3 bytes, so
// a counted decode adds 6 twice, 12 in all; the running-total tests rest on that number.
TgaFile top_first_true_colour() {
    TgaFile f = plain_true_colour(2, 2);
    f.descriptor = tga_writer::kTopFirst;
    return f;
}

// Grey 3 x 2 stored bottom first as a run of 4 and a raw packet of 2, so that
// the run crosses the end of the first row.
TgaFile grey_runs_across_rows() {
    TgaFile f;
    f.imageType = 11;
    f.width = 3;
    f.height = 2;
    f.bpp = 8;
    // 0x83 has the top bit set, so it is a run, and its low seven bits hold the count less one: 3
    // + 1 = 4 elements of value 1. 0x01 is a raw packet of 1 + 1 = 2 elements. Together they make
    // exactly the 6 pixels of the picture.
    f.pixelData = {0x83, 1, 0x01, 2, 3};
    // The footer has two visible effects: the first line says "New TGA", and its bytes are left
    // over behind the pixels, which brings the extra-data line.
    f.footer = true;
    return f;
}

// One small picture that draws several lines at once: the ID line, the horizontal line, the
// palette line and the map line. The index of 1 and the two stored entries give the "(1 + 2)"
// there, and the pixels 1 and 2 name those two entries. Being top first, it prints no vertical
// line.
TgaFile indexed_with_id() {
    TgaFile f;
    f.id = "hello";
    f.imageType = 1;
    f.colorMapType = 1;
    f.colorMapIndex = 1;
    f.colorMapLength = 2;
    f.colorMapSize = 24;
    f.colorMap = counting(6);
    f.width = 2;
    f.height = 1;
    f.bpp = 8;
    f.descriptor = tga_writer::kTopFirst | tga_writer::kRightToLeft;
    f.pixelData = {1, 2};
    f.footer = true;
    return f;
}

struct Transcript {
    const char *name;
    TgaFile file;
    int flip;
    unsigned verbose;
    std::string out;  // with tgaTotal 0 before
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Transcript &c, std::ostream *os) { *os << c.name; }

// The expected text is put together from shared pieces, so that each verbosity shows what it adds:
// nothing at 0, the description at 1, the row totals at 2, the packets at 3. Uncompressed rows
// have no packets, so their texts for 2 and 3 are equal.
std::vector<Transcript> transcripts() {
    const char *plainLines =
        "TGA: found Original TGA\n"
        "TGA: idLength=0, colorMapType=0\n"
        "TGA: width=2, height=2, bpp=24\n"
        "TGA: vertical flip requested\n"
        "TGA: 24 bit color image\n";
    const char *plainTotals = "TGA: std_fread 6 (total 6)\nTGA: std_fread 6 (total 12)\n";
    // In the run-length totals the first row asks for 3 elements but its packet yields 4. The
    // spare one is carried over, so the second row needs only 2 more: "3/4", then "3/2", and a
    // total of 6.
    const char *greyLines =
        "TGA: found New TGA\n"
        "TGA: idLength=0, colorMapType=0\n"
        "TGA: width=3, height=2, bpp=8\n"
        "TGA: vertical reversed\n"
        "TGA: run-length encoded\n"
        "TGA: 8 bit grayscale image\n";
    // Expected after the row lines, so it has to be appended last at each verbosity.
    const char *extra = "TGA: too much input data, ignoring extra...\n";
    return {
        {"PlainQuiet", top_first_true_colour(), 1, 0, ""},
        {"PlainOne", top_first_true_colour(), 1, 1, plainLines},
        {"PlainTwo", top_first_true_colour(), 1, 2, (std::string(plainLines) + plainTotals)},
        {"PlainThree", top_first_true_colour(), 1, 3, (std::string(plainLines) + plainTotals)},
        {"RunLengthQuiet", grey_runs_across_rows(), 0, 0, ""},
        {"RunLengthOne", grey_runs_across_rows(), 0, 1, (std::string(greyLines) + extra)},
        {"RunLengthTwo", grey_runs_across_rows(), 0, 2,
         (std::string(greyLines) +
          "TGA: rle_fread 3/4 (total 4)\n"
          "TGA: rle_fread 3/2 (total 6)\n" + extra)},
        {"RunLengthThree", grey_runs_across_rows(), 0, 3,
         (std::string(greyLines) +
          "TGA: RLE packet 4/4\n"
          "TGA: rle_fread 3/4 (total 4)\n"
          "TGA: raw packet 2/6\n"
          "TGA: rle_fread 3/2 (total 6)\n" + extra)},
        {"IndexedWithIdField", indexed_with_id(), 0, 1,
         "TGA: found New TGA\n"
         "TGA: idLength=5, colorMapType=1\n"
         "TGA: ID field: \"hello\"\n"
         "TGA: width=2, height=1, bpp=8\n"
         "TGA: horizontal reversed\n"
         "TGA: 8 bit indexed image (24 bit palette)\n"
         "TGA: reading color map (1 + 2) * (24 / 8)\n"
         "TGA: too much input data, ignoring extra...\n"},
    };
}

class TranscriptTest : public testing::TestWithParam<Transcript> {};

TEST_P(TranscriptTest, PrintsExactlyTheseLines) {
    const Transcript &t = GetParam();
    // The total is a global that outlives a decode. Without this reset the totals at verbosity 2
    // and 3 would depend on which cases ran before.
    tgaTotal = 0;
    Decoded d = decode(tga_writer::serialize(t.file), t.flip, t.verbose);
    ASSERT_NE(d.image, nullptr) << d.error;
    EXPECT_EQ(d.out, t.out);
}

INSTANTIATE_TEST_SUITE_P(Verbosity, TranscriptTest, testing::ValuesIn(transcripts()),
                         [](const testing::TestParamInfo<Transcript> &info) {
                             return info.param.name;
                         });

// The ID line shows the bytes up to the first zero, right-aligned to the
// field's length; while quiet the field is skipped by its length.
struct IdCase {
    const char *name;
    std::string id;
    std::string shown;
};

void PrintTo(const IdCase &c, std::ostream *os) { *os << c.name; }

// Strings with a zero inside need the constructor that takes a length, since the literal alone
// would end at the zero. "ab\0cd" shows 2 of its 5 bytes, hence three spaces in front. 255 is the
// longest ID the one-byte length can state.
const IdCase kIds[] = {
    {"Text", "hello", "hello"},
    {"OneByte", "a", "a"},
    {"StopsAtZero", std::string("ab\0cd", 5), "   ab"},
    {"LeadingZero", std::string("\0xyz", 4), "    "},
    {"Longest", std::string(255, 'x'), std::string(255, 'x')},
    {"LongestWithSpaces", std::string(254, ' ') + "!", std::string(254, ' ') + "!"},
};

class IdFieldTest : public testing::TestWithParam<IdCase> {};

TEST_P(IdFieldTest, IsShownWhileVerboseAndSkippedWhileQuiet) {
    const IdCase &c = GetParam();
    TgaFile f = plain_true_colour(2, 2);
    f.id = c.id;
    const Bytes file = tga_writer::serialize(f);
    for (unsigned verbose : {0u, 1u}) {
        Decoded d = decode(file, 0, verbose);
        ASSERT_NE(d.image, nullptr) << d.error;
        // Pixels follow the ID field, so a field read or skipped by the wrong length would shift
        // them.
        EXPECT_EQ(pixel_bytes(*d.image), f.pixelData);
        const std::string line = "TGA: ID field: \"" + c.shown + "\"\n";
        if (verbose == 0) {
            EXPECT_EQ(d.out, "");
        } else {
            // idLength is the stored length, 5 for "ab\0cd", although only two of its characters
            // are shown.
            EXPECT_EQ(d.out, "TGA: found Original TGA\n"
                             "TGA: idLength=" + std::to_string(c.id.size()) + ", colorMapType=0\n" +
                                 line +
                                 "TGA: width=2, height=2, bpp=24\n"
                                 "TGA: vertical reversed\n"
                                 "TGA: 24 bit color image\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, IdFieldTest, testing::ValuesIn(kIds),
                         [](const testing::TestParamInfo<IdCase> &info) { return info.param.name; });

TEST(TrailingData, OneExtraByteIsReportedAndIgnored) {
    TgaFile f = plain_true_colour(3, 3);
    const Bytes exact = tga_writer::serialize(f);
    f.trailing = {0};
    const Bytes longer = tga_writer::serialize(f);
    Decoded a = decode(exact, 0, 1);
    Decoded b = decode(longer, 0, 1);
    ASSERT_NE(a.image, nullptr);
    ASSERT_NE(b.image, nullptr);
    EXPECT_EQ(pixel_bytes(*a.image), pixel_bytes(*b.image));
    EXPECT_EQ(a.out.find("too much input"), std::string::npos) << a.out;
    // Comparing with the shorter file's whole output shows that the extra byte adds this one line,
    // at the end, and changes nothing before it.
    EXPECT_EQ(b.out, a.out + "TGA: too much input data, ignoring extra...\n");
    EXPECT_EQ(decode(longer, 0, 0).out, "");
}

// The total runs on across images and is left alone below verbosity 2.
TEST(Total, AccumulatesAcrossCallsOnlyWhenCounting) {
    const Bytes file = tga_writer::serialize(top_first_true_colour());
    tgaTotal = 0;
    decode(file, 0, 2);
    EXPECT_EQ(tgaTotal, 12);
    // Starts from the 12 left by the first decode, so its two rows report 18 and 24.
    Decoded second = decode(file, 0, 2);
    EXPECT_EQ(tgaTotal, 24);
    EXPECT_NE(second.out.find("TGA: std_fread 6 (total 18)\nTGA: std_fread 6 (total 24)\n"),
              std::string::npos)
        << second.out;
    // One plain and one run-length decode at verbosity 1, because the two row readers count
    // separately.
    decode(file, 0, 1);
    decode(tga_writer::serialize(grey_runs_across_rows()), 0, 1);
    EXPECT_EQ(tgaTotal, 24);
    // Adds the 6 one-byte elements of the grey picture: 24 + 6 = 30.
    decode(tga_writer::serialize(grey_runs_across_rows()), 0, 3);
    EXPECT_EQ(tgaTotal, 30);
}

// Short plain rows still count the bytes that were asked for.
TEST(Total, CountsRequestedBytesOfAShortRow) {
    Bytes file = tga_writer::serialize(plain_true_colour(2, 2));
    // Leaves 29 of 30 bytes, so the second row finds 5 of its 6. The total still grows by 6, and
    // the count line comes before the error line.
    file.pop_back();
    tgaTotal = 0;
    Decoded d = decode(file, 0, 2);
    EXPECT_EQ(d.image, nullptr);
    EXPECT_EQ(tgaTotal, 12);
    EXPECT_EQ(d.out,
              "TGA: found Original TGA\n"
              "TGA: idLength=0, colorMapType=0\n"
              "TGA: width=2, height=2, bpp=24\n"
              "TGA: vertical reversed\n"
              "TGA: 24 bit color image\n"
              "TGA: std_fread 6 (total 6)\n"
              "TGA: std_fread 6 (total 12)\n"
              "TGA: error reading (ftell == 29, width=2)\n");
}

}  // namespace
}  // namespace reader_test
