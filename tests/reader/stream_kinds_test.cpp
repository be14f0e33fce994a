// The reader over every kind of stream a caller may hand it: a file with
// stdio's default buffer and with the loader's, an unbuffered file, a memory
// stream (fmemopen), and cookie streams, one of which hands out a single
// byte per read so that every packet straddles a refill of the buffer. On
// each, rows and messages are the same, and the position is exact after
// every row, so a caller's own data behind the image reads on correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "input_file.h"
#include "reader_support.h"

namespace reader_test {
namespace {

// A cookie stream that hands out at most chunk bytes per read.
FILE *open_cookie(const Bytes &bytes, size_t chunk) {
    StreamFaults faults;
    faults.chunk = chunk;
    return open_faulty_stream(bytes, faults);
}

// An open stream over bytes, closed (and its buffer freed) on destruction.
class Stream {
public:
    FILE *get() const { return file_; }
    ~Stream() {
        if (file_ != nullptr) std::fclose(file_);
    }

    FILE *file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    Bytes memory_;  // what an fmemopen stream reads
};

struct StreamKind {
    const char *name;
    std::function<void(const Bytes &, Stream *)> open;
};

// A stream over a file holding the bytes, opened for reading with nothing
// read yet, so that its buffer may still be set (setvbuf).
FILE *temporary_file(const Bytes &bytes) {
    const char *folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder ? folder : "/tmp") +
                       "/stream_kinds.XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) return nullptr;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    FILE *file = close(fd) == 0 && written ? std::fopen(name.c_str(), "rb") : nullptr;
    unlink(name.c_str());
    return file;
}

const StreamKind kStreamKinds[] = {
    {"FileDefaultBuffer", [](const Bytes &b, Stream *s) { s->file_ = temporary_file(b); }},
    {"FileLoaderBuffer",
     [](const Bytes &b, Stream *s) {
         s->buffer_.reset(new char[tga_reader::kInputBufferSize]);
         s->file_ = temporary_file(b);
         if (s->file_ != nullptr) tga_reader::setup_input_file(s->file_, s->buffer_.get());
     }},
    {"FileUnbuffered",
     [](const Bytes &b, Stream *s) {
         s->file_ = temporary_file(b);
         if (s->file_ != nullptr) std::setvbuf(s->file_, nullptr, _IONBF, 0);
     }},
    {"MemoryStream",
     [](const Bytes &b, Stream *s) {
         s->memory_ = b;
         s->file_ = fmemopen(s->memory_.data(), s->memory_.size(), "rb");
     }},
    {"CookieOneBytePerRead", [](const Bytes &b, Stream *s) { s->file_ = open_cookie(b, 1); }},
    {"CookieOddChunks", [](const Bytes &b, Stream *s) { s->file_ = open_cookie(b, 37); }},
};

void PrintTo(const StreamKind &k, std::ostream *os) { *os << k.name; }

// Elements in runs of 1 to 9 with now and then a long one, as in a grainy
// picture, and the packets that encode them across row ends.
struct Packed {
    int size;
    int width;
    int height;
    Bytes elements;
    Bytes packets;
};

Packed make_packed(int size, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Packed p{size, width, height, {}, {}};
    const size_t bytes = size_t(size) * size_t(width) * size_t(height);
    while (p.elements.size() < bytes) {
        const size_t repeat = random() % 8 == 0 ? 1 + random() % 300 : 1 + random() % 9;
        Bytes element(size_t(size), 0);
        for (auto &b : element) b = uint8_t(random() % 3);
        for (size_t i = 0; i < repeat && p.elements.size() < bytes; ++i)
            p.elements.insert(p.elements.end(), element.begin(), element.end());
    }
    p.packets = tga_writer::rle_encode(p.elements.data(), p.elements.size() / size_t(size), size, 0);
    return p;
}

// Turns every other raw packet of one element into the run of one that some
// encoders write: the same bytes but for the header's kind bit.
void add_runs_of_one(Packed *p) {
    bool flip = false;
    for (size_t at = 0; at < p->packets.size();) {
        const unsigned header = p->packets[at];
        if (header == 0 && (flip = !flip)) p->packets[at] = 0x80;
        at += 1 + ((header & 0x80) ? 1 : (header & 0x7F) + 1) * size_t(p->size);
    }
}

// Where each packet ends in the packet bytes, with the element it ends before.
struct PacketEnd {
    size_t element;
    long offset;
};

std::vector<PacketEnd> packet_ends(const Packed &p) {
    std::vector<PacketEnd> ends;
    size_t element = 0, at = 0;
    while (at < p.packets.size()) {
        const unsigned header = p.packets[at++];
        const size_t count = (header & 0x7F) + 1;
        at += (header & 0x80) ? size_t(p.size) : count * size_t(p.size);
        element += count;
        ends.push_back({element, long(at)});
    }
    return ends;
}

// After a row the stream stands just behind the packet that holds the row's
// last element.
long position_after_row(const std::vector<PacketEnd> &ends, size_t lastElement) {
    for (const PacketEnd &e : ends)
        if (e.element > lastElement) return e.offset;
    return -1;
}

class StreamKindTest : public testing::TestWithParam<StreamKind> {
protected:
    void SetUp() override {
        tgaVerbose = 0;
        tgaTotal = 0;
    }
    void TearDown() override { tgaVerbose = 0; }

    void open(const Bytes &bytes, Stream *stream) {
        GetParam().open(bytes, stream);
        ASSERT_NE(stream->get(), nullptr);
    }

    // Decodes bytes from a plain file (the reference) and from this kind of
    // stream, each with tgaTotal counted from 0.
    void decode_both(const Bytes &bytes, int flip, unsigned verbose, Decoded *reference,
                     Decoded *got) {
        tgaTotal = 0;
        *reference = decode(bytes, flip, verbose);
        Stream stream;
        open(bytes, &stream);
        if (HasFatalFailure()) return;
        tgaTotal = 0;
        *got = decode_stream(stream.get(), flip, verbose);
    }
};

// rle_fread row by row on a stream that holds more data after the image:
// every row right, the position after every row exact, and the caller's own
// data read on from there.
TEST_P(StreamKindTest, RowByRowPositionsAndTheDataBehind) {
    const Bytes behind = {'a', 'f', 't', 'e', 'r', 0, 0xFF, 0x80};
    for (int size : {1, 3, 4}) {
        for (int width : {5, 61, 1000}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", width " + std::to_string(width));
            const Packed p = make_packed(size, width, 4000 / width + 3, unsigned(size * width));
            const std::vector<PacketEnd> ends = packet_ends(p);
            Bytes data = p.packets;
            data.insert(data.end(), behind.begin(), behind.end());
            for (unsigned verbose : {0u, 2u}) {
                SCOPED_TRACE("verbose " + std::to_string(verbose));
                Stream stream;
                open(data, &stream);
                RleState state = {nullptr, 0, 0};
                const size_t stride = size_t(size) * size_t(width);
                Bytes row(stride);
                tgaVerbose = verbose;
                const std::string out = printed_by([&] {
                    for (int r = 0; r < p.height; ++r) {
                        ASSERT_EQ(rle_fread(&state, row.data(), size, width, stream.get()), width)
                            << "row " << r;
                        ASSERT_EQ(0, std::memcmp(row.data(), p.elements.data() + r * stride,
                                                 stride))
                            << "row " << r;
                        ASSERT_EQ(std::ftell(stream.get()),
                                  position_after_row(ends, (r + 1) * size_t(width) - 1))
                            << "row " << r;
                    }
                });
                tgaVerbose = 0;
                std::free(state.carry);
                EXPECT_EQ(out.empty(), verbose == 0);
                Bytes rest(behind.size() + 1);
                EXPECT_EQ(std::fread(rest.data(), 1, rest.size(), stream.get()), behind.size());
                EXPECT_EQ(Bytes(rest.begin(), rest.begin() + long(behind.size())), behind);
            }
        }
    }
}

// A whole file through read_tga: the same pixels, the same messages at every
// verbosity (the trailing-data check included), whatever the stream.
TEST_P(StreamKindTest, WholeFilesDecodeAndReportAlike) {
    for (int size : {1, 3, 4}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Packed p = make_packed(size, 77, 40, unsigned(100 + size));
        tga_writer::TgaFile f;
        f.imageType = size == 1 ? 11 : 10;
        f.width = uint16_t(p.width);
        f.height = uint16_t(p.height);
        f.bpp = uint8_t(8 * size);
        f.descriptor = tga_writer::kTopFirst;
        f.pixelData = p.packets;
        f.trailing = Bytes(30, 7);
        const Bytes bytes = tga_writer::serialize(f);
        for (unsigned verbose : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE("verbose " + std::to_string(verbose));
            Decoded reference, got;
            decode_both(bytes, 1, verbose, &reference, &got);
            ASSERT_TRUE(got.image);
            EXPECT_EQ(pixel_bytes(*got.image), p.elements);
            EXPECT_EQ(got.out, reference.out);
            if (verbose >= 1) {
                EXPECT_NE(got.out.find("TGA: too much input data, ignoring extra...\n"),
                          std::string::npos);
            }
        }
    }
}

// Files cut inside a header, inside a run's element and inside a raw
// packet's data: the message and the position in it are the same on every
// stream.
TEST_P(StreamKindTest, CutFilesFailAlike) {
    const Packed p = make_packed(3, 50, 20, 5);
    const std::vector<PacketEnd> ends = packet_ends(p);
    tga_writer::TgaFile f;
    f.imageType = 10;
    f.width = uint16_t(p.width);
    f.height = uint16_t(p.height);
    f.bpp = 24;
    f.pixelData = p.packets;
    const Bytes whole = tga_writer::serialize(f);
    const size_t pixelStart = whole.size() - p.packets.size();

    // One cut of each kind, found in the middle of the packets.
    size_t atHeader = 0, inRun = 0, inRaw = 0;
    for (size_t i = ends.size() / 2; i + 1 < ends.size(); ++i) {
        const size_t start = size_t(ends[i].offset);
        const bool run = (p.packets[start] & 0x80) != 0;
        if (atHeader == 0) atHeader = start;
        if (run && inRun == 0) inRun = start + 2;
        if (!run && inRaw == 0) inRaw = start + 2;
    }
    ASSERT_TRUE(atHeader && inRun && inRaw) << atHeader << " " << inRun << " " << inRaw;
    const struct {
        size_t cut;
        const char *message;
    } cuts[] = {
        {atHeader, "TGA: hit EOF while looking for count\n"},
        {inRun, "element RLE packet\n"},
        {inRaw, "element raw packet\n"},
    };
    for (const auto &c : cuts) {
        const size_t length = pixelStart + c.cut;
        SCOPED_TRACE("cut at " + std::to_string(length));
        // At least 26 bytes more than the header, so that the footer reads.
        const Bytes bytes(whole.begin(), whole.begin() + long(length));
        for (unsigned verbose : {0u, 1u, 3u}) {
            Decoded reference, got;
            decode_both(bytes, 0, verbose, &reference, &got);
            EXPECT_FALSE(got.image);
            EXPECT_EQ(got.out, reference.out) << "verbose " << verbose;
            if (verbose == 1) {
                EXPECT_NE(got.out.find(c.message), std::string::npos) << got.out;
                EXPECT_NE(got.out.find("(ftell == " + std::to_string(length) + ","),
                          std::string::npos)
                    << got.out;
            }
        }
    }
}

// A caller that looked at the first header with fgetc and pushed it back
// with ungetc, or pushed back another byte in place of one it read: the
// reader takes the pushed-back byte first, then the rest.
TEST_P(StreamKindTest, PushedBackBytesComeFirst) {
    const Packed p = make_packed(1, 40, 30, 77);
    for (bool sameByte : {true, false}) {
        SCOPED_TRACE(sameByte ? "same byte" : "another byte");
        Bytes data = p.packets;
        if (!sameByte) data[0] ^= 0x55;  // the stream holds another byte there
        Stream stream;
        open(data, &stream);
        ASSERT_EQ(std::fgetc(stream.get()), data[0]);
        ASSERT_EQ(std::ungetc(p.packets[0], stream.get()), p.packets[0]);
        RleState state = {nullptr, 0, 0};
        Bytes all;
        Bytes row(size_t(p.width));
        for (int r = 0; r < p.height; ++r) {
            ASSERT_EQ(rle_fread(&state, row.data(), 1, p.width, stream.get()), p.width);
            all.insert(all.end(), row.begin(), row.end());
        }
        std::free(state.carry);
        EXPECT_EQ(all, p.elements);
        EXPECT_EQ(std::fgetc(stream.get()), EOF);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamKindTest, testing::ValuesIn(kStreamKinds),
                         [](const testing::TestParamInfo<StreamKind> &info) {
                             return std::string(info.param.name);
                         });

// Large images of short packets, decoded at verbosity 0 (packets taken whole
// from the stream's buffer where they fit) and at verbosity 2 (each packet on
// its own): the same rows at every width, through buffers of several sizes.
TEST(BufferedPackets, AgreeWithPacketByPacketDecoding) {
    for (int size : {1, 3, 4}) {
        for (int width : {1, 16, 17, 129, 4099}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", width " + std::to_string(width));
            Packed p = make_packed(size, width, 200000 / (width * size) + 2,
                                   unsigned(7 * width + size));
            add_runs_of_one(&p);
            for (size_t bufferSize : {size_t(4096), size_t(1000), tga_reader::kInputBufferSize}) {
                SCOPED_TRACE("buffer " + std::to_string(bufferSize));
                std::unique_ptr<char[]> buffer(new char[bufferSize]);
                FILE *file = temporary_file(p.packets);
                ASSERT_NE(file, nullptr);
                std::setvbuf(file, buffer.get(), _IOFBF, bufferSize);
                RleState state = {nullptr, 0, 0};
                const size_t stride = size_t(size) * size_t(width);
                Bytes row(stride + 64, 0xEE);
                int wrongRow = -1;
                printed_by([&] {
                    for (int r = 0; r < p.height && wrongRow < 0; ++r) {
                        tgaVerbose = r % 2 == 0 ? 0 : 2;
                        if (rle_fread(&state, row.data(), size, width, file) != width ||
                            std::memcmp(row.data(), p.elements.data() + r * stride, stride) != 0)
                            wrongRow = r;
                        tgaVerbose = 0;
                    }
                });
                EXPECT_EQ(wrongRow, -1);
                // Nothing beyond the row is written.
                EXPECT_EQ(Bytes(row.begin() + long(stride), row.end()), Bytes(64, 0xEE));
                EXPECT_EQ(std::ftell(file), long(p.packets.size()));
                std::free(state.carry);
                std::fclose(file);
            }
        }
    }
}

}  // namespace
}  // namespace reader_test
