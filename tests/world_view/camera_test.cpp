// The camera's maths: the orbit a drag gives, that GL's turns and the map's
// view turn agree on where the camera looks, the flick's speed and the spin.
#include <gtest/gtest.h>

#include <cmath>

#include "camera.h"
#include "gl_recorder.h"

using world_view::Orbit;

namespace {

envmap::Vec times(const gl_recorder::Matrix &m, envmap::Vec v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// The world direction in eye space, by the turns multiplied as GL does.
envmap::Vec to_eye(const Orbit &orbit, envmap::Vec world) {
    gl_recorder::Matrix m = gl_recorder::identity();
    for (const world_view::Turn &turn : world_view::world_to_eye_turns(orbit))
        m = gl_recorder::multiply(m, gl_recorder::rotation(turn.degrees, turn.x, turn.y, turn.z));
    return times(m, world);
}

void expect_near(envmap::Vec actual, envmap::Vec expected, const char *what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

}  // namespace

TEST(Camera, LooksWhereTheMapsViewTurnPutsStraightAhead) {
    struct Case {
        double yaw, pitch;
        envmap::Vec ahead;  // in the world
    } cases[] = {
        {0, 0, {0, 0, -1}},
        {90, 0, {1, 0, 0}},    // what lay to the right is ahead
        {-90, 0, {-1, 0, 0}},
        {180, 0, {0, 0, 1}},
        {0, 90, {0, 1, 0}},    // positive pitch looks up
        {0, -45, {0, -std::sqrt(0.5), -std::sqrt(0.5)}},
        {90, 30, {std::cos(envmap::kPi / 6), 0.5, 0}},  // the pitch about the turned view's right
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", pitch " << c.pitch);
        const Orbit orbit{c.yaw, c.pitch, 5};
        expect_near(world_view::view_direction(orbit), c.ahead, "view direction");
        expect_near(to_eye(orbit, c.ahead), {0, 0, -1}, "ahead in eye space");
        if (c.pitch == 0) {
            // The converter's own yaw turn of straight ahead.
            const double yaw = c.yaw * envmap::kPi / 180;
            expect_near(c.ahead, envmap::turned_about_vertical({0, 0, -1}, std::cos(yaw), std::sin(yaw)),
                        "the converter's turn");
        }
        // No roll: the world's vertical stays in the eye's upright plane,
        // above the horizon unless looking straight up.
        const envmap::Vec up = to_eye(orbit, {0, 1, 0});
        EXPECT_NEAR(up.x, 0, 1e-9);
        if (std::fabs(c.pitch) < 90) {
            EXPECT_GT(up.y, 0);
        }
    }
}

TEST(Camera, ADragOrbitsFromWhereItBegan) {
    struct Case {
        Orbit start;
        int dx, dy;
        double yaw, pitch;
    } cases[] = {
        {{0, 0, 5}, 180, 0, 90, 0},       // 180 px: a quarter turn, to the right
        {{0, 0, 5}, -180, 0, -90, 0},
        {{30, 10, 5}, 0, 0, 30, 10},      // relative to the start, not absolute
        {{170, 0, 5}, 40, 0, -170, 0},    // wraps round
        {{-170, 0, 5}, -40, 0, 170, 0},
        {{0, 0, 5}, 0, 60, 0, -30},       // down looks down
        {{0, 0, 5}, 0, -400, 0, world_view::kPitchLimit},
        {{0, 0, 5}, 0, 400, 0, -world_view::kPitchLimit},
    };
    for (const Case &c : cases) {
        const Orbit orbit = world_view::dragged(c.start, c.dx, c.dy);
        EXPECT_NEAR(orbit.yaw, c.yaw, 1e-9) << "dx " << c.dx << " from " << c.start.yaw;
        EXPECT_NEAR(orbit.pitch, c.pitch, 1e-9) << "dy " << c.dy << " from " << c.start.pitch;
        EXPECT_EQ(orbit.distance, c.start.distance);
    }
}

TEST(Camera, ZoomStaysWithinItsRange) {
    EXPECT_NEAR(world_view::zoomed({0, 0, 5}, 1).distance, 5 / world_view::kZoomStep, 1e-12);
    EXPECT_NEAR(world_view::zoomed({0, 0, 5}, -2).distance, 5 * world_view::kZoomStep * world_view::kZoomStep,
                1e-12);
    EXPECT_EQ(world_view::zoomed({0, 0, 5}, 50).distance, world_view::kNearest);
    EXPECT_EQ(world_view::zoomed({0, 0, 5}, -50).distance, world_view::kFarthest);
}

TEST(Camera, AFlickSpinsAtTheSpeedOfItsLastMoments) {
    struct Move {
        double seconds, yaw;
    };
    struct Case {
        const char *what;
        std::vector<Move> moves;
        double release;  // seconds
        double speed;    // degrees per second
    } cases[] = {
        {"steady, released while moving", {{0, 0}, {0.02, 4}, {0.04, 8}, {0.06, 12}}, 0.065, 200},
        {"to the left", {{0, 10}, {0.02, 6}, {0.04, 2}}, 0.04, -200},
        {"across -180/180", {{0, 176}, {0.02, 180}, {0.04, -176}}, 0.05, 200},
        {"slow first, then fast: the last 0.1 s count",
         {{0, 0}, {0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.32, 6.3}, {0.34, 12.3}, {0.36, 18.3}, {0.38, 24.3},
          {0.40, 30.3}, {0.42, 36.3}},
         0.42, 300},
        {"stopped before the release", {{0, 0}, {0.02, 4}, {0.04, 8}}, 0.2, 0},
        {"too slow to spin", {{0, 0}, {0.05, 0.1}, {0.1, 0.2}}, 0.1, 0},
        {"a press alone", {{0, 0}}, 0.01, 0},
    };
    for (const Case &c : cases) {
        world_view::FlickTracker flick;
        for (const Move &move : c.moves) flick.moved(move.seconds, move.yaw);
        EXPECT_NEAR(flick.speed_at_release(c.release), c.speed, 1e-6) << c.what;
    }
}

TEST(Camera, ASpinTurnsAtItsSpeedFromWhereItBegan) {
    const world_view::Spin spin{true, 10.0, 30.0, 120.0};
    EXPECT_NEAR(spin.yaw_at(10.0), 30, 1e-9);
    EXPECT_NEAR(spin.yaw_at(11.0), 150, 1e-9);
    EXPECT_NEAR(spin.yaw_at(12.0), -90, 1e-9);  // 270, wrapped
}
