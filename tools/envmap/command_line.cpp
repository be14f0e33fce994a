/*
 * Turns the program's argument words into an Options in one pass from left to right, and returns
 * the action to take. Fields no word mentions keep the values the caller passed in. Values are
 * stored as they are read, so after a usage error the Options may be partly filled. The check that
 * spans several options waits until every word has been read.
 */
#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "escape.h"

namespace envmap {

const char kUsage[] =
    "usage: make_map [--from PICTURE [--projection KIND] [--exposure EV]] [--size N] [OUT.tga]\n"
    "Writes the demo's environment map OUT.tga (default map.tga), a 32-bit run-length TGA\n"
    "sphere map; without --from, of make_map's own made-up world.\n"
    "  --from PICTURE     the surroundings: a PNG, JPEG, TGA or Radiance HDR picture\n"
    "  --projection KIND  auto (default: 2:1 equirect, 4:3 or 3:4 cross, 1:1 mirror-ball),\n"
    "                     equirect, cross, angular or mirror-ball\n"
    "  --exposure EV      scales the picture's light by 2^EV (default 0)\n"
    "  --size N           the map's side, a power of two from 16 to 4096 (default 256)\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "  --                 ends the options\n";

namespace {

bool option_like(const std::string &word) { return !word.empty() && word[0] == '-'; }

bool parse_size(const std::string &text, int *size) {
    // The length limit keeps the number within what atoi can hold, and the digits-only test rules
    // out signs, spaces and trailing text.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::atoi(text.c_str());
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 96 & 95 is 64
    // and is refused.
    if (value < 16 || value > 4096 || (value & (value - 1)) != 0) return false;
    *size = value;
    return true;
}

bool parse_exposure(const std::string &text, double *exposure) {
    // For an empty text strtod would stop at once on the terminator and return 0, which the test
    // below would accept.
    if (text.empty()) return false;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(value) || std::fabs(value) > 64) return false;
    *exposure = value;
    return true;
}

}  // namespace

Action parse_command_line(int argc, const char *const *argv, Options *options, std::string *problem) {
    bool haveOutput = false, optionsEnded = false;
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (optionsEnded || !option_like(word)) {
            if (haveOutput) {
                *problem = "more than one output file (\"" + escaped(options->output) + "\" and \"" +
                           escaped(word) + "\")";
                return Action::UsageError;
            }
            options->output = word;
            haveOutput = true;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") return Action::Help;
        if (word == "--version") return Action::Version;

        const size_t equals = word.find('=');
        // Without an equals sign the position is npos, and substr then takes the whole word.
        const std::string name = word.substr(0, equals);
        if (name != "--from" && name != "--projection" && name != "--exposure" && name != "--size") {
            *problem = "unknown option \"" + escaped(word) + "\"";
            return Action::UsageError;
        }
        // Both spellings share one name, so --size=64 followed by --size 128 is refused too.
        if (!seen.insert(name).second) {
            *problem = name + " given twice";
            return Action::UsageError;
        }
        // A negative exposure looks like an option but is taken as the value.
        double exposure;
        std::string value;
        if (equals != std::string::npos) {
            // The joined form takes any text, so --from=-x.png works where --from -x.png lacks a
            // value.
            value = word.substr(equals + 1);
        } else if (i + 1 < argc && (!option_like(argv[i + 1]) ||
                                    (name == "--exposure" && parse_exposure(argv[i + 1], &exposure)))) {
            value = argv[++i];
        } else {
            *problem = name + " needs a value";
            return Action::UsageError;
        }
        bool good;
        if (name == "--from") {
            // An empty path must be refused, since an empty from selects the made-up world.
            good = !value.empty();
            options->from = value;
        } else if (name == "--projection") {
            good = parse_kind(value, &options->projection);
        } else if (name == "--exposure") {
            good = parse_exposure(value, &options->exposure);
        } else {
            good = parse_size(value, &options->size);
        }
        if (!good) {
            *problem = "bad value for " + name + ": \"" + escaped(value) + "\"";
            return Action::UsageError;
        }
    }
    // Tested after the loop so that --exposure 1 may come before --from.
    if (options->from.empty() && (seen.count("--projection") || seen.count("--exposure"))) {
        *problem = "--projection and --exposure apply only with --from";
        return Action::UsageError;
    }
    return Action::Convert;
}

}  // namespace envmap
