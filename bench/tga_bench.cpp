// Decodes each benchmark input from a file with our reader, with stb_image,
// with a plain row-by-row copy of the file (the floor) and, for run-length
// inputs, with a bare walk over the packets; then prints one table of the
// medians side by side.
//
// The inputs are written to files in a fresh temporary directory: that is
// how the demo meets its picture, through fopen and stdio's own buffering,
// and every decoder opens the same file the same way (InputFile). An
// fmemopen stream would measure glibc's memory streams instead, whose reads
// take another path than a file's.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "bench_readers.h"

namespace {

enum Reader { kOurs, kStb, kRowCopy, kPacketWalk, kReaders };
const char *const kReaderNames[kReaders] = {"ours", "stb_image", "row copy", "packet walk"};

struct Target {
    double overStb = 0;   // minimum speed ratio ours / stb_image, 0 for none
    double overWalk = 0;  // minimum speed ratio ours / packet walk, 0 for none
};

Target target_for(const BenchInput &input) {
    const tga_writer::Picture &p = input.picture;
    if (p.width < 4096) return {2.0, 0};
    if (p.bpp == 8) return p.rle ? Target{2.0, 0.9} : Target{};
    return {p.rle ? 5.0 : 2.5, 0};
}

struct Entry {
    size_t input;
    Reader reader;
};

// Keeps every repetition's real time per iteration, and the median the
// library computes over repetitions, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[name].push_back(run.real_accumulated_time / double(run.iterations));
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median seconds per decode, or 0 when the benchmark did not run.
    double median(const std::string &name) const {
        auto aggregate = medians_.find(name);
        if (aggregate != medians_.end()) return aggregate->second;
        auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) return 0;
        std::vector<double> v = found->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;
};

std::string benchmark_name(const BenchInput &input, Reader reader) {
    return input.name + "/" + kReaderNames[reader];
}

std::string cell(double value, const char *format) {
    if (value <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void print_table(const std::vector<BenchInput> &inputs, const CollectingReporter &reporter) {
    std::printf("\nMedians of real time per decode; MB/s counts decoded bytes (10^6).\n\n");
    std::printf("| input | ours MB/s | stb_image MB/s | row copy MB/s | packet walk MB/s "
                "| ours ns/px | stb_image ns/px | row copy ns/px | packet walk ns/px "
                "| ours/stb_image | ours/row copy | ours/packet walk | target | met |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|---|\n");
    for (const BenchInput &input : inputs) {
        double seconds[kReaders];
        for (int r = 0; r < kReaders; ++r)
            seconds[r] = reporter.median(benchmark_name(input, Reader(r)));
        if (seconds[kOurs] <= 0) continue;
        std::string row = "| " + input.name;
        for (int r = 0; r < kReaders; ++r) {
            const double megabytesPerSecond =
                seconds[r] > 0 ? double(input.decodedBytes()) / seconds[r] / 1e6 : 0;
            row += " | " + cell(megabytesPerSecond, "%.0f");
        }
        for (int r = 0; r < kReaders; ++r)
            row += " | " + cell(seconds[r] * 1e9 / double(input.pixels()), "%.3f");
        double ratio[kReaders] = {1, 0, 0, 0};
        for (int r = 1; r < kReaders; ++r)
            ratio[r] = seconds[r] > 0 ? seconds[r] / seconds[kOurs] : 0;
        for (int r = 1; r < kReaders; ++r) row += " | " + cell(ratio[r], "%.2fx");

        const Target target = target_for(input);
        std::string wanted, met;
        bool ok = true;
        if (target.overStb > 0) {
            wanted += cell(target.overStb, ">= %.1fx stb_image");
            ok = ok && ratio[kStb] >= target.overStb;
        }
        if (target.overWalk > 0) {
            wanted += cell(target.overWalk, ", >= %.1fx walk");
            ok = ok && ratio[kPacketWalk] >= target.overWalk;
        }
        row += " | " + (wanted.empty() ? std::string("-") : wanted) + " | " +
               (wanted.empty() ? "-" : ok ? "yes" : "NO") + " |";
        std::printf("%s\n", row.c_str());
    }
}

class TempDir {
public:
    TempDir() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tga_bench.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) path_ = name.data();
    }
    ~TempDir() {
        for (const std::string &file : files_) std::remove(file.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    std::string add(const std::string &name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

std::string file_name(const std::string &name) {
    std::string out = name;
    for (char &c : out)
        if (c == ' ') c = '_';
    return out + ".tga";
}

// The picture the demo loads, made by the demo's own generator.
bool make_demo_map(const std::string &path, BenchInput *input) {
    const std::string command = std::string("'") + MAKE_MAP_PATH + "' '" + path + "'";
    tga_writer::Bytes bytes;
    if (std::system(command.c_str()) == 0) {
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (file != nullptr) {
            int c;
            while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
            std::fclose(file);
        }
    }
    if (!input_from_file("demo map 256x256 32-bit rle", std::move(bytes), input)) {
        std::fprintf(stderr, "cannot make the demo's map with %s\n", command.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    TempDir dir;
    if (!dir.ok()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }
    std::vector<BenchInput> inputs = make_bench_inputs();
    BenchInput demoMap;
    if (!make_demo_map(dir.add("map.tga"), &demoMap)) return 1;
    inputs.push_back(std::move(demoMap));
    std::vector<std::string> paths;
    for (BenchInput &input : inputs) {
        paths.push_back(dir.add(file_name(input.name)));
        if (!tga_writer::write_file(paths.back(), input.file)) {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
        if (input.picture.rle) {
            const PacketStats stats = packet_stats(input);
            std::printf("%s: %zu packets, %.1f pixels a packet, %zu of %d row ends inside one\n",
                        input.name.c_str(), stats.packets,
                        double(input.pixels()) / double(stats.packets), stats.rowEndsInside,
                        input.picture.height - 1);
            if (input.picture.packetsAcrossRows &&
                stats.rowEndsInside * 2 < size_t(input.picture.height)) {
                std::fprintf(stderr, "%s: too few packets run past a row end\n",
                             input.name.c_str());
                return 1;
            }
        }
        const std::string difference = compare_with_stb(paths.back());
        if (!difference.empty()) {
            std::fprintf(stderr, "%s: our pixels and stb_image's differ: %s\n", input.name.c_str(),
                         difference.c_str());
            return 1;
        }
        input.file = tga_writer::Bytes();
        input.picture.pixels = tga_writer::Bytes();
        input.picture.colorMap = tga_writer::Bytes();
    }
    std::printf("every input: our pixels equal stb_image's\n");

    // Keeps the helpers alive for the benchmarks that hold them by reference.
    std::vector<std::unique_ptr<RowCopy>> copies;
    std::vector<std::unique_ptr<PacketWalk>> walks;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const BenchInput &input = inputs[i];
        const std::string path = paths[i];
        copies.push_back(std::make_unique<RowCopy>(input));
        RowCopy *copy = copies.back().get();
        std::vector<std::pair<Reader, std::function<bool()>>> readers = {
            {kOurs, [path] { return decode_ours(path); }},
            {kStb, [path] { return decode_stb(path); }},
            {kRowCopy, [path, copy] { return copy->run(path); }},
        };
        if (input.picture.rle) {
            walks.push_back(std::make_unique<PacketWalk>(input));
            PacketWalk *walk = walks.back().get();
            readers.push_back({kPacketWalk, [path, walk] { return walk->run(path); }});
        }
        const double pixels = double(input.pixels());
        const double megabytes = double(input.decodedBytes()) / 1e6;
        for (auto &[reader, decode] : readers) {
            benchmark::RegisterBenchmark(
                benchmark_name(input, reader).c_str(),
                [decode = decode, pixels, megabytes](benchmark::State &state) {
                    for (auto _ : state)
                        if (!decode()) state.SkipWithError("decoding failed");
                    using benchmark::Counter;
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
    print_table(inputs, reporter);
    benchmark::Shutdown();
    return 0;
}
