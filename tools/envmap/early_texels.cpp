#include "early_texels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "resampler.h"

namespace envmap {

namespace {

// Rows of the finest level a piece of early texels is thought to read,
// beyond those its texels' corners lie on.
constexpr int kEarlyRowsSpare = 2;
// Times a piece of early texels is read before it is left for the end.
constexpr int kEarlyTries = 3;
// The rows kept for reading the ring after the last row: the span its
// pieces are thought to read, this many times as high about its middle.
constexpr double kRingRowsKept = 1.5;
// Tiles of texels read early at most: 72 KiB each.
constexpr int kMostEarlyTiles = 1024;
// Texels read in one piece of early work, where they are not in the ring
// (whose texels take far longer each, and come one at a time).
constexpr int kEarlyTexelsAtOnce = 16;

}  // namespace

struct EarlyTexels::Results {
    std::vector<RingRow> ringRows;
    std::vector<uint8_t> ringDone;
    std::vector<std::vector<TexelParts>> tiles;  // by tile, kTile x kTile texels; empty where not read

    bool ring_row(int row, RingRow *read) const {
        if (ringDone.empty() || !ringDone[size_t(row)]) return false;
        *read = ringRows[size_t(row)];
        return true;
    }
    const TexelParts *tile(int index) const {
        return tiles.empty() || tiles[size_t(index)].empty() ? nullptr : tiles[size_t(index)].data();
    }
};

// The pieces, each waiting until the rows it is thought to read are
// complete: a piece first tried on rows [first, last] that reads beyond
// them is tried again once the rows it read are complete too. Rows come
// complete from the top or from the bottom (as stored or flipped), so a
// piece is ready when its rows lie within the complete rows at either end.
struct EarlyTexels::State : RowWatch {
    enum class Stage : uint8_t { Waiting, Again, Done, Left };  // Left: for the end
    struct Piece {
        int first, last;  // rows of the finest level
        int ringRow;      // the ring's row, or -1 for tile
        int tile;
        Stage stage = Stage::Waiting;
        int tries = 0;
    };

    State(const Projection &p, int mapSize, const ViewTurn &viewTurn, int level, int rows)
        : projection(p), size(mapSize), turn(viewTurn), finestLevel(level), height(rows), complete(size_t(rows), 0) {}

    // Whether each row the read touched is complete; the rows that are
    // not are kept for trying again.
    void rows_read(int first, int end) const override {
        for (int y = first; y < end; ++y) {
            if (complete[size_t(y)]) continue;
            blockedFirst = std::min(blockedFirst, y);
            blockedLast = std::max(blockedLast, y);
        }
    }
    void coarser_read() const override { readCoarser = true; }

    bool ready(const Piece &piece) const { return piece.last < prefix || piece.first >= height - suffix; }

    // The next piece ready, or -1. Tiles beyond kMostEarlyTiles are left
    // for the end, so that the texels kept take little memory beside the
    // map's own.
    int next_ready() {
        for (;;) {
            const int piece = next_in_order();
            if (piece < 0 || pieces[size_t(piece)].ringRow >= 0 || tilesBegun < kMostEarlyTiles) {
                if (piece >= 0 && pieces[size_t(piece)].ringRow < 0 && pieces[size_t(piece)].tries == 0) ++tilesBegun;
                return piece;
            }
            pieces[size_t(piece)].stage = Stage::Left;
        }
    }
    int next_in_order() {
        for (size_t i = 0; i < again.size(); ++i)
            if (ready(pieces[size_t(again[i])])) {
                const int piece = again[i];
                again.erase(again.begin() + long(i));
                return piece;
            }
        auto from = [&](const std::vector<int> &order, size_t *next) {
            while (*next < order.size() && pieces[size_t(order[*next])].stage != Stage::Waiting) ++*next;
            return *next < order.size() && ready(pieces[size_t(order[*next])]) ? order[(*next)++] : -1;
        };
        const int piece = from(byLast, &nextByLast);
        return piece >= 0 ? piece : from(byFirst, &nextByFirst);
    }

    const Projection projection;
    const int size;
    const ViewTurn turn;
    const int finestLevel, height;
    std::vector<uint8_t> complete;
    int prefix = 0, suffix = 0;  // rows complete from the top and from the bottom
    std::vector<Piece> pieces;
    std::vector<int> byLast, byFirst, again;  // by last row up, by first row down; to try again
    size_t nextByLast = 0, nextByFirst = 0;
    int tilesBegun = 0;
    int keptFirst = 0, keptEnd = 0;  // with ringOnly, the rows the ring may read later; else all
    // The finest level as it is filled, read only while rows still come.
    std::unique_ptr<Pyramid> view;
    std::unique_ptr<Resampler> reader;
    mutable int blockedFirst = 0, blockedLast = -1;
    mutable bool readCoarser = false;
    // The piece being read, a few texels a time, and what it has read.
    int current = -1, next = 0;
    RingRow ring;
    std::vector<TexelParts> parts;
    Results results;
};

EarlyTexels::EarlyTexels(const Projection &projection, int size, const ViewTurn &turn, int finestLevel,
                         int finestHeight, bool summed, bool ringOnly)
    : state_(new State(projection, size, turn, finestLevel, finestHeight)) {
    State &s = *state_;
    s.keptEnd = finestHeight;
    s.results.ringRows.resize(size_t(size));
    s.results.ringDone.assign(size_t(size), 0);
    const int tiles = (size + kTile - 1) / kTile;
    if (!summed) s.results.tiles.resize(size_t(tiles) * tiles);
    // Where each piece's corners lie, found without reading the pyramid.
    const Pyramid empty(Level(1, 1), 0, false);
    const Resampler locator(empty, s.projection, size, turn);
    const double toRows = 1.0 / std::ldexp(1.0, finestLevel);
    auto add_piece = [&](double least, double greatest, int ringRow, int tile) {
        if (!(least <= greatest)) return;
        State::Piece piece;
        piece.first = std::max(0, int(std::floor(least * toRows)) - kEarlyRowsSpare);
        piece.last = std::min(finestHeight - 1, int(std::floor(greatest * toRows)) + kEarlyRowsSpare);
        piece.ringRow = ringRow, piece.tile = tile;
        s.pieces.push_back(piece);
    };
    for (int row = 0; row < size; ++row) {
        double least = HUGE_VAL, greatest = -HUGE_VAL;
        locator.ring_source_rows(row, &least, &greatest);
        add_piece(least, greatest, row, -1);
    }
    for (int tile = 0; tile < int(s.results.tiles.size()); ++tile) {
        const int row0 = tile / tiles * kTile, column0 = tile % tiles * kTile;
        const int row1 = std::min(size, row0 + kTile), column1 = std::min(size, column0 + kTile);
        // Tiles wholly outside the disc (their texel nearest its centre is)
        // cost nothing at the end.
        if (locator.nearest(std::clamp(size / 2, column0, column1 - 1), std::clamp(size / 2, row0, row1 - 1)) >= 1)
            continue;
        double least = HUGE_VAL, greatest = -HUGE_VAL;
        locator.source_rows(column0, column1, row0, row1, kTile / 2, &least, &greatest);
        add_piece(least, greatest, -1, tile);
    }
    if (ringOnly) {
        int first = finestHeight, last = -1;
        for (const State::Piece &piece : s.pieces)
            if (piece.ringRow >= 0) first = std::min(first, piece.first), last = std::max(last, piece.last);
        const double centre = (first + last + 1) / 2.0, reach = kRingRowsKept * (last + 1 - first) / 2.0;
        s.keptFirst = first <= last ? std::max(0, int(std::floor(centre - reach))) : 0;
        s.keptEnd = first <= last ? std::min(finestHeight, int(std::ceil(centre + reach))) : 0;
    }
    for (int i = 0; i < int(s.pieces.size()); ++i) s.byLast.push_back(i), s.byFirst.push_back(i);
    std::stable_sort(s.byLast.begin(), s.byLast.end(),
                     [&](int a, int b) { return s.pieces[size_t(a)].last < s.pieces[size_t(b)].last; });
    std::stable_sort(s.byFirst.begin(), s.byFirst.end(),
                     [&](int a, int b) { return s.pieces[size_t(a)].first > s.pieces[size_t(b)].first; });
}

EarlyTexels::~EarlyTexels() = default;

bool EarlyTexels::ring_row(int row, RingRow *read) const { return state_->results.ring_row(row, read); }

const TexelParts *EarlyTexels::tile(int index) const { return state_->results.tile(index); }

void EarlyTexels::row_complete(int y) {
    State &s = *state_;
    if (y < 0 || y >= s.height) return;
    s.complete[size_t(y)] = 1;
    while (s.prefix < s.height && s.complete[size_t(s.prefix)]) ++s.prefix;
    while (s.suffix < s.height && s.complete[size_t(s.height - 1 - s.suffix)]) ++s.suffix;
}

bool EarlyTexels::done_with(int first, int end) const {
    return end <= state_->keptFirst || first >= state_->keptEnd;
}

bool EarlyTexels::work_on(const Level &finest) {
    State &s = *state_;
    if (s.current < 0) {
        s.current = s.next_ready();
        if (s.current < 0) return false;
        if (!s.reader) {
            s.view.reset(new Pyramid(finest, s.finestLevel, s.projection.kind == Kind::Equirect, s));
            s.reader.reset(new Resampler(*s.view, s.projection, s.size, s.turn));
        }
        s.blockedFirst = s.height, s.blockedLast = -1, s.readCoarser = false;
        s.ring = RingRow();
        s.parts.assign(s.pieces[size_t(s.current)].ringRow >= 0 ? 0 : size_t(kTile) * kTile, TexelParts());
        s.next = 0;
    }
    State::Piece &piece = s.pieces[size_t(s.current)];
    // A few texels, so that rows never wait long.
    bool more = true;
    if (piece.ringRow >= 0) {
        const int column = s.reader->ring_column(piece.ringRow, s.next);
        more = column < s.size;
        if (more) s.reader->add_ring_texel(column, piece.ringRow, &s.ring), s.next = column + 1;
    } else {
        const int tiles = (s.size + kTile - 1) / kTile;
        const int row0 = piece.tile / tiles * kTile, column0 = piece.tile % tiles * kTile;
        for (int i = 0; i < kEarlyTexelsAtOnce && more; ++i, ++s.next) {
            const int row = row0 + s.next / kTile, column = column0 + s.next % kTile;
            more = s.next + 1 < kTile * kTile;
            if (row < s.size && column < s.size) s.parts[size_t(s.next)] = s.reader->texel(column, row, false);
        }
    }
    if (more) return true;
    const int index = s.current;
    s.current = -1;
    if (s.readCoarser) {
        piece.stage = State::Stage::Left;
        return true;
    }
    if (s.blockedLast >= 0) {
        // Read again once the rows it read are complete too; a piece that
        // has failed that way kEarlyTries times is left for the end.
        piece.first = std::min(piece.first, s.blockedFirst), piece.last = std::max(piece.last, s.blockedLast);
        piece.stage = ++piece.tries < kEarlyTries ? State::Stage::Again : State::Stage::Left;
        if (piece.stage == State::Stage::Again) s.again.push_back(index);
        return true;
    }
    piece.stage = State::Stage::Done;
    if (piece.ringRow >= 0) {
        s.results.ringRows[size_t(piece.ringRow)] = std::move(s.ring);
        s.results.ringDone[size_t(piece.ringRow)] = 1;
    } else {
        s.results.tiles[size_t(piece.tile)] = std::move(s.parts);
    }
    return true;
}

}  // namespace envmap
