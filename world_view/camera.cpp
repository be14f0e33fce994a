/*
 * Computes new orbits from old ones, and turns the recent yaw samples of a drag into a speed that
 * a Spin can continue from. Yaw is wrapped after a drag or spin, while pitch and distance are
 * clamped.
 */
#include "camera.h"

#include <algorithm>
#include <cmath>

namespace world_view {

double wrapped_degrees(double degrees) {
    // fmod keeps the dividend's sign, hence the added 360: -190 gives -10, then 350, then 170.
    const double wrapped = std::fmod(degrees + 180, 360);
    return (wrapped < 0 ? wrapped + 360 : wrapped) - 180;
}

Orbit dragged(const Orbit &start, int dx, int dy) {
    Orbit orbit = start;
    orbit.yaw = wrapped_degrees(start.yaw + dx * kDegreesPerPixel);
    orbit.pitch = std::clamp(start.pitch - dy * kDegreesPerPixel, -kPitchLimit, kPitchLimit);
    return orbit;
}

Orbit zoomed(const Orbit &orbit, int steps) {
    Orbit result = orbit;
    // Two steps from distance 5 give 5 / 1.21, about 4.13.
    result.distance = std::clamp(orbit.distance * std::pow(kZoomStep, -steps), kNearest, kFarthest);
    return result;
}

envmap::Vec view_direction(const Orbit &orbit) {
    const double yaw = orbit.yaw * envmap::kPi / 180, pitch = orbit.pitch * envmap::kPi / 180;
    return {std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
}

std::array<Turn, 2> world_to_eye_turns(const Orbit &orbit) {
    // Undoes the view turn: first the pitch about the eye's right axis,
    // then the yaw about the vertical.
    return {{{-orbit.pitch, 1, 0, 0}, {orbit.yaw, 0, 1, 0}}};
}

void FlickTracker::moved(double seconds, double yaw) {
    // Unwrapped, so that a drag across -180/180 keeps its speed.
    if (!samples_.empty())
        yaw = samples_.back().yaw + wrapped_degrees(yaw - samples_.back().yaw);
    // The front sample goes only once the next one is also kWindow old, so the samples left still
    // span the window.
    samples_.push_back({seconds, yaw});
    while (samples_.size() > 2 && samples_[1].seconds <= seconds - kWindow) samples_.pop_front();
}

double FlickTracker::speed_at_release(double seconds) const {
    if (samples_.size() < 2 || seconds - samples_.back().seconds > kStillAfter) return 0;
    const Sample &first = samples_.front(), &last = samples_.back();
    const double span = last.seconds - first.seconds;
    // Samples with equal times would divide by zero.
    if (span <= 0) return 0;
    const double speed = (last.yaw - first.yaw) / span;
    return std::fabs(speed) < kSlowest ? 0 : speed;
}

double Spin::yaw_at(double seconds) const {
    return wrapped_degrees(fromYaw + speed * (seconds - since));
}

}  // namespace world_view
