/*
 * Runs one thread that sleeps until a request slot fills, takes the request out, makes the picture
 * with the mutex released and puts the result in a slot for the GLUT thread to take. The mutex
 * guards the slots, the working count and the stop flag.
 */
#include "map_worker.h"

#include <exception>
#include <new>
#include <utility>

namespace world_view {

namespace {

// A failure to make one is its reason, never an abort of the thread.
template <typename Make>
std::string guarded(const Make &make) {
    // An exception leaving a thread's function would end the whole program, so it becomes the
    // error text of the result.
    try {
        return make();
    } catch (const std::bad_alloc &) {
        return "not enough memory";
    } catch (const std::exception &error) {
        return error.what();
    }
}

}  // namespace

MapWorker::MapWorker() : thread_([this] { run(); }) {}

MapWorker::~MapWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MapWorker::request(MapRequest map) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces a request that has not been started; one already under way is still finished.
        mapAsked_ = std::move(map);
    }
    wake_.notify_one();
}

void MapWorker::request(PanoramaRequest panorama) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        panoramaAsked_ = std::move(panorama);
    }
    wake_.notify_one();
}

bool MapWorker::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Results not yet taken count as busy too, so a caller that polls on this does not stop before
    // collecting them.
    return mapAsked_ || panoramaAsked_ || working_ > 0 || mapMade_ || panoramaMade_;
}

std::optional<Made<MapRequest>> MapWorker::take_map() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The exchange empties the slot; a plain move would leave the optional engaged, and the same
    // map would be seen again.
    return std::exchange(mapMade_, std::nullopt);
}

std::optional<Made<PanoramaRequest>> MapWorker::take_panorama() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(panoramaMade_, std::nullopt);
}

void MapWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || mapAsked_ || panoramaAsked_; });
        // Tested before the slots, so requests still waiting at shutdown are dropped.
        if (stopping_) return;
        // The map first: the reflection is what follows the view.
        if (mapAsked_) {
            Made<MapRequest> made{*std::exchange(mapAsked_, std::nullopt), {}, {}};
            ++working_;
            // Unlocked while making, so request, busy and the take calls do not wait for the work.
            // The request's shared pointer keeps its world alive even if another picture is shown
            // meanwhile.
            lock.unlock();
            const envmap::HeldWorld &world = *made.request.world;
            made.error = guarded([&] {
                return made.request.quick ? world.quick_sphere_map(made.request.options, &made.bytes)
                                          : world.sphere_map(made.request.options, &made.bytes);
            });
            lock.lock();
            --working_;
            mapMade_ = std::move(made);
        } else {
            Made<PanoramaRequest> made{*std::exchange(panoramaAsked_, std::nullopt), {}, {}};
            ++working_;
            lock.unlock();
            made.error = guarded([&] {
                return made.request.world->panorama(made.request.width, made.request.ev, &made.bytes);
            });
            lock.lock();
            --working_;
            panoramaMade_ = std::move(made);
        }
    }
}

}  // namespace world_view
