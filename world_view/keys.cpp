/*
 * Holds the table of keys and formats it as aligned text for the usage message.
 */
#include "keys.h"

#include <cstring>

namespace world_view {

const KeyHelp kKeyHelp[] = {
    {"left drag", "orbit the camera about the object"},
    {"flick", "release while moving: spin at the flick's speed"},
    {"wheel, + -", "zoom in and out"},
    {"0", "reset the view"},
    {"[ ]", "exposure down, up by half a stop"},
    {"l", "mirror / white light / yellow light"},
    {"g", "background on / off"},
    {"o", "teapot / sphere / torus / icosahedron"},
    {"m", "the sphere map, flat in a corner"},
    {"n N", "next / previous picture"},
    {"p", "save the window as PNG"},
    {"h ?", "this help on / off"},
    {"q Esc", "quit"},
};
// The header declares the array without a size, so other files need this count to walk it.
const int kKeyHelpLines = int(sizeof kKeyHelp / sizeof kKeyHelp[0]);

std::string key_help_text() {
    std::string text;
    for (const KeyHelp &line : kKeyHelp) {
        text += "  ";
        text += line.keys;
        // Pads keys to 12 columns: "left drag" has 9 characters and gets 3 spaces. An entry longer
        // than 12 would wrap the unsigned subtraction to a huge count.
        text.append(12 - std::strlen(line.keys), ' ');
        text += line.effect;
        text += '\n';
    }
    return text;
}

}  // namespace world_view
