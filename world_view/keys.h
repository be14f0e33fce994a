// The keys and pointer gestures world_view answers, in one table for the
// --help text and the help shown over the picture.
#ifndef WORLD_VIEW_KEYS_H
#define WORLD_VIEW_KEYS_H

#include <string>

namespace world_view {

struct KeyHelp {
    const char *keys;
    const char *effect;
};

extern const KeyHelp kKeyHelp[];
extern const int kKeyHelpLines;

// The table as lines "  keys   effect", each ending in a newline.
std::string key_help_text();

}  // namespace world_view

#endif
