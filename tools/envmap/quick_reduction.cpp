/*
 * Replays the held rows through a ReducingSink into a Pyramid, then publishes that or an error
 * under lock_. Readers block in wait() until ready_ is set, after which neither result changes.
 */
#include "quick_reduction.h"

#include <new>
#include <system_error>

#include "reducing_sink.h"

namespace envmap {

QuickReduction::QuickReduction(const HeldRows &rows, Kind kind, int mapSize) {
    try {
        thread_ = std::thread([this, &rows, kind, mapSize] { reduce(rows, kind, mapSize); });
    } catch (const std::system_error &) {
        // The constructor then returns with the result ready, so wait() doesn't block.
        reduce(rows, kind, mapSize);  // no thread to be had: here, then
    }
}

QuickReduction::~QuickReduction() {
    // The thread uses this object's members and must end before they go; nothing to join if the
    // constructor did the work.
    if (thread_.joinable()) thread_.join();
}

void QuickReduction::reduce(const HeldRows &rows, Kind kind, int mapSize) {
    std::unique_ptr<Pyramid> pyramid;
    std::string error;
    try {
        ReducingSink reduction(kind, mapSize);
        error = rows.replay(reduction);
        // Rethrows what the sink's own thread threw, so bad_alloc there is caught below too.
        if (error.empty()) error = reduction.finish();
        if (error.empty()) {
            pyramid.reset(new Pyramid(reduction.take_level(), reduction.kept_level(),
                                      reduction.projection().kind == Kind::Equirect));
            // Coarser levels are otherwise reduced on first read, which would delay the first map.
            pyramid->level(pyramid->top_level());
        }
    } catch (const std::bad_alloc &) {
        error = "not enough memory for the quick maps";
    }
    // Taken only to publish, not during the long reduction.
    std::lock_guard<std::mutex> hold(lock_);
    pyramid_ = std::move(pyramid);
    error_ = error;
    ready_ = true;
    done_.notify_all();
}

const Pyramid *QuickReduction::wait(std::string *error) const {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return ready_; });
    if (!pyramid_) *error = error_;
    // Still owned here: valid until this is destroyed.
    return pyramid_.get();
}

}  // namespace envmap
