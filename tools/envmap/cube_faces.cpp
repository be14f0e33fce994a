/*
 * Keeps decoded faces in their stored layout and turns them only through coordinates.
 * read_cube_faces fills a CubeFaces through one FaceSink per face, and stream_cube_cross reads it
 * back as the rows of one picture. Orientation and quarter turn are folded into a FacePlacement,
 * so no turned copy of a face is made. Reading must have succeeded before the cross is streamed,
 * as the stored rows are then indexed unchecked.
 */
#include "cube_faces.h"

#include <algorithm>

#include "escape.h"

namespace envmap {

namespace {

// The six faces are kept whole, so their side is held to this: at most
// 1.5 GiB of 8-bit faces, 6 GiB of linear ones. Their cross of 4 x 3 faces
// stays within the pixels a picture may have.
constexpr int kMostFaceSide = 8192;
// The cross at this limit is 32768 x 24576, or 805,306,368 pixels.
static_assert(uint64_t(kMostFaceSide) * kMostFaceSide * 12 <= kMaxStreamPixels, "the cross must be convertible");

// Upright pixel (u, v) of an n x n face as stored under each EXIF
// orientation (see PictureInfo): stored column and row.
FacePlacement orientation_placement(int orientation, int n) {
    // Columns and rows run from 0 to last, so a mirrored axis is last minus the coordinate. With n
    // = 4, orientation 6 reads upright (1, 0) from stored column 0, row 3 - 1 = 2.
    const int last = n - 1;
    switch (orientation) {
    case 2: return {-1, 0, last, 0, 1, 0};
    case 3: return {-1, 0, last, 0, -1, last};
    case 4: return {1, 0, 0, 0, -1, last};
    case 5: return {0, 1, 0, 1, 0, 0};
    case 6: return {0, 1, 0, -1, 0, last};
    case 7: return {0, -1, last, -1, 0, last};
    case 8: return {0, -1, last, 1, 0, 0};
    default: return {1, 0, 0, 0, 1, 0};
    }
}

// Pixel (x, y) of the face turned clockwise by quarterTurns, as upright
// column and row: a quarter turn takes the upright left column to the top.
FacePlacement turn_placement(int quarterTurns, int n) {
    const int last = n - 1;
    // Only the low two bits count, so 4 is no turn and -1 is three. For one turn with n = 4, the
    // top left pixel (0, 0) reads column 0, row 3, the upright bottom left.
    switch (quarterTurns & 3) {
    case 1: return {0, 1, 0, -1, 0, last};
    case 2: return {-1, 0, last, 0, -1, last};
    case 3: return {0, -1, last, 1, 0, 0};
    default: return {1, 0, 0, 0, 1, 0};
    }
}

// outer's reading of inner's result.
FacePlacement composed(const FacePlacement &o, const FacePlacement &i) {
    // Substitutes i's column and row into o's formulas, so i is applied to the pixel first.
    // Orientation 6 with one quarter turn and n = 4 gives column 3 - x, row 3 - y: a half turn.
    return {o.ax * i.ax + o.bx * i.ay, o.ax * i.bx + o.bx * i.by, o.ax * i.cx + o.bx * i.cy + o.cx,
            o.ay * i.ax + o.by * i.ay, o.ay * i.bx + o.by * i.by, o.ay * i.cx + o.by * i.cy + o.cy};
}

// Keeps one face's rows, refusing it from its header when it cannot join
// the faces already read.
class FaceSink : public RowSink {
public:
    FaceSink(StoredFace &face, const CubeFaces &cube, const std::string &firstFile)
        : face_(face), cube_(cube), firstFile_(firstFile) {}

    std::string begin(const PictureInfo &info) override {
        const int width = info.upright_width(), height = info.upright_height();
        const std::string shape = std::to_string(width) + " x " + std::to_string(height);
        if (width != height) return "a face must be square, not " + shape;
        if (width > kMostFaceSide)
            return "a face of " + shape + " is larger than the " + std::to_string(kMostFaceSide) + " x " +
                   std::to_string(kMostFaceSide) + " make_map takes";
        // A side of 0 means no face has been read yet, so the first face passes both comparisons.
        if (cube_.side != 0 && width != cube_.side)
            return "the face is " + shape + ", unlike the " + std::to_string(cube_.side) + " x " +
                   std::to_string(cube_.side) + " of \"" + escaped(firstFile_) + "\"";
        if (cube_.side != 0 && info.samples != cube_.samples)
            return std::string(info.samples == Samples::Linear ? "a linear-light" : "an 8-bit") + " " +
                   info.format + " face with " +
                   (cube_.samples == Samples::Linear ? "linear-light" : "8-bit") + " ones (\"" +
                   escaped(firstFile_) + "\"): the six faces must be all 8-bit or all linear-light";
        face_.info = info;
        if (face_.info.orientation < 1 || face_.info.orientation > 8) face_.info.orientation = 1;
        scale_ = float(info.linearScale > 0 ? info.linearScale : 1);
        // Only the table of rows is sized here, by the stored height. Each row gets its pixels
        // when it arrives, in whatever order.
        if (info.samples == Samples::Linear) face_.linearRows.resize(size_t(info.height));
        else face_.srgbRows.resize(size_t(info.height));
        return "";
    }
    void srgb_row(int y, const uint8_t *rgba) override {
        face_.srgbRows[size_t(y)].assign(rgba, rgba + size_t(face_.info.width) * 4);
    }
    void linear_row(int y, const float *rgba) override {
        std::vector<float> &row = face_.linearRows[size_t(y)];
        row.assign(rgba, rgba + size_t(face_.info.width) * 4);
        for (size_t i = 0; i < row.size(); i += 4)
            for (size_t c = 0; c < 3; ++c) row[i + c] *= scale_;
    }
    void srgb_part(int y, int x, int step, int count, const uint8_t *rgba) override {
        put_part(face_.srgbRows[size_t(y)], x, step, count, rgba, [](uint8_t v) { return v; });
    }
    void linear_part(int y, int x, int step, int count, const float *rgba) override {
        put_part(face_.linearRows[size_t(y)], x, step, count, rgba, [this](float v) { return v * scale_; });
    }

private:
    // Puts a part's pixels into their row, made whole at its first part;
    // colour (not alpha) through scaled.
    template <typename Sample, typename Scale>
    void put_part(std::vector<Sample> &row, int x, int step, int count, const Sample *rgba, const Scale &scaled) {
        // Later parts of the row find it at full length, so this keeps the pixels already put
        // there. With x = 4 and step = 8, the part's second pixel lands on pixel 12, sample 48.
        row.resize(size_t(face_.info.width) * 4);
        for (int i = 0; i < count; ++i, rgba += 4) {
            Sample *out = row.data() + (size_t(x) + size_t(i) * size_t(step)) * 4;
            for (int c = 0; c < 3; ++c) out[c] = scaled(rgba[c]);
            out[3] = rgba[3];
        }
    }

    StoredFace &face_;
    const CubeFaces &cube_;
    const std::string &firstFile_;
    float scale_ = 1;
};

// Copies the n pixels of row y of the placed face into out.
template <typename Sample>
void place_row(const std::vector<std::vector<Sample>> &rows, const FacePlacement &p, int n, int y,
               Sample *out) {
    // y is fixed for the row, so its terms are folded in once. The stored row is still looked up
    // per pixel, because under a quarter turn it changes with x.
    const int cx = p.bx * y + p.cx, cy = p.by * y + p.cy;
    for (int x = 0; x < n; ++x, out += 4) {
        const Sample *from = rows[size_t(p.ay * x + cy)].data() + size_t(p.ax * x + cx) * 4;
        std::copy(from, from + 4, out);
    }
}

template <typename Sample>
const std::vector<std::vector<Sample>> &rows_of(const StoredFace &face);
template <>
const std::vector<std::vector<uint8_t>> &rows_of(const StoredFace &face) {
    return face.srgbRows;
}
template <>
const std::vector<std::vector<float>> &rows_of(const StoredFace &face) {
    return face.linearRows;
}

template <typename Sample>
void stream_rows(const CubeFaces &cube, const std::array<FacePlacement, kCubeFaces> &placements,
                 Sample opaque, RowSink &sink) {
    const int n = cube.side;
    // The cells of each band of the cross, left to right; -1 is empty.
    const int bands[3][4] = {{-1, kUp, -1, -1}, {kLeft, kFront, kRight, kBack}, {-1, kDown, -1, -1}};
    // One buffer serves all rows: four cells of n pixels of four samples. A sink must take what it
    // needs before returning, since the next row overwrites it.
    std::vector<Sample> row(size_t(n) * 16);
    for (int y = 0; y < 3 * n; ++y) {
        for (int cell = 0; cell < 4; ++cell) {
            Sample *out = row.data() + size_t(cell) * n * 4;
            // With n = 256, y = 600 is band 2, row 88, where cell 1 shows the down face.
            const int face = bands[y / n][cell];
            if (face >= 0) {
                place_row(rows_of<Sample>(cube.faces[face]), placements[face], n, y % n, out);
                continue;
            }
            for (int x = 0; x < n; ++x, out += 4) out[0] = out[1] = out[2] = 0, out[3] = opaque;
        }
        if constexpr (sizeof(Sample) == 1) sink.srgb_row(y, row.data());
        else sink.linear_row(y, row.data());
    }
}

}  // namespace

// The output pixel goes back through the turn to an upright position, then through the orientation
// to a stored one. Swapping the two would turn mirrored faces the wrong way.
FacePlacement StoredFace::placement(int quarterTurns) const {
    return composed(orientation_placement(info.orientation, side()), turn_placement(quarterTurns, side()));
}

std::string read_cube_faces(const FaceFiles &names, const FaceDecode &decode, CubeFaces *cube, int *failed) {
    *cube = CubeFaces();
    std::vector<std::string> formats;
    for (int face = 0; face < kCubeFaces; ++face) {
        // The sink checks against *cube, whose side and samples are set below only after a face
        // succeeds. That makes face 0 the reference, and names[0] the file quoted in refusals.
        FaceSink sink(cube->faces[face], *cube, names[0]);
        const std::string error = decode(face, sink);
        if (!error.empty()) {
            *cube = CubeFaces();
            *failed = face;
            return error;
        }
        const PictureInfo &info = cube->faces[face].info;
        cube->side = info.width;
        cube->samples = info.samples;
        if (std::find(formats.begin(), formats.end(), info.format) == formats.end())
            formats.push_back(info.format);
    }
    // Three formats read "A, B and C", in the order first met.
    for (size_t i = 0; i < formats.size(); ++i)
        cube->format += (i == 0 ? "" : i + 1 == formats.size() ? " and " : ", ") + formats[i];
    return "";
}

std::string stream_cube_cross(const CubeFaces &cube, int upQuarterTurns, int downQuarterTurns, RowSink &sink) {
    // No orientation or scale is set: the placements turn the rows, and FaceSink has already
    // multiplied in each file's scale, so passing one on would apply it twice.
    PictureInfo info;
    info.width = 4 * cube.side;
    info.height = 3 * cube.side;
    info.samples = cube.samples;
    info.format = cube.format;
    const std::string refusal = sink.begin(info);
    if (!refusal.empty()) return refusal;
    std::array<FacePlacement, kCubeFaces> placements;
    for (int face = 0; face < kCubeFaces; ++face)
        placements[face] = cube.faces[face].placement(face == kUp     ? upQuarterTurns
                                                      : face == kDown ? downQuarterTurns
                                                                      : 0);
    if (cube.samples == Samples::Linear) stream_rows<float>(cube, placements, 1.0f, sink);
    else stream_rows<uint8_t>(cube, placements, 255, sink);
    return "";
}

}  // namespace envmap
