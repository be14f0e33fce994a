#include "early_texels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel.h"
#include "resampler.h"
#include "texel_sums.h"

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
// Threads that read pieces while the picture is decoded, at most.
constexpr int kMostHelpers = 8;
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

// What one thread reads the level being filled with: a view of it, and
// what the current piece's reads found: the rows not yet complete (not
// read), whether one reached beyond the rows kept (not read either: their
// blocks may be handed back meanwhile), whether one asked for a coarser
// level.
struct EarlyTexels::Reader : RowWatch {
    Reader(const State &state, const Level &finest);
    bool rows_read(int first, int end) const override;
    void coarser_read() const override { readCoarser = true; }
    void begin() { blockedFirst = height, blockedLast = -1, readCoarser = readBeyond = false; }

    const std::atomic<bool> *complete;
    int height, keptFirst, keptEnd;
    Pyramid view;
    Resampler reader;
    mutable int blockedFirst = 0, blockedLast = -1;
    mutable bool readCoarser = false, readBeyond = false;
};

// The pieces, each waiting until the rows it is thought to read are
// complete: a piece first tried on rows [first, last] that reads beyond
// them is tried again once the rows it read are complete too. Rows come
// complete from the top or from the bottom (as stored or flipped), so a
// piece is ready when its rows lie within the complete rows at either end.
// Where there are helper threads they read whole pieces; the reducing
// thread then reads none.
struct EarlyTexels::State {
    enum class Stage : uint8_t { Waiting, Again, Done, Left };  // Left: for the end
    struct Piece {
        int first, last;  // rows of the finest level
        int ringRow;      // the ring's row, or -1 for tile
        int tile;
        Stage stage = Stage::Waiting;
        int tries = 0;
    };

    State(const Projection &p, int mapSize, double yaw, int level, int rows)
        : projection(p), size(mapSize), yawDegrees(yaw), finestLevel(level), height(rows),
          complete(new std::atomic<bool>[size_t(std::max(rows, 1))]()) {}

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
    // How many pieces next_ready would give now, up to most.
    int ready_count(int most) const {
        int count = 0;
        for (const int piece : again) count += ready(pieces[size_t(piece)]);
        auto from = [&](const std::vector<int> &order, size_t next) {
            for (; next < order.size() && count < most; ++next) {
                const Piece &piece = pieces[size_t(order[next])];
                if (piece.stage != Stage::Waiting) continue;
                if (!ready(piece)) break;
                ++count;
            }
        };
        from(byLast, nextByLast), from(byFirst, nextByFirst);
        return std::min(count, most);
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

    // Reads texel `next` of the piece (a ring row's next ring texel, or a
    // tile's next few) into ring or parts; false once the piece is read.
    bool read_step(const Reader &r, const Piece &piece, int *next, RingRow *ring,
                   std::vector<TexelParts> *parts) const {
        if (piece.ringRow >= 0) {
            const int column = r.reader.ring_column(piece.ringRow, *next);
            if (column >= size) return false;
            r.reader.add_ring_texel(column, piece.ringRow, ring);
            *next = column + 1;
            return true;
        }
        const int tiles = (size + kTile - 1) / kTile;
        const int row0 = piece.tile / tiles * kTile, column0 = piece.tile % tiles * kTile;
        for (int i = 0; i < kEarlyTexelsAtOnce; ++i, ++*next) {
            if (*next >= kTile * kTile) return false;
            const int row = row0 + *next / kTile, column = column0 + *next % kTile;
            if (row < size && column < size) (*parts)[size_t(*next)] = r.reader.texel(column, row, false);
        }
        return *next < kTile * kTile;
    }
    // Records what reading piece index found; under lock where helpers run.
    void finish_piece(int index, const Reader &r, RingRow *ring, std::vector<TexelParts> *parts) {
        Piece &piece = pieces[size_t(index)];
        if (r.readBeyond) {
            piece.stage = Stage::Left;
            return;
        }
        if (r.blockedLast >= 0) {
            // Read again once the rows it read are complete too (a read of
            // a coarser level may have come of those); a piece that has
            // failed that way kEarlyTries times is left for the end.
            piece.first = std::min(piece.first, r.blockedFirst), piece.last = std::max(piece.last, r.blockedLast);
            piece.stage = ++piece.tries < kEarlyTries ? Stage::Again : Stage::Left;
            if (piece.stage == Stage::Again) again.push_back(index);
            return;
        }
        if (r.readCoarser) {
            piece.stage = Stage::Left;
            return;
        }
        piece.stage = Stage::Done;
        if (piece.ringRow >= 0) {
            results.ringRows[size_t(piece.ringRow)] = std::move(*ring);
            results.ringDone[size_t(piece.ringRow)] = 1;
        } else {
            results.tiles[size_t(piece.tile)] = std::move(*parts);
        }
    }

    const Projection projection;
    const int size;
    const double yawDegrees;
    const int finestLevel, height;
    std::unique_ptr<std::atomic<bool>[]> complete;
    int prefix = 0, suffix = 0;  // rows complete from the top and from the bottom
    std::vector<Piece> pieces;
    std::vector<int> byLast, byFirst, again;  // by last row up, by first row down; to try again
    size_t nextByLast = 0, nextByFirst = 0;
    int tilesBegun = 0;
    int keptFirst = 0, keptEnd = 0;  // with ringOnly, the rows the ring may read later; else all
    // The reducing thread's reader and the piece it is reading, a few
    // texels at a time, and what it has read.
    std::unique_ptr<Reader> own;
    int current = -1, next = 0;
    RingRow ring;
    std::vector<TexelParts> parts;
    Results results;

    // The helpers, once started: the state above is theirs and the reducing
    // thread's under lock.
    int helpersWanted = 0;
    std::mutex lock;
    std::condition_variable changed;
    const Level *level = nullptr;
    bool ended = false;
    int idle = 0;  // helpers waiting for a piece
    std::vector<std::thread> helpers;
};

EarlyTexels::Reader::Reader(const State &state, const Level &finest)
    : complete(state.complete.get()), height(state.height), keptFirst(state.keptFirst), keptEnd(state.keptEnd),
      view(finest, state.finestLevel, state.projection.kind == Kind::Equirect, *this),
      reader(view, state.projection, state.size, state.yawDegrees) {}

bool EarlyTexels::Reader::rows_read(int first, int end) const {
    if (first < keptFirst || end > keptEnd) {
        readBeyond = true;
        return false;
    }
    bool all = true;
    for (int y = first; y < end; ++y) {
        if (complete[size_t(y)].load(std::memory_order_acquire)) continue;
        blockedFirst = std::min(blockedFirst, y);
        blockedLast = std::max(blockedLast, y);
        all = false;
    }
    return all;
}

EarlyTexels::EarlyTexels(const Projection &projection, int size, double yawDegrees, int finestLevel,
                         int finestHeight, bool summed, bool ringOnly, int helpers)
    : state_(new State(projection, size, yawDegrees, finestLevel, finestHeight)) {
    State &s = *state_;
    s.keptEnd = finestHeight;
    s.helpersWanted = helpers;
    s.results.ringRows.resize(size_t(size));
    s.results.ringDone.assign(size_t(size), 0);
    const int tiles = (size + kTile - 1) / kTile;
    if (!summed) s.results.tiles.resize(size_t(tiles) * tiles);
    // Where each piece's corners lie, found without reading the pyramid.
    const Pyramid empty(Level(1, 1), 0, false);
    const Resampler locator(empty, s.projection, size, yawDegrees);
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

EarlyTexels::~EarlyTexels() { end(); }

int EarlyTexels::default_helpers(bool summed) {
    // A map made without sums has its tiles read early too: on helpers
    // they took a third more CPU time and kept more tiles, for a tenth
    // less time.
    if (!summed) return 0;
    return std::clamp(usable_cores() - 2 - TexelSums::default_helpers(), 0, kMostHelpers);
}

bool EarlyTexels::ring_row(int row, RingRow *read) const { return state_->results.ring_row(row, read); }

const TexelParts *EarlyTexels::tile(int index) const { return state_->results.tile(index); }

void EarlyTexels::row_complete(int y) {
    State &s = *state_;
    if (y < 0 || y >= s.height) return;
    s.complete[size_t(y)].store(true, std::memory_order_release);
    // As many idle helpers woken as there are pieces newly ready: waking
    // all of them for every row cost more than the reading.
    int wake = 0;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        const int prefix = s.prefix, suffix = s.suffix;
        while (s.prefix < s.height && s.complete[size_t(s.prefix)].load(std::memory_order_relaxed)) ++s.prefix;
        while (s.suffix < s.height && s.complete[size_t(s.height - 1 - s.suffix)].load(std::memory_order_relaxed))
            ++s.suffix;
        if (s.idle > 0 && (s.prefix != prefix || s.suffix != suffix)) wake = s.ready_count(s.idle);
    }
    for (int i = 0; i < wake; ++i) s.changed.notify_one();
}

int EarlyTexels::pieces_read() const {
    State &s = *state_;
    std::lock_guard<std::mutex> hold(s.lock);
    return int(std::count_if(s.pieces.begin(), s.pieces.end(),
                             [](const State::Piece &piece) { return piece.stage == State::Stage::Done; }));
}

bool EarlyTexels::done_with(int first, int end) const {
    return end <= state_->keptFirst || first >= state_->keptEnd;
}

bool EarlyTexels::work_on(const Level &finest) {
    State &s = *state_;
    if (s.helpersWanted > 0) start_helpers(finest);
    if (!s.helpers.empty()) return false;
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.current < 0) {
        s.current = s.next_ready();
        if (s.current < 0) return false;
        if (!s.own) s.own.reset(new Reader(s, finest));
        s.own->begin();
        s.ring = RingRow();
        s.parts.assign(s.pieces[size_t(s.current)].ringRow >= 0 ? 0 : size_t(kTile) * kTile, TexelParts());
        s.next = 0;
    }
    // A few texels, so that rows never wait long.
    if (s.read_step(*s.own, s.pieces[size_t(s.current)], &s.next, &s.ring, &s.parts)) return true;
    s.finish_piece(s.current, *s.own, &s.ring, &s.parts);
    s.current = -1;
    return true;
}

// Starts the helpers the first time; where none can start, the reducing
// thread reads the pieces itself.
void EarlyTexels::start_helpers(const Level &finest) {
    State &s = *state_;
    s.level = &finest;
    for (int i = 0; i < s.helpersWanted; ++i) {
        try {
            s.helpers.push_back(StartThread()([this] { help(); }));
        } catch (const std::system_error &) {
            break;
        }
    }
    s.helpersWanted = 0;
}

// A helper's loop: whole pieces as they are ready, until end(). A piece
// whose reading fails (out of memory) is left for the end.
void EarlyTexels::help() {
    State &s = *state_;
    std::unique_ptr<Reader> reader;
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        int index = -1;
        ++s.idle;
        s.changed.wait(hold, [&] { return s.ended || (index = s.next_ready()) >= 0; });
        --s.idle;
        if (index < 0) return;
        const State::Piece piece = s.pieces[size_t(index)];
        hold.unlock();
        RingRow ring;
        std::vector<TexelParts> parts;
        bool read = true;
        try {
            if (!reader) reader.reset(new Reader(s, *s.level));
            reader->begin();
            parts.assign(piece.ringRow >= 0 ? 0 : size_t(kTile) * kTile, TexelParts());
            for (int next = 0; s.read_step(*reader, piece, &next, &ring, &parts);) {}
        } catch (const std::bad_alloc &) {
            read = false;
        }
        hold.lock();
        if (read) s.finish_piece(index, *reader, &ring, &parts);
        else s.pieces[size_t(index)].stage = State::Stage::Left;
    }
}

void EarlyTexels::end() {
    State &s = *state_;
    if (s.helpers.empty()) return;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.ended = true;
    }
    s.changed.notify_all();
    for (std::thread &thread : s.helpers) thread.join();
    s.helpers.clear();
}

}  // namespace envmap
