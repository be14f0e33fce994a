// The command-line module: how words become options, values and operands,
// and that whatever escapes a tool's work ends as one message and status 1.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "cli.h"

namespace {

// The table every parse in these tests runs against: long name, short letter, and whether a value
// is needed. Two options take a value and two don't, so a cluster like -qs64 can mix both kinds.
// Help and version are not listed, yet -h, --help and -V are recognised, so the parser supplies
// them itself.
const std::vector<cli::OptionRule> kRules = {
    {"size", 's', true}, {"exposure", 'e', true}, {"quiet", 'q', false}, {"verbose", 'v', false}};

struct Parsed {
    cli::Request request;
    cli::Arguments arguments;
    std::string problem;
};

Parsed parse(std::vector<const char *> words) {
    // The parser takes its words in the form main gets them, so a program name has to come first.
    // The vector is a copy, which leaves the caller's table unchanged.
    words.insert(words.begin(), "tool");
    Parsed parsed;
    parsed.request = cli::parse(int(words.size()), words.data(), kRules, &parsed.arguments,
                                &parsed.problem);
    return parsed;
}

// Flattens a result to one line: options in stored order, then operands in brackets, each followed
// by a space. Where operands stood among the options is lost, so a --quiet b gives "quiet= [a] [b]
// ", and a flag prints like an option with an empty value.
std::string shown(const cli::Arguments &arguments) {
    std::string text;
    for (const cli::Given &given : arguments.options) text += given.name + "=" + given.value + " ";
    for (const std::string &operand : arguments.operands) text += "[" + operand + "] ";
    return text;
}

TEST(CommandLine, ReadsEveryGnuSpelling) {
    const std::pair<std::vector<const char *>, const char *> cases[] = {
        {{"--size", "64", "out"}, "size=64 [out] "},
        {{"--size=64"}, "size=64 "},
        {{"-s", "64"}, "size=64 "},
        {{"-s64"}, "size=64 "},
        {{"-qv"}, "quiet= verbose= "},
        {{"-qs64"}, "quiet= size=64 "},
        {{"-qs", "64"}, "quiet= size=64 "},
        // A negative number is a value, not an option.
        {{"-e", "-1.5"}, "exposure=-1.5 "},
        {{"--exposure", "-2"}, "exposure=-2 "},
        // With = any value goes, even one like an option.
        {{"--exposure=-x"}, "exposure=-x "},
        {{"--size="}, "size= "},
        {{"--", "-q", "--size"}, "[-q] [--size] "},
        {{"a", "--quiet", "b"}, "quiet= [a] [b] "},
    };
    for (const auto &[words, expected] : cases) {
        const Parsed parsed = parse(words);
        SCOPED_TRACE(expected);
        EXPECT_EQ(parsed.request, cli::Request::Run) << parsed.problem;
        EXPECT_EQ(shown(parsed.arguments), expected);
    }
}

// A known option is reported by its long name even when typed short, so -s gives --size; an
// unknown one is quoted as typed, with the whole cluster for -qx.
TEST(CommandLine, NamesWhatIsWrong) {
    const std::pair<std::vector<const char *>, const char *> cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--siz", "1"}, "unknown option \"--siz\""},  // no abbreviations
        {{"-x"}, "unknown option \"-x\""},
        {{"-qx"}, "unknown option \"-qx\""},
        {{"-"}, "unknown option \"-\""},
        {{"--size"}, "--size needs a value"},
        {{"-s"}, "--size needs a value"},
        {{"-s", "-q"}, "--size needs a value"},
        {{"-e", "-x"}, "--exposure needs a value"},
        {{"--quiet=1"}, "--quiet takes no value"},
        {{"-q", "--quiet"}, "--quiet given twice"},
        {{"-s1", "--size=1"}, "--size given twice"},
    };
    for (const auto &[words, problem] : cases) {
        const Parsed parsed = parse(words);
        SCOPED_TRACE(problem);
        EXPECT_EQ(parsed.request, cli::Request::UsageError);
        EXPECT_EQ(parsed.problem, problem);
    }
    // Words are taken left to right and the first decisive one ends the parse: --help wins here
    // before --bogus is reached, and loses below where --bogus comes first.
    EXPECT_EQ(parse({"-q", "--help", "--bogus"}).request, cli::Request::Help);
    EXPECT_EQ(parse({"-qh"}).request, cli::Request::Help);
    EXPECT_EQ(parse({"-V"}).request, cli::Request::Version);
    EXPECT_EQ(parse({"--bogus", "--help"}).request, cli::Request::UsageError);
}

TEST(CommandLine, ValuesInRangeOnly) {
    double number = 0;
    long whole = 0;
    const std::pair<const char *, double> taken[] = {
        {"-1.5", -1.5}, {"64", 64}, {"-64", -64},
        // Below the smallest normal double: the number, or 0.
        {"-1e-320", -1e-320}, {"4.9e-324", 4.9e-324}, {"1e-400", 0}, {"-1e-400", -0.0},
    };
    for (const auto &[text, value] : taken) {
        // No case expects 7, so a parse that returns true without storing anything fails the
        // comparison, including where 0 is expected.
        number = 7;
        EXPECT_TRUE(cli::parse_number(text, -64, 64, &number)) << text;
        EXPECT_EQ(number, value) << text;
    }
    for (const char *text : {"", " 1", "1 ", "0x10", "nan", "inf", "65", "1e400", "1,5", "--1"})
        EXPECT_FALSE(cli::parse_number(text, -64, 64, &number)) << text;
    EXPECT_TRUE(cli::parse_whole("4096", 16, 4096, &whole));
    EXPECT_EQ(whole, 4096);
    // Several of these have a value within 0 to 4096, such as 016 and 1e2; they are refused for
    // their spelling, since only plain decimal digits count.
    for (const char *text : {"", "+16", "016", "-0", "16.0", "4097", "1e2", "9999999999"})
        EXPECT_FALSE(cli::parse_whole(text, 0, 4096, &whole)) << text;
    // The escape byte must come out as the four visible characters \x1b, so that a bad argument
    // can't send control codes to the terminal.
    EXPECT_EQ(cli::bad_value("--size", "x\x1b", "a power of two"),
              "bad value for --size: \"x\\x1b\" (expected a power of two)");
}

// Runs a tool whose work ends in failure; the status and standard error.
std::pair<int, std::string> run_failing(const std::function<int()> &work) {
    cli::Tool tool;
    tool.name = "tool";
    tool.usage = "usage: tool\n";
    tool.read = [](const cli::Arguments &) { return std::string(); };
    tool.run = work;
    const char *argv[] = {"tool"};
    testing::internal::CaptureStderr();
    const int status = cli::main_of(tool, 1, argv);
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(CommandLine, FailuresAtTheBoundaryAreMessages) {
    // The lambda needs its explicit int: a body that only throws would deduce void and not convert
    // to the work type.
    EXPECT_EQ(run_failing([]() -> int {
                  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                          "cannot start a thread");
              }),
              std::make_pair(1, std::string("tool: cannot start a thread: Resource temporarily "
                                            "unavailable\n")));
    EXPECT_EQ(run_failing([]() -> int { throw std::bad_alloc(); }),
              std::make_pair(1, std::string("tool: not enough memory\n")));
    // An int is not a std::exception and carries no text, so only a catch-all handler can turn it
    // into a message.
    EXPECT_EQ(run_failing([]() -> int { throw 7; }),
              std::make_pair(1, std::string("tool: unexpected failure\n")));
    EXPECT_EQ(run_failing([] { return 0; }), std::make_pair(0, std::string()));
}

}  // namespace
