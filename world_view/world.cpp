/*
 * Keeps the textures in step with the view, exposure and picture. Changes send requests to the
 * worker; a polling timer then collects the results on the GLUT thread, where the GL context is,
 * and uploads them. While the view moves, quick maps are asked for, and a second timer asks for
 * the full map once it rests. The two flags in the state keep at most one timer of each kind
 * registered.
 */
#include "world.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "escape.h"
#include "sphere_mapping.h"

namespace world_view {

namespace {

constexpr int kPollMilliseconds = 10;

const char *light_name(Light light) {
    switch (light) {
    case Light::White: return "white light";
    case Light::Yellow: return "yellow light";
    case Light::Mirror: break;
    }
    return "mirror";
}

std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    // A path that ends in a slash is kept whole, since nothing would be left after the slash.
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

envmap::ConvertOptions map_options() {
    envmap::ConvertOptions options = state.options.convert;
    // Fixed at the current value, so that turning the view does not alter the exposure even when
    // the command line asked for auto.
    options.exposure = envmap::Exposure::Fixed;
    options.ev = state.ev;
    options.yawDegrees = state.orbit.yaw;
    options.pitchDegrees = state.orbit.pitch;
    options.size = kMapSize;
    return options;
}

void upload_map(const std::vector<uint8_t> &bgra) {
    std::vector<uint8_t> rgba(bgra.size());
    // Swaps blue and red, since the map arrives as B, G, R, A and the texture is built from R, G,
    // B, A.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = bgra[i + 3];
    }
    build_sphere_map_texture(state.mapTexture, kMapSize, rgba.data());
}

void upload_panorama(int width, const std::vector<uint8_t> &rgba) {
    glBindTexture(GL_TEXTURE_2D, state.panoramaTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The panorama's left and right edges meet, so filtering may wrap across them; top and bottom
    // do not, and are clamped.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, width / 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    state.havePanorama = true;
}

void complain(const std::string &what, const std::string &error) {
    std::fprintf(stderr, "world_view: %s: %s\n", what.c_str(), escaped(error).c_str());
}

void collect(int) {
    // Cleared first, because GLUT timers fire once; it is set again below only if work remains.
    state.pollTimer = false;
    if (auto map = state.worker->take_map()) {
        // A map made for a picture no longer on show is dropped: its world pointer differs from
        // the current one.
        if (!map->error.empty())
            complain("the map", map->error);
        else if (map->request.world == state.world)
            upload_map(map->bytes);
        glutPostRedisplay();
    }
    if (auto panorama = state.worker->take_panorama()) {
        if (!panorama->error.empty())
            complain("the background", panorama->error);
        else if (panorama->request.world == state.world)
            upload_panorama(panorama->request.width, panorama->bytes);
        glutPostRedisplay();
    }
    if (state.worker->busy()) {
        state.pollTimer = true;
        glutTimerFunc(kPollMilliseconds, collect, 0);
    }
}

void collect_soon() {
    // One poll collects both kinds of result, so a timer already registered serves this request
    // too.
    if (state.pollTimer) return;
    state.pollTimer = true;
    glutTimerFunc(kPollMilliseconds, collect, 0);
}

void request_map(bool quick) {
    state.worker->request(MapRequest{state.world, map_options(), quick});
    collect_soon();
}

void request_panorama() {
    const int width = panorama_width(state.world->report().width, state.maxTextureSize);
    state.worker->request(PanoramaRequest{state.world, width, state.ev});
    collect_soon();
}

// Once the view has not changed for kRestSeconds (and no spin is turning
// it), the full map for where it rests.
void settle(int) {
    state.settleTimer = false;
    // No new timer is set here; stop_spin calls view_changed, which registers one.
    if (state.spin.on) return;  // its end changes the view again
    const double still = now_seconds() - state.lastViewChange;
    if (still >= kRestSeconds) {
        request_map(false);
        return;
    }
    state.settleTimer = true;
    // Waits only for the time that is left: if the view changed 0.05 s ago, 150 ms remain and the
    // timer gets 151. The added 1 makes up for the fraction cut off by the conversion, so it does
    // not fire early.
    glutTimerFunc(unsigned(1000 * (kRestSeconds - still)) + 1, settle, 0);
}

}  // namespace

std::string window_title(const std::string &picture, double ev, Light light) {
    char exposure[32];
    std::snprintf(exposure, sizeof exposure, "EV %+.1f", ev);
    return "world_view: " + escaped(base_name(picture)) + ", " + exposure + ", " + light_name(light);
}

int panorama_width(int pictureWidth, int maxTextureSize) {
    // With a limit of 4096, a picture 3000 wide doubles 256 up to 4096. With a limit of 1000 the
    // width passes it at 1024 and is halved to 512. The floor of 1 keeps the halving from reaching
    // 0.
    const int largest = std::max(1, std::min(kLargestPanorama, maxTextureSize));
    int width = 256;
    while (width < pictureWidth && width < largest) width *= 2;
    while (width > largest) width /= 2;
    return width;
}

void show_world(size_t picture, std::shared_ptr<const envmap::HeldWorld> world) {
    state.picture = picture;
    state.world = std::move(world);
    // Set before the calls below, which read the exposure for the title and both requests.
    state.ev = state.world->report().ev;
    update_title();
    request_panorama();
    request_map(false);
}

void change_picture(int steps) {
    const int count = int(state.options.pictures.size());
    if (count < 2) return;
    // C++'s remainder keeps the sign, hence the added count: from picture 0 of 3, one step back
    // gives -1, then 2.
    const size_t next = size_t(((int(state.picture) + steps) % count + count) % count);
    std::shared_ptr<const envmap::HeldWorld> world;
    // Loaded into a local first, on the GLUT thread, so a failure leaves the state untouched.
    const std::string error = load_world(state.options.pictures[next], state.options, &world);
    if (!error.empty()) {
        std::fprintf(stderr, "world_view: %s\n", error.c_str());
        return;
    }
    show_world(next, std::move(world));
}

std::string make_map_now() {
    // With the load's own options the world hands back the map it made
    // while it was loaded.
    envmap::ConvertOptions loaded = state.options.convert;
    // upload_map takes kMapSize as the side of the map, so the bytes must be made at that size.
    loaded.size = kMapSize;
    std::vector<uint8_t> bgra;
    const std::string error = state.world->sphere_map(loaded, &bgra);
    if (error.empty()) upload_map(bgra);
    return error;
}

void view_changed() {
    state.lastViewChange = now_seconds();
    request_map(true);
    // A pending timer is left alone during a drag; settle reads lastViewChange when it fires and
    // waits again if the view moved since.
    if (!state.settleTimer) {
        state.settleTimer = true;
        glutTimerFunc(unsigned(1000 * kRestSeconds), settle, 0);
    }
    glutPostRedisplay();
}

void exposure_changed(double stops) {
    // Comes before the requests, as both copy state.ev. The full map is asked for at once, since
    // an exposure step is a single change and not a movement.
    state.ev = std::clamp(state.ev + stops, -64.0, 64.0);
    update_title();
    request_map(false);
    request_panorama();
}

void update_title() {
    glutSetWindowTitle(
        window_title(state.options.pictures[state.picture], state.ev, state.light).c_str());
}

}  // namespace world_view
