// The camera's maths, apart from GL so that tests can check it directly: an
// orbit about the object (the world stays put), dragged from where the
// drag began, zoomed, and spun after a flick at the flick's own speed.
//
// yaw is the longitude the camera looks towards (+90: what lay to the
// right is ahead), pitch how far it looks up, as the converter's view turn
// takes them; distance is from the camera to the object's centre.
#ifndef WORLD_VIEW_CAMERA_H
#define WORLD_VIEW_CAMERA_H

#include <array>
#include <deque>

#include "envmap/vec3.h"

namespace world_view {

constexpr double kDegreesPerPixel = 0.5;  // a drag of 180 px orbits 90 degrees
constexpr double kPitchLimit = 89;        // straight up or down never quite reached
constexpr double kNearest = 2, kFarthest = 15;
constexpr double kZoomStep = 1.1;         // distance factor per wheel notch or key

struct Orbit {
    double yaw = 0;
    double pitch = 0;
    double distance = 5;
};

// Degrees into [-180, 180).
double wrapped_degrees(double degrees);

// The orbit after a drag of (dx, dy) pixels from where it began at start:
// right turns the view to the right (the object's near side follows the
// pointer), down makes it look down.
Orbit dragged(const Orbit &start, int dx, int dy);

// steps notches nearer (negative: farther), within kNearest..kFarthest.
Orbit zoomed(const Orbit &orbit, int steps);

// The world direction straight ahead of the camera.
envmap::Vec view_direction(const Orbit &orbit);

// The rotations, in the order GL multiplies them onto the modelview matrix
// (glRotated(degrees, axis)), that turn world directions into eye space.
struct Turn {
    double degrees;
    double x, y, z;
};
std::array<Turn, 2> world_to_eye_turns(const Orbit &orbit);

// Where the camera's yaw has been over the last moments of a drag, to tell
// at the release whether the pointer was still moving and how fast.
class FlickTracker {
public:
    static constexpr double kWindow = 0.1;      // seconds of motion the speed is taken over
    static constexpr double kStillAfter = 0.06; // no motion for this long: no flick
    static constexpr double kSlowest = 10;      // degrees per second below which nothing spins

    void clear() { samples_.clear(); }
    void moved(double seconds, double yaw);
    // Degrees per second at a release at that time; 0 when the pointer had
    // stopped or moved too slowly.
    double speed_at_release(double seconds) const;

private:
    struct Sample {
        double seconds, yaw;
    };
    std::deque<Sample> samples_;
};

// A spin about the vertical at a steady speed, begun at a time: where it is
// depends on the time alone, not on how many frames were drawn.
struct Spin {
    bool on = false;
    double since = 0;        // seconds
    double fromYaw = 0;      // degrees
    double speed = 0;        // degrees per second
    double yaw_at(double seconds) const;
};

}  // namespace world_view

#endif
