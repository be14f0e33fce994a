// The ID field line with bytes that are not printable ASCII, or a
// backslash: each is shown as \xNN, so a crafted file can neither drive the
// terminal nor fake lines or escapes, while the field keeps its zero-byte
// end and its padding.
#include <gtest/gtest.h>

#include "reader_support.h"

namespace reader_test {
namespace {

struct EscapeCase {
    const char *name;
    std::string id;     // the field's bytes
    std::string shown;  // between the quotes of the line
};

const EscapeCase kCases[] = {
    {"TerminalEscapes", "\x1b]0;owned\x07\x1b[2J\x1b[H",
     "\\x1b]0;owned\\x07\\x1b[2J\\x1b[H"},
    {"FakeLine", "x\nTGA: width=1, height=1, bpp=8\r",
     "x\\x0aTGA: width=1, height=1, bpp=8\\x0d"},
    {"AboveAscii", "\x7f\x80\xc3\xa9\x9b\xff", "\\x7f\\x80\\xc3\\xa9\\x9b\\xff"},
    {"EdgesOfPrintable", "\x1f \x7e\x7f", "\\x1f ~\\x7f"},
    // The text \x1b, not an ESC byte: its backslash is escaped too.
    {"BackslashEscaped", "a\\x1b\\", "a\\x5cx1b\\x5c"},
    // Padding counts the field's bytes, not the escapes printed for them.
    {"EscapeBeforeZero", std::string("\x1b\0zz", 4), "   \\x1b"},
    {"AllEscaped", std::string(255, '\x01'), [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "\\x01";
         return s;
     }()},
};

class IdFieldEscapingTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(IdFieldEscapingTest, ShowsEveryOtherByteAsHex) {
    const EscapeCase &c = GetParam();
    tga_writer::TgaFile f = plain_true_colour(2, 2);
    f.id = c.id;
    const Decoded d = decode(tga_writer::serialize(f), 0, 1);
    ASSERT_NE(d.image, nullptr) << d.error;
    EXPECT_EQ(d.out, "TGA: found Original TGA\n"
                     "TGA: idLength=" + std::to_string(c.id.size()) + ", colorMapType=0\n"
                     "TGA: ID field: \"" + c.shown + "\"\n"
                     "TGA: width=2, height=2, bpp=24\n"
                     "TGA: vertical reversed\n"
                     "TGA: 24 bit color image\n");
    for (char byte : d.out)
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7e)) << int(byte);
}

INSTANTIATE_TEST_SUITE_P(Fields, IdFieldEscapingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EscapeCase> &info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace reader_test
