// Makes sphere maps and panoramas of the held world on a thread of its own,
// so that the window keeps answering while they are made. The GLUT thread
// asks and later collects; each slot keeps only the latest request, since
// a view that moved on has no use for the maps of the views it passed.
#ifndef WORLD_VIEW_MAP_WORKER_H
#define WORLD_VIEW_MAP_WORKER_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "held_world.h"

namespace world_view {

struct MapRequest {
    std::shared_ptr<const envmap::HeldWorld> world;
    envmap::ConvertOptions options;  // yaw, pitch, ev (fixed) and size
    bool quick = false;              // the cheaper filter, while the view moves
};

struct PanoramaRequest {
    std::shared_ptr<const envmap::HeldWorld> world;
    int width = 0;
    double ev = 0;
};

template <typename Request>
struct Made {
    Request request;
    std::vector<uint8_t> bytes;  // the map's B, G, R, A or the panorama's R, G, B, A
    std::string error;           // "" when made
};

class MapWorker {
public:
    MapWorker();
    ~MapWorker();  // finishes the work under way and ends the thread
    MapWorker(const MapWorker &) = delete;
    MapWorker &operator=(const MapWorker &) = delete;

    void request(MapRequest map);
    void request(PanoramaRequest panorama);

    // True while anything asked for is not yet collected.
    bool busy() const;

    // What has been made since the last call, if anything.
    std::optional<Made<MapRequest>> take_map();
    std::optional<Made<PanoramaRequest>> take_panorama();

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<MapRequest> mapAsked_;
    std::optional<PanoramaRequest> panoramaAsked_;
    std::optional<Made<MapRequest>> mapMade_;
    std::optional<Made<PanoramaRequest>> panoramaMade_;
    int working_ = 0;  // requests taken and not yet made
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace world_view

#endif
