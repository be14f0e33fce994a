// How the view is turned before the world is mapped: yaw about the
// vertical, then pitch about the view's own right axis, positive looking
// up. An eye-space direction is pitched first, then turned about the
// vertical, into the world's.
#ifndef TOOLS_ENVMAP_VIEW_TURN_H
#define TOOLS_ENVMAP_VIEW_TURN_H

#include <cmath>

#include "vec3.h"

namespace envmap {

struct ViewTurn {
    double yaw = 0, pitch = 0;  // radians
    double yawCosine = 1, yawSine = 0, pitchCosine = 1, pitchSine = 0;

    static ViewTurn of_degrees(double yawDegrees, double pitchDegrees) {
        ViewTurn turn;
        turn.yaw = yawDegrees * kPi / 180, turn.pitch = pitchDegrees * kPi / 180;
        turn.yawCosine = std::cos(turn.yaw), turn.yawSine = std::sin(turn.yaw);
        turn.pitchCosine = std::cos(turn.pitch), turn.pitchSine = std::sin(turn.pitch);
        return turn;
    }

    bool pitched() const { return pitch != 0; }

    // Eye-space direction (or change of one) to the world's: straight ahead
    // (0, 0, -1) becomes the direction at longitude yaw and latitude pitch.
    // Without a pitch only the turn about the vertical is applied, so that
    // no product with a zero sine changes the signs of zeros.
    Vec to_world(Vec d) const {
        if (pitched())
            d = {d.x, d.y * pitchCosine - d.z * pitchSine, d.y * pitchSine + d.z * pitchCosine};
        return turned_about_vertical(d, yawCosine, yawSine);
    }

    // The inverse pitch alone, for a direction already turned back about
    // the vertical (by longitude - yaw).
    Vec unpitched(Vec d) const {
        if (!pitched()) return d;
        return {d.x, d.y * pitchCosine + d.z * pitchSine, d.z * pitchCosine - d.y * pitchSine};
    }
};

}  // namespace envmap

#endif
