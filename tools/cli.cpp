#include "cli.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <set>

#include "escape.h"

namespace cli {

namespace {

// Reader appends these two after the tool's own rules and the searches return the first match, so
// a tool's own rule with the letter h or V would take precedence.
const OptionRule kHelp = {"help", 'h', false};
const OptionRule kVersion = {"version", 'V', false};

// The character filter keeps out forms that strtod would accept, such as "inf", "nan", "0x10" or a
// leading space. "1-2" passes the filter, but strtod stops at the minus, so the end check refuses
// it; "-" alone fails there too.
bool is_number(const std::string &text) {
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char *end = nullptr;
    std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// "-x", "--x": an option; "-1.5" is a (negative) number, "-" alone and
// words not starting with "-" are values.
bool looks_like_option(const std::string &word) {
    return word.size() > 1 && word[0] == '-' && !is_number(word);
}

// Only the full name matches: "--si" is not taken for "--size".
const OptionRule *find_long(const std::vector<OptionRule> &rules, const std::string &name) {
    for (const OptionRule &rule : rules)
        if (name == rule.name) return &rule;
    return nullptr;
}

const OptionRule *find_short(const std::vector<OptionRule> &rules, char letter) {
    // A letter of 0 marks a rule without a short form, so it is skipped.
    for (const OptionRule &rule : rules)
        if (rule.letter != 0 && letter == rule.letter) return &rule;
    return nullptr;
}

std::string quoted(const std::string &word) { return "\"" + escaped(word) + "\""; }

// Holds the state of one pass over the words. In its methods Request::Run means "carry on", and
// any other value ends the pass at once.
class Reader {
public:
    Reader(int argc, const char *const *argv, const std::vector<OptionRule> &rules,
           Arguments *arguments, std::string *problem)
        : argc_(argc), argv_(argv), arguments_(arguments), problem_(problem) {
        // A copy that must not change after the constructor, since the searches return pointers
        // into it.
        rules_ = rules;
        rules_.push_back(kHelp);
        rules_.push_back(kVersion);
    }

    Request read() {
        bool optionsEnded = false;
        // The position is a member because take_next_word moves it on when an option uses up the
        // following word.
        for (i_ = 1; i_ < argc_; ++i_) {
            const std::string word = argv_[i_];
            Request request = Request::Run;
            // After "--" even "-x" is an operand. A lone "-" goes on to read_short, which refuses
            // it. So does "-5" standing by itself; a negative number is accepted only as the value
            // of an option.
            if (optionsEnded || word.empty() || word[0] != '-') {
                arguments_->operands.push_back(word);
            } else if (word == "--") {
                optionsEnded = true;
            } else if (word.compare(0, 2, "--") == 0) {
                request = read_long(word);
            } else {
                request = read_short(word);
            }
            if (request != Request::Run) return request;
        }
        return Request::Run;
    }

private:
    Request fail(std::string text) {
        *problem_ = std::move(text);
        return Request::UsageError;
    }

    // Help and version end the reading; anything else is kept once.
    Request take(const OptionRule &rule, std::string value) {
        // Whichever comes first decides: "--help --bad" shows the help, while "--bad --help" is a
        // usage error.
        if (std::string(rule.name) == kHelp.name) return Request::Help;
        if (std::string(rule.name) == kVersion.name) return Request::Version;
        // The long name is the key, so "-s 1 --size 2" counts as the same option given twice.
        if (!seen_.insert(rule.name).second)
            return fail(std::string("--") + rule.name + " given twice");
        arguments_->options.push_back({rule.name, std::move(value)});
        return Request::Run;
    }

    // The value in the next word, unless that is missing or an option.
    Request take_next_word(const OptionRule &rule) {
        // "--size -1.5" works because a number does not look like an option, whereas a next word
        // of "-x" or "--" is refused.
        if (i_ + 1 >= argc_ || looks_like_option(argv_[i_ + 1]))
            return fail(needs_a_value(std::string("--") + rule.name));
        // Moving i_ on marks the word as used; otherwise read() would take it again as an operand
        // or option.
        return take(rule, argv_[++i_]);
    }

    Request read_long(const std::string &word) {
        // The first "=" splits the word, so "--out=a=b" has the value "a=b". In "--size=5" it is
        // at index 6, and 6 - 2 leaves the four letters of the name.
        const size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos
                                                                            : equals - 2);
        const OptionRule *rule = find_long(rules_, name);
        if (rule == nullptr) return fail("unknown option " + quoted("--" + name));
        if (equals == std::string::npos)
            return rule->takesValue ? take_next_word(*rule) : take(*rule, "");
        if (!rule->takesValue) return fail("--" + name + " takes no value");
        // "--out=" passes on an empty value; it is up to the tool's read to refuse it.
        return take(*rule, word.substr(equals + 1));
    }

    // -s VALUE, -sVALUE, or flags bundled: -qh. "-" alone is no option
    // the tools know (none reads standard input or writes standard output).
    Request read_short(const std::string &word) {
        if (word.size() == 1) return fail("unknown option " + quoted(word));
        // Flags are taken one by one until a letter needs a value, which then claims the rest of
        // the word: "-qs5" is q and s with "5", but "-sq" is s with the value "q".
        for (size_t j = 1; j < word.size(); ++j) {
            const OptionRule *rule = find_short(rules_, word[j]);
            if (rule == nullptr) return fail("unknown option " + quoted(word));
            if (!rule->takesValue) {
                const Request request = take(*rule, "");
                if (request != Request::Run) return request;
                continue;
            }
            if (j + 1 < word.size()) return take(*rule, word.substr(j + 1));
            return take_next_word(*rule);
        }
        return Request::Run;
    }

    int argc_;
    const char *const *argv_;
    std::vector<OptionRule> rules_;
    Arguments *arguments_;
    std::string *problem_;
    std::set<std::string> seen_;
    int i_ = 0;
};

// What is wrong in one line, and where the usage is, as GNU tools do.
void print_usage_error(const Tool &tool, const std::string &problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool.name, problem.c_str(),
                 tool.name);
}

// Runs body, turning any exception it lets out into a message and status 1,
// so that no fault ends the tool in an abort.
template <typename Body>
int guarded(const char *program, const Body &body) {
    // bad_alloc derives from std::exception, so its handler must come first. It prints fixed text
    // and does not call escaped(), which would build another string when memory has run out.
    try {
        return body();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: not enough memory\n", program);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", program, escaped(error.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", program);
    }
    return 1;
}

}  // namespace

Request parse(int argc, const char *const *argv, const std::vector<OptionRule> &rules,
              Arguments *arguments, std::string *problem) {
    return Reader(argc, argv, rules, arguments, problem).read();
}

std::string bad_value(const std::string &name, const std::string &value,
                      const std::string &expected) {
    return "bad value for " + name + ": " + quoted(value) + " (expected " + expected + ")";
}

std::string needs_a_value(const std::string &name) { return name + " needs a value"; }

std::string check_file_name(const std::string &name, const std::string &value) {
    return value.empty() ? bad_value(name, value, "a file name") : "";
}

std::string take_output_operand(const std::vector<std::string> &operands, const std::string &what,
                                bool haveOutput, std::string *output) {
    for (const std::string &operand : operands) {
        if (haveOutput)
            return "more than one " + what + " (\"" + escaped(*output) + "\" and \"" + escaped(operand) +
                   "\")";
        *output = operand;
        // From here on another operand is one too many, whether the first name came from --output
        // or from this list. *output is already set when the name check fails, so callers must
        // look at the returned text first.
        haveOutput = true;
        const std::string problem = check_file_name(what, operand);
        if (!problem.empty()) return problem;
    }
    return "";
}

bool parse_number(const std::string &text, double lowest, double highest, double *value) {
    if (!is_number(text)) return false;
    // A number too small for a normal double (strtod's ERANGE) is taken as
    // near as a double holds it, or as 0, which is what was meant; one
    // too large is infinite, and refused.
    const double number = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(number) || number < lowest || number > highest) return false;
    *value = number;
    return true;
}

// At most nine digits are accepted, so the number stays within 999999999 either way and atol
// cannot overflow even a 32-bit long. "-12" passes, while "+5", "007" and "-0" do not.
bool parse_whole(const std::string &text, long lowest, long highest, long *value) {
    const size_t digitsAt = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string digits = text.substr(digitsAt);
    // Plain digits, no sign but a minus, no leading zero, no -0.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits[0] == '0' && (digits.size() > 1 || digitsAt == 1)))
        return false;
    const long number = (digitsAt ? -1 : 1) * std::atol(digits.c_str());
    if (number < lowest || number > highest) return false;
    *value = number;
    return true;
}

int print_to_stdout(const char *program, const std::string &text) {
    // fputs may only fill the buffer, so a full disk can show up as late as the flush; ferror also
    // catches an earlier write that failed.
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", program);
    return 1;
}

int main_of(const Tool &tool, int argc, const char *const *argv) {
    // A write past the file-size limit (ulimit -f) then fails with EFBIG,
    // reported like any failed write, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The guard covers parsing and the tool's read as well as its run, so running out of memory
    // there also ends in status 1.
    return guarded(tool.name, [&] {
        Arguments arguments;
        std::string problem;
        switch (parse(argc, argv, tool.options, &arguments, &problem)) {
        case Request::Help: return print_to_stdout(tool.name, tool.usage);
        case Request::Version:
            return print_to_stdout(tool.name, std::string(tool.name) + " " PROJECT_VERSION "\n");
        case Request::UsageError: print_usage_error(tool, problem); return 2;
        case Request::Run: break;
        }
        // Values are judged here, after the whole line has parsed and before run does any work, so
        // a bad one also ends in status 2.
        problem = tool.read(arguments);
        if (!problem.empty()) {
            print_usage_error(tool, problem);
            return 2;
        }
        return tool.run();
    });
}

}  // namespace cli
