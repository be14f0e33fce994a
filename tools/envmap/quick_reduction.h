// The small reduction of a held picture that quick maps read, made on a
// thread of its own so that whoever loaded the picture goes on meanwhile.
#ifndef TOOLS_ENVMAP_QUICK_REDUCTION_H
#define TOOLS_ENVMAP_QUICK_REDUCTION_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "held_rows.h"
#include "projection.h"
#include "pyramid.h"

namespace envmap {

class QuickReduction {
public:
    // Begins reducing rows, which must outlive this, as the conversion
    // does for a map of mapSize in projection kind.
    QuickReduction(const HeldRows &rows, Kind kind, int mapSize);
    ~QuickReduction();
    QuickReduction(const QuickReduction &) = delete;
    QuickReduction &operator=(const QuickReduction &) = delete;

    // Waits for the reduction: its pyramid, every level made, or null and
    // the reason in *error. Safe from many threads at once.
    const Pyramid *wait(std::string *error) const;

private:
    void reduce(const HeldRows &rows, Kind kind, int mapSize);

    mutable std::mutex lock_;
    mutable std::condition_variable done_;
    bool ready_ = false;
    std::unique_ptr<Pyramid> pyramid_;
    std::string error_;
    std::thread thread_;
};

}  // namespace envmap

#endif
