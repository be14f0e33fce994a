// The reader's benchmark, in two parts, both against stb_image and both with
// every file opened two ways (a plain fopen with stdio's default buffer, and
// the way load_image_file opens the demo's picture):
//
// - the first decode: one decode per fresh process, after a pause, rounds
//   interleaved with stb_image, medians (see first_decode.h);
// - the loop: many decodes in this process, medians over repetitions, beside
//   Pillow in its own process (bench/pillow_bench.py, same files, same run),
//   a plain row-by-row copy of the file (the floor), and for run-length files
//   a bare walk over the packets with one fgetc and one fread each, and the
//   same walk over an in-memory copy of the packets (the ceilings).
//
// The inputs are written to files in a fresh temporary directory: that is
// how the demo meets its picture, through fopen and stdio's own buffering.
//
// Options of its own, before the benchmark library's:
//   --first-decode-rounds=N  fresh processes per input, decoder and opening
//                            (default 8; 0 leaves the first decode out)
//   --pause=SECONDS          pause before each fresh process (default 2)
//   --first-decode-all       every input, not only those with a target
//   --no-pillow              leave Pillow out
//   --write-inputs=DIR       write every input into DIR and stop (for
//                            bench/before_after.py)
//   --keep-freed-memory      serve every block from malloc's heap and keep
//                            what is freed, so the loop's decodes write into
//                            memory already faulted in: the decode alone
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "bench_readers.h"
#include "first_decode.h"
#include "read_tga_file.h"
#include "tga.h"

namespace {

// Both the input's name and the key first_decode_by_default compares with, so the two have to stay
// the same string.
const char *const kDemoMapName = "demo map 256x256 32-bit rle";

// The values index kReaderNames and the seconds in print_loop_table. kReaders is their count, so a
// new reader goes before it, with its name at the same place in the list.
enum Reader { kOurs, kStb, kRowCopy, kPacketWalk, kMemoryWalk, kReaders };
const char *const kReaderNames[kReaders] = {"ours", "stb_image", "row copy", "packet walk",
                                            "memory walk"};
const OpenMode kOpenModes[] = {OpenMode::kPlain, OpenMode::kLoader};

// Decided by width alone: a picture narrower than 4096 pixels is held to the map targets.
bool is_map(const BenchInput &input) { return input.picture.width < 4096; }

// Minimum speed ratios of ours to the others; 0 for none.
struct LoopTarget {
    double overStb = 0;
    double overPillow = 0;
};

// Maps have a target against Pillow but none against stb_image; large plain files are the other
// way round, and large run-length files have both.
LoopTarget loop_target(const BenchInput &input) {
    if (is_map(input)) return {0, 1.5};
    if (input.picture.rle) return {5.0, 2.0};
    return {2.5, 0};
}

// These ratios are against stb_image, the one other decoder the first-decode jobs run.
double first_decode_target(const BenchInput &input) {
    if (is_map(input)) return 1.5;
    if (!input.picture.rle) return 1.1;
    return input.picture.bpp == 8 ? 2.5 : 3.0;
}

// The inputs whose first decode the default run measures: one of each kind
// that has a target of its own.
bool first_decode_by_default(const BenchInput &input) {
    // rfind(prefix, 0) == 0 tests for a prefix. Photo inputs count unless they are 8-bit
    // run-length ones, grainy inputs count, and the demo map counts in its run-length form but not
    // its plain one.
    const std::string &n = input.name;
    return n.rfind("photo", 0) == 0 ? n.find("8-bit rle") == std::string::npos
                                    : n.rfind("grainy", 0) == 0 || n == kDemoMapName;
}

// Keeps the median the library computes over repetitions, by benchmark name
// (or the median of the runs when there was only one repetition).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Picks the figures out of each batch of runs and then hands the batch on, so the console
    // output stays as the library makes it.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            // The name as registered, without the suffixes the library prints for options such as
            // real time, so it matches what benchmark_name builds for the lookup.
            const std::string &name = run.run_name.function_name;
            // A single run holds total seconds over its iterations: 0.5 s over 100 is 5 ms per
            // decode. An aggregate is read in the benchmark's display unit, so dividing by the
            // unit's multiplier, 1000 for milliseconds, brings it back to seconds.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[name].push_back(run.real_accumulated_time / double(run.iterations));
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool empty() const { return seconds_.empty() && medians_.empty(); }

    // Median seconds per decode, or 0 when the benchmark did not run.
    double median(const std::string &name) const {
        // The library's median over repetitions wins; the stored runs are the fallback for when it
        // reported none.
        auto aggregate = medians_.find(name);
        if (aggregate != medians_.end()) return aggregate->second;
        auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : median_of(found->second);
    }

    // Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 4 and 9 give
    // 3; an empty list gives 0, which the tables read as not measured.
    static double median_of(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    // Seconds per decode, one entry for each run reported under the name.
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;
};

// Joins the two halves of the program: main registers under this name and print_loop_table looks
// the result up by it. The memory walk opens no file, so its name has no mode and both rows of an
// input show the same figure.
std::string benchmark_name(const BenchInput &input, Reader reader, OpenMode mode) {
    std::string name = input.name + "/" + kReaderNames[reader];
    if (reader != kMemoryWalk) name += std::string("/") + open_mode_name(mode);
    return name;
}

// Zero means no figure and prints as a dash. The format has to take exactly one double.
std::string cell(double value, const char *format) {
    if (value <= 0) return "-";
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Appends the target's cells and notes a miss.
struct Verdict {
    // Text of the targets checked so far; it stays empty when the input has none, and cells() then
    // prints dashes.
    std::string wanted;
    bool ok = true;
    // Can be called several times for one row. Ratios of 5.2 against 5.0 for stb_image and 1.8
    // against 2.0 for Pillow give the text ">= 5.0x stb_image, >= 2.0x Pillow" and leave ok false,
    // since one miss is enough.
    void need(double ratio, double minimum, const char *over) {
        if (minimum <= 0) return;
        if (!wanted.empty()) wanted += ", ";
        wanted += cell(minimum, ">= %.1fx ") + over;
        ok = ok && ratio >= minimum;
    }
    // Fills two columns, target and met, so it carries the bar between them; the caller prints the
    // outer ones.
    std::string cells() const {
        return wanted.empty() ? "- | -" : wanted + " | " + (ok ? "yes" : "NO");
    }
};

// Dividing by the pixels' size rather than the file's lets run-length and plain files be compared:
// 262144 decoded bytes in 0.1 ms are about 2621 MB/s, however small the file was.
double megabytes_per_second(const BenchInput &input, double seconds) {
    return seconds > 0 ? double(input.decodedBytes()) / seconds / 1e6 : 0;
}

// Returns the number of rows that missed a target. A row that misses two counts once.
int print_loop_table(const std::vector<BenchInput> &inputs, const CollectingReporter &reporter,
                     const std::map<std::string, double> &pillow) {
    int misses = 0;
    std::printf("\nThe loop: medians of real time per decode; MB/s counts decoded bytes "
                "(10^6).\n\n");
    std::printf("| input | opened by | ours MB/s | stb_image MB/s | Pillow MB/s | row copy MB/s "
                "| packet walk MB/s | memory walk MB/s | ours ns/px | ours/stb_image "
                "| ours/Pillow | ours/packet walk | ours/memory walk | target | met |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|---|\n");
    for (const BenchInput &input : inputs) {
        for (OpenMode mode : kOpenModes) {
            double seconds[kReaders];
            // Readers that were not registered, such as the packet walk for a plain file, or were
            // filtered out come back as 0 and end up as dashes.
            for (int r = 0; r < kReaders; ++r)
                seconds[r] = reporter.median(benchmark_name(input, Reader(r), mode));
            // Each ratio below divides by our time, so a row without it has nothing to show.
            if (seconds[kOurs] <= 0) continue;
            // Pillow has one figure per input, whichever way our FILE is opened, so both rows
            // repeat it.
            auto found = pillow.find(input.name);
            const double pillowSeconds = found == pillow.end() ? 0 : found->second;
            std::string row = "| " + input.name + " | " + open_mode_name(mode);
            // The order has to follow the headings printed above. Pillow is no Reader, so -1
            // stands for it and selects pillowSeconds.
            for (int r : {int(kOurs), int(kStb), -1, int(kRowCopy), int(kPacketWalk), int(kMemoryWalk)})
                row += " | " + cell(megabytes_per_second(input, r < 0 ? pillowSeconds : seconds[r]),
                                    "%.0f");
            row += " | " + cell(seconds[kOurs] * 1e9 / double(input.pixels()), "%.3f");
            // The other's time over ours, so above 1 means ours is faster: 10 ms against 2 ms is
            // 5.00x.
            auto ratio = [&](double other) { return other > 0 ? other / seconds[kOurs] : 0; };
            for (double other : {seconds[kStb], pillowSeconds, seconds[kPacketWalk],
                                 seconds[kMemoryWalk]})
                row += " | " + cell(ratio(other), "%.2fx");
            const LoopTarget target = loop_target(input);
            Verdict verdict;
            verdict.need(ratio(seconds[kStb]), target.overStb, "stb_image");
            // Without a Pillow figure, as with --no-pillow, its target is left out of the row
            // instead of counting as a miss.
            if (pillowSeconds > 0) verdict.need(ratio(pillowSeconds), target.overPillow, "Pillow");
            misses += verdict.ok ? 0 : 1;
            std::printf("%s | %s |\n", row.c_str(), verdict.cells().c_str());
        }
    }
    return misses;
}

int print_first_decode_table(const std::vector<BenchInput> &inputs,
                             const std::vector<FirstDecodeJob> &jobs) {
    // With no rounds there are no jobs, and the table and its heading are left out.
    if (jobs.empty()) return 0;
    int misses = 0;
    std::printf("\nThe first decode: one decode per fresh process, medians of the decode call "
                "(ms); runs in brackets.\n\n");
    std::printf("| input | opened by | ours ms | stb_image ms | ours MB/s | stb_image MB/s "
                "| ours/stb_image | target | met |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|---|---|\n");
    for (const BenchInput &input : inputs) {
        for (OpenMode mode : kOpenModes) {
            // Slot 0 is ours and slot 1 stb_image, for both the medians and the run counts.
            double seconds[2] = {0, 0};
            size_t runs[2] = {0, 0};
            for (const FirstDecodeJob &job : jobs) {
                // Comparing addresses finds this input's jobs. It needs inputs to be the vector
                // that job.input was made to index, in the same order.
                if (job.mode != mode || &inputs[job.input] != &input) continue;
                const int d = job.decoder == Decoder::kOurs ? 0 : 1;
                seconds[d] = CollectingReporter::median_of(job.seconds);
                // The count of figures, shown in brackets, can be lower than the rounds asked for
                // when some children failed.
                runs[d] = job.seconds.size();
            }
            if (seconds[0] <= 0) continue;
            const double ratio = seconds[1] > 0 ? seconds[1] / seconds[0] : 0;
            Verdict verdict;
            verdict.need(ratio, first_decode_target(input), "stb_image");
            misses += verdict.ok ? 0 : 1;
            std::printf("| %s | %s | %.2f (%zu) | %s (%zu) | %.0f | %s | %s | %s |\n",
                        input.name.c_str(), open_mode_name(mode), seconds[0] * 1e3, runs[0],
                        cell(seconds[1] * 1e3, "%.2f").c_str(), runs[1],
                        megabytes_per_second(input, seconds[0]),
                        cell(megabytes_per_second(input, seconds[1]), "%.0f").c_str(),
                        cell(ratio, "%.2fx").c_str(), verdict.cells().c_str());
        }
    }
    return misses;
}

// Pillow's median seconds per decode by input name, from its own process.
std::map<std::string, double> run_pillow(const std::vector<BenchInput> &inputs,
                                         const std::vector<std::string> &paths) {
    std::map<std::string, double> seconds;
    // The command goes through the shell, so each path is quoted to remain one word even if it
    // holds spaces.
    std::string command = quoted(PYTHON_PATH) + " " + quoted(PILLOW_SCRIPT) + " 5 0.2";
    for (const std::string &path : paths) command += " " + quoted(path);
    FILE *child = popen(command.c_str(), "r");
    // An empty map simply leaves Pillow's columns as dashes; the rest of the benchmark goes on.
    if (child == nullptr) return seconds;
    char path[4096], figure[64];
    // Expects a path and a figure on each line, and stops at the first that does not give both. %s
    // ends at white space, so the paths must come back without spaces, which is why file_name
    // replaces them. The widths leave room for the terminating zero.
    while (std::fscanf(child, "%4095s %63s", path, figure) == 2) {
        // paths and inputs run in parallel, so the index of the matching path names the input. A
        // figure of "-" leaves the input out of the map.
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == path && std::strcmp(figure, "-") != 0)
                seconds[inputs[i].name] = std::atof(figure);
    }
    // Figures read before the failure are kept.
    if (pclose(child) != 0) std::fprintf(stderr, "Pillow's run failed: %s\n", command.c_str());
    return seconds;
}

// Owns a fresh directory and the files placed in it. Both go when the object does, so it has to
// outlive whatever still opens those files.
class TempDir {
public:
    TempDir() {
        // An empty TMPDIR counts as unset; otherwise the directory would be made at the root.
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tga_bench.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a writable array with its own
        // terminating zero.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // On failure path_ stays empty, which is what ok() reports and what keeps the destructor
        // from calling rmdir.
        if (mkdtemp(name.data()) != nullptr) path_ = name.data();
    }
    ~TempDir() {
        // The files go first, because rmdir removes nothing but an empty directory. A name that
        // was added but not written just makes remove fail.
        for (const std::string &file : files_) std::remove(file.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    // Records the name for removal and returns the full path; creating the file is left to the
    // caller.
    std::string add(const std::string &name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Turns "demo map 256x256 32-bit rle" into "demo_map_256x256_32-bit_rle.tga". Names that differ
// just in spaces and underscores would share one file.
std::string file_name(const std::string &name) {
    std::string out = name;
    for (char &c : out)
        if (c == ' ') c = '_';
    return out + ".tga";
}

// The picture the demo loads, made by the demo's own generator, and the same
// picture stored plain.
bool make_demo_maps(const std::string &path, BenchInput *input, BenchInput *plain) {
    const std::string command = quoted(MAKE_MAP_PATH) + " " + quoted(path);
    tga_writer::Bytes bytes;
    // If the generator or the opening fails, bytes stays empty and input_from_file refuses it, so
    // one message below covers these cases.
    if (std::system(command.c_str()) == 0) {
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (file != nullptr) {
            // An int, because EOF has to differ from the byte 255.
            int c;
            while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
            std::fclose(file);
        }
    }
    if (!input_from_file(kDemoMapName, std::move(bytes), input)) {
        std::fprintf(stderr, "cannot make the demo's map with %s\n", command.c_str());
        return false;
    }
    // The pixels for the plain copy come from our own reader, top row first as Picture wants them;
    // main later compares both files with stb_image's decoding.
    ImagePtr image = read_tga_file(path);
    if (!image || image->components != 4) return false;
    tga_writer::Picture picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.bpp = 32;
    // The length comes from the run-length file's header: 256 x 256 pixels of 4 bytes are 262144.
    picture.pixels.assign(image->pixels, image->pixels + input->decodedBytes());
    return input_from_file("demo map 256x256 32-bit plain", tga_writer::encode(picture), plain);
}

}  // namespace

int main(int argc, char **argv) {
    // Has to come before everything else: run_first_decodes starts this same program again, and
    // such a child must decode once and leave without parsing options or making inputs. A result
    // of -1 means an ordinary run.
    const int child = decode_once_main(argc, argv);
    if (child >= 0) return child;

    int rounds = 8;
    double pause = 2;
    bool firstDecodeAll = false, pillow = true;
    std::string inputsDir;
    // Collects what the benchmark library is to see, with the program's name first as in any argv.
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--first-decode-rounds=", 0) == 0)
            rounds = std::atoi(a.c_str() + a.find('=') + 1);
        else if (a.rfind("--pause=", 0) == 0)
            pause = std::atof(a.c_str() + a.find('=') + 1);
        else if (a == "--first-decode-all")
            firstDecodeAll = true;
        else if (a == "--no-pillow")
            pillow = false;
        else if (a.rfind("--write-inputs=", 0) == 0)
            inputsDir = a.substr(a.find('=') + 1);
        else if (a == "--keep-freed-memory")
            mallopt(M_MMAP_MAX, 0), mallopt(M_TRIM_THRESHOLD, INT_MAX);
        else
            rest.push_back(argv[i]);
    }
    // Counted before the null pointer is added, since argv's count leaves out its terminator.
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&restCount, rest.data());
    // Initialize has taken out the options it knows, so whatever is left is a mistake and ends the
    // run before any input is made.
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;

    // Lives until main returns, which covers the child processes, Pillow and the loop, all of
    // which open its files.
    TempDir dir;
    if (!dir.ok()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }
    std::vector<BenchInput> inputs = make_bench_inputs();
    BenchInput demoMap, demoMapPlain;
    if (!make_demo_maps(dir.add("map.tga"), &demoMap, &demoMapPlain)) return 1;
    inputs.push_back(std::move(demoMap));
    inputs.push_back(std::move(demoMapPlain));
    std::vector<std::string> paths;
    // One place per input, left null for plain files, so that the same index works here, in inputs
    // and in paths.
    std::vector<std::unique_ptr<MemoryWalk>> memoryWalks(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        BenchInput &input = inputs[i];
        input.fileName = file_name(input.name);
        paths.push_back(dir.add(input.fileName));
        if (!tga_writer::write_file(paths.back(), input.file)) {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
        const std::string kept = inputsDir + "/" + input.fileName;
        if (!inputsDir.empty() && !tga_writer::write_file(kept, input.file)) {
            std::fprintf(stderr, "cannot write %s\n", kept.c_str());
            return 1;
        }
        if (input.picture.rle) {
            const PacketStats stats = packet_stats(input);
            // A picture of 256 rows has 255 ends between rows, hence the height less one. 65536
            // pixels in 4096 packets would give a mean length of 16.0.
            std::printf("%s: %zu packets, mean packet length %.1f pixels, %zu of %d row ends "
                        "inside a packet\n",
                        input.name.c_str(), stats.packets,
                        double(input.pixels()) / double(stats.packets), stats.rowEndsInside,
                        input.picture.height - 1);
            // An input meant to have packets across rows must have them at half its height or
            // more, so 4096 rows need 2048 such ends. With fewer it would not test what it is
            // there for, and the run stops.
            if (input.picture.packetsAcrossRows &&
                stats.rowEndsInside * 2 < size_t(input.picture.height)) {
                std::fprintf(stderr, "%s: too few packets run past a row end\n",
                             input.name.c_str());
                return 1;
            }
            // Made here because the file's bytes are dropped at the end of this iteration.
            memoryWalks[i] = std::make_unique<MemoryWalk>(input);
        }
        // Reads back the file just written, so what is checked is what the benchmarks will open. A
        // difference ends the run before anything is timed.
        const std::string difference = compare_with_stb(paths.back());
        if (!difference.empty()) {
            std::fprintf(stderr, "%s: our pixels and stb_image's differ: %s\n", input.name.c_str(),
                         difference.c_str());
            return 1;
        }
        // Assigning empty buffers lets go of the large blocks. Width, height, bpp and rle remain
        // for the sizes and targets, and the RowCopy and PacketWalk made later get an input
        // without its bytes.
        input.file = tga_writer::Bytes();
        input.picture.pixels = tga_writer::Bytes();
        input.picture.colorMap = tga_writer::Bytes();
    }
    std::printf("every input: our pixels equal stb_image's\n");
    std::fflush(stdout);
    // Writing the inputs out ends here, after each has passed the same checks as in a full run.
    if (!inputsDir.empty()) return 0;

    // The first decode, before anything in this process has warmed the
    // files' pages or the memory the children get.
    std::vector<FirstDecodeJob> jobs;
    for (size_t i = 0; i < inputs.size() && rounds > 0; ++i) {
        if (!firstDecodeAll && !first_decode_by_default(inputs[i])) continue;
        // Each input gets four jobs in a row, two openings by two decoders, so 8 rounds make 32
        // processes for it.
        for (OpenMode mode : kOpenModes)
            for (Decoder decoder : {Decoder::kOurs, Decoder::kStb})
                jobs.push_back({i, paths[i], decoder, mode, {}});
    }
    if (!jobs.empty()) {
        std::fprintf(stderr, "first decode: %zu fresh processes, %.1f s apart\n",
                     jobs.size() * size_t(rounds), pause);
        char self[4096];
        // Gives the program's path however it was started, where argv[0] may be a bare name.
        // readlink adds no terminating zero, so the string is built from the length.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            std::fprintf(stderr, "cannot find this program's own path\n");
            return 1;
        }
        run_first_decodes(std::string(self, size_t(length)), &jobs, rounds, pause);
    }

    // Pillow runs between the first decodes and the loop, so it does not compete with either for
    // the machine.
    const std::map<std::string, double> pillowSeconds =
        pillow ? run_pillow(inputs, paths) : std::map<std::string, double>();

    // Keeps the helpers alive for the benchmarks that hold them by reference.
    std::vector<std::unique_ptr<RowCopy>> copies;
    std::vector<std::unique_ptr<PacketWalk>> walks;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const BenchInput &input = inputs[i];
        const std::string path = paths[i];
        copies.push_back(std::make_unique<RowCopy>(input));
        // The closures hold plain pointers. They stay good while copies and walks grow, because
        // the vectors move the unique_ptrs and not the objects.
        RowCopy *copy = copies.back().get();
        PacketWalk *walk = nullptr;
        if (input.picture.rle) {
            walks.push_back(std::make_unique<PacketWalk>(input));
            walk = walks.back().get();
        }
        std::vector<std::pair<std::string, std::function<bool()>>> readers;
        for (OpenMode mode : kOpenModes) {
            readers.push_back({benchmark_name(input, kOurs, mode),
                               [path, mode] { return decode_ours(path, mode); }});
            readers.push_back({benchmark_name(input, kStb, mode),
                               [path, mode] { return decode_stb(path, mode); }});
            readers.push_back({benchmark_name(input, kRowCopy, mode),
                               [path, copy, mode] { return copy->run(path, mode); }});
            if (walk != nullptr)
                readers.push_back({benchmark_name(input, kPacketWalk, mode),
                                   [path, walk, mode] { return walk->run(path, mode); }});
        }
        // Registered once, outside the loop over modes, because it reads from memory;
        // benchmark_name ignores the mode passed here.
        if (MemoryWalk *memory = memoryWalks[i].get())
            readers.push_back({benchmark_name(input, kMemoryWalk, OpenMode::kPlain),
                               [memory] { return memory->run(); }});
        const double pixels = double(input.pixels());
        const double megabytes = double(input.decodedBytes()) / 1e6;
        for (auto &[name, decode] : readers) {
            // The closure takes its own copy of the function: readers is gone at the end of this
            // pass, while the benchmarks run after the whole loop.
            benchmark::RegisterBenchmark(
                name.c_str(),
                [decode = decode, pixels, megabytes](benchmark::State &state) {
                    // One untimed decode first, so that every run starts
                    // after one like its own, not after another reader's.
                    if (!decode()) state.SkipWithError("decoding failed");
                    // Each timed iteration is one complete decode, including opening the file for
                    // the readers that use one.
                    for (auto _ : state)
                        if (!decode()) state.SkipWithError("decoding failed");
                    using benchmark::Counter;
                    // The rate is pixels per second over the iterations, and kInvert turns it into
                    // seconds per pixel: 65536 pixels in 0.1 ms give about 1.5e-9, which the
                    // console shows with an n for nano.
                    state.counters["ns/px"] =
                        Counter(pixels, Counter::kIsIterationInvariantRate | Counter::kInvert);
                    state.counters["MB/s"] = Counter(megabytes, Counter::kIsIterationInvariantRate);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after the loop although measured before it, so that both tables stand together below
    // the library's own output.
    int misses = print_first_decode_table(inputs, jobs);
    misses += print_loop_table(inputs, reporter, pillowSeconds);
    // A filter that matches nothing leaves no misses either; this keeps that from being announced
    // as every target met.
    if (jobs.empty() && reporter.empty())
        std::printf("\nno benchmark ran: nothing measured, no target checked\n");
    else
        std::printf("\n%s\n", misses == 0 ? "every target met" : "some targets missed (NO above)");
    benchmark::Shutdown();
    // Missed targets are reported in the text alone; a non-zero status means that the set-up or a
    // check of the inputs failed.
    return 0;
}
