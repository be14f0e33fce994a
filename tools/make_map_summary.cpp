/*
 * Builds the text that reports what make_map read and wrote; nothing is printed here, each public
 * function returns a string ending in a newline. The three functions differ in how they describe
 * the source and then all close with map_part, so output name, size and preview read alike in
 * each. File names and the format text go through escaped before they join the line. Numbers go
 * through rounded before they are formatted, so the sign shown agrees with the digits shown.
 */
#include "make_map_summary.h"

#include <cmath>
#include <cstdio>

#include "projection.h"
#include "escape.h"

namespace {

std::string map_part(const std::string &output, int size, const std::string &preview) {
    const std::string side = std::to_string(size);
    std::string text = " -> " + escaped(output) + " " + side + " x " + side;
    if (!preview.empty()) text += ", preview " + escaped(preview);
    return text + "\n";
}

// value rounded to decimals places, with its sign; what rounds to zero is
// +0 (never -0).
double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // std::round takes halves away from zero and keeps the sign of a tiny negative: -0.04 to one
    // decimal is -0.4 scaled, which becomes -0.
    const double near = std::round(value * scale) / scale;
    // -0.0 compares equal to 0, so this test also catches it and returns the positive literal.
    return near == 0 ? 0.0 : near;
}

// With its sign and one decimal: "+0.5", "+0.0".
std::string ev_text(double ev) {
    char text[32];
    // %+ prints the sign of a negative zero too, so -0.04 would come out as "-0.0" if it were not
    // rounded first.
    std::snprintf(text, sizeof text, "%+.1f", rounded(ev, 1));
    return text;
}

// With its sign and up to two decimals, no trailing zeros: "+90", "-22.5".
std::string angle_text(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f", rounded(degrees, 2));
    std::string shown = text;
    // The format always leaves a decimal point, which stops the erasing before the whole part:
    // "+90.00" becomes "+90." and then "+90", while "-22.50" becomes "-22.5".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    return shown;
}

// "up turned 90 (found)": how the up or down face was turned.
std::string face_turn_text(const char *face, const envmap::FaceTurn &turn) {
    const std::string degrees = std::to_string(turn.quarterTurns * 90);
    switch (turn.chosen) {
    case envmap::FaceTurn::Chosen::Found: return std::string(face) + " turned " + degrees + " (found)";
    case envmap::FaceTurn::Chosen::Unclear: return std::string(face) + " 0 (no turn clearly better)";
    default: return std::string(face) + " turned " + degrees + " (as given)";
    }
}

// The view's turn, each angle only when it does not round to zero:
// ", yaw +90".
std::string turn_text(const envmap::ConvertReport &report) {
    std::string text;
    for (const auto &[name, degrees] : {std::pair<const char *, double>{"yaw", report.yawDegrees},
                                        std::pair<const char *, double>{"pitch", report.pitchDegrees}}) {
        // Uses the same two decimals as angle_text, so an angle that would print as "+0" is left
        // out: 0.004 is skipped, 0.006 appears as "+0.01".
        if (rounded(degrees, 2) == 0) continue;
        text += std::string(", ") + name + " " + angle_text(degrees);
    }
    return text;
}

}  // namespace

std::string cube_summary(const std::string &folder, const envmap::FaceFiles &faces,
                         const envmap::ConvertReport &report, const envmap::CubeReport &cube,
                         const std::string &output, int size, const std::string &preview) {
    std::string from = "six faces in " + escaped(folder);
    // Without a folder there is no single name to show, so all the files are listed in the order
    // of the faces array.
    if (folder.empty()) {
        from = "six faces";
        for (const std::string &face : faces) from += " " + escaped(face);
    }
    return "make_map: " + from + ": " + std::to_string(report.width) + " x " + std::to_string(report.height) +
           " " + escaped(report.format) + ", " + face_turn_text("up", cube.up) + ", " +
           face_turn_text("down", cube.down) + ", EV " + ev_text(report.ev) + (report.evAuto ? " (auto)" : "") +
           turn_text(report) + map_part(output, size, preview);
}

std::string conversion_summary(const std::string &from, const envmap::ConvertReport &report,
                               const std::string &output, int size, const std::string &preview) {
    return "make_map: " + escaped(from) + ": " + std::to_string(report.width) + " x " +
           std::to_string(report.height) + " " + escaped(report.format) + ", " +
           envmap::kind_name(report.projection) + ", EV " + ev_text(report.ev) +
           (report.evAuto ? " (auto)" : "") + turn_text(report) + map_part(output, size, preview);
}

std::string made_up_world_summary(const std::string &output, int size, const std::string &preview) {
    return "make_map: made-up world" + map_part(output, size, preview);
}
