#include "held_world.h"

namespace envmap {

struct HeldWorld::Held {
    ConvertReport report;
};

HeldWorld::HeldWorld(std::unique_ptr<Held> held) : held_(std::move(held)) {}
HeldWorld::~HeldWorld() = default;

const ConvertReport &HeldWorld::report() const { return held_->report; }

std::string HeldWorld::load(const std::string &, const ConvertOptions &, std::unique_ptr<HeldWorld> *out) {
    out->reset();
    return "the held world is not built yet";
}

std::string HeldWorld::sphere_map(const ConvertOptions &, std::vector<uint8_t> *) const {
    return "the held world is not built yet";
}

std::string HeldWorld::quick_sphere_map(const ConvertOptions &, std::vector<uint8_t> *) const {
    return "the held world is not built yet";
}

std::string HeldWorld::panorama(int, double, std::vector<uint8_t> *) const {
    return "the held world is not built yet";
}

}  // namespace envmap
