// The command line shared by the tools, by the GNU rules: long options
// (--size N or --size=N) and short ones (-s N or -sN, flags bundled as
// -qh); -h/--help and -V/--version in every tool; -- ends the options; a
// repeated option is a usage error; a value starting with - other than a
// number must be given as --opt=VALUE.
#ifndef TOOLS_CLI_H
#define TOOLS_CLI_H

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct OptionRule {
    const char *name;  // the long form without "--": "size"
    char letter;       // the short form, or 0
    bool takesValue;
};

// One option as given: its long name and its value ("" for a flag).
struct Given {
    std::string name;
    std::string value;
};

struct Arguments {
    std::vector<Given> options;         // in the order given, each name once
    std::vector<std::string> operands;  // the words that are not options
};

enum class Request { Run, Help, Version, UsageError };

// Reads argv[1..] left to right; --help or --version ends the reading.
// For a usage error, problem says what is wrong (argument words escaped).
Request parse(int argc, const char *const *argv, const std::vector<OptionRule> &rules,
              Arguments *arguments, std::string *problem);

// The usage-error texts every tool words the same way.
std::string bad_value(const std::string &name, const std::string &value,
                      const std::string &expected);
std::string needs_a_value(const std::string &name);

// A file name: "" when usable, else the usage problem (an empty name).
std::string check_file_name(const std::string &name, const std::string &value);

// The operands as a tool's one output file, called what in messages, into
// output; haveOutput: an --output came first. "" or the usage problem.
std::string take_output_operand(const std::vector<std::string> &operands, const std::string &what,
                                bool haveOutput, std::string *output);

// Numbers as the options take them: the whole word, finite, in range; one
// below the smallest normal double is kept as near as a double holds it
// (1e-320) or as 0 (1e-400).
bool parse_number(const std::string &text, double lowest, double highest, double *value);
bool parse_whole(const std::string &text, long lowest, long highest, long *value);

struct Tool {
    const char *name;                  // "make_map", the start of every message
    const char *usage;                 // for --help
    std::vector<OptionRule> options;   // besides -h/--help and -V/--version
    // Takes the parsed words into the tool's settings: "" or the problem.
    std::function<std::string(const Arguments &)> read;
    // Does the work: the exit status, 0 or 1.
    std::function<int()> run;
};

// The whole of a tool's main: parse, --help, --version and usage errors
// (the problem and "Try 'NAME --help' for more information.", status 2),
// then run. An exception out of run becomes one message and
// status 1, never an abort.
int main_of(const Tool &tool, int argc, const char *const *argv);

// Writes text to standard output and flushes it: status 0, or status 1
// after saying on standard error that program could not write it.
int print_to_stdout(const char *program, const std::string &text);

}  // namespace cli

#endif
