// The conversion's threads: as many as the process may run on, the same
// result on any number of them, and when the system refuses one, the work
// goes on with those that started.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel.h"
#include "picture_writers.h"
#include "procedural_world.h"
#include "projection.h"
#include "load_picture.h"
#include "sphere_map.h"
#include "run_make_map.h"
#include "streamed_pictures.h"

namespace {

// Starts threads until `allowed` have started, then refuses as a system
// out of processes (or, outOfMemory, of memory for the thread) would.
struct RefusingStart {
    int allowed;
    std::atomic<int> *started;
    bool outOfMemory = false;
    template <class Body>
    std::thread operator()(Body &&body) const {
        if (started->fetch_add(1) >= allowed) {
            if (outOfMemory) throw std::bad_alloc();
            throw std::system_error(EAGAIN, std::generic_category());
        }
        return std::thread(std::forward<Body>(body));
    }
};

// The calling thread works only when no other could start: while others
// work, it must not write next to the variables they read.
TEST(Parallel, ARefusedThreadLeavesItsShareToTheOthers) {
    for (const int allowed : {0, 1, 3, 8}) {
        SCOPED_TRACE("threads allowed to start: " + std::to_string(allowed));
        std::vector<int> done(1000, 0);
        std::atomic<int> started{0};
        std::atomic<bool> callerWorked{false};
        const std::thread::id caller = std::this_thread::get_id();
        const int ran = envmap::in_parallel(
            int(done.size()),
            [&](int first, int last) {
                if (std::this_thread::get_id() == caller) callerWorked = true;
                for (int i = first; i < last; ++i) ++done[i];
            },
            8, RefusingStart{allowed, &started});
        EXPECT_EQ(ran, std::max(1, allowed));
        EXPECT_EQ(callerWorked, allowed == 0);
        for (int count : done) ASSERT_EQ(count, 1);
    }
}

TEST(Parallel, AThreadWithoutMemoryToStartLeavesItsShareToTheOthers) {
    std::vector<int> done(1000, 0);
    std::atomic<int> started{0};
    const int ran = envmap::in_parallel(
        int(done.size()), [&](int first, int last) { for (int i = first; i < last; ++i) ++done[i]; }, 8,
        RefusingStart{2, &started, true});
    EXPECT_EQ(ran, 2);
    for (int count : done) ASSERT_EQ(count, 1);
}

// What a work function throws on a worker reaches the caller, once every
// thread has ended, as it would on one thread.
TEST(Parallel, AnExceptionOnAWorkerReachesTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const int allowed : {0, 1, 4}) {
        SCOPED_TRACE("threads allowed to start: " + std::to_string(allowed));
        for (const bool outOfMemory : {true, false}) {
            std::atomic<int> started{0};
            std::atomic<bool> thrownOnAWorker{false};
            const auto work = [&](int first, int last) {
                if (first <= 500 && 500 < last) {
                    thrownOnAWorker = std::this_thread::get_id() != caller;
                    if (outOfMemory) throw std::bad_alloc();
                    throw std::runtime_error("item 500");
                }
            };
            try {
                envmap::in_parallel(100000, work, 4, RefusingStart{allowed, &started});
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::bad_alloc &) {
                EXPECT_TRUE(outOfMemory);
            } catch (const std::runtime_error &error) {
                EXPECT_FALSE(outOfMemory);
                EXPECT_STREQ(error.what(), "item 500");
            }
            EXPECT_EQ(thrownOnAWorker, allowed > 0);
        }
    }
}

TEST(Parallel, UsesTheCoresTheProcessMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "one core only";
    // Two of the cores this thread may run on.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) CPU_SET(cpu, &two), ++taken;
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(envmap::usable_cores(), 2);
    std::mutex lock;
    std::set<std::thread::id> threads;
    const int ran = envmap::in_parallel(64, [&](int, int) {
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
    });
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(ran, 2);
    EXPECT_LE(threads.size(), 2u);
    EXPECT_EQ(envmap::usable_cores(), CPU_COUNT(&saved));
}

// The CPU time, in seconds, of the process and of the calling thread.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Restricts the process to the first `cores` of the cores it may run on
// while it lives.
class Cores {
public:
    explicit Cores(int cores) {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &some), ++taken;
        sched_setaffinity(0, sizeof some, &some);
    }
    ~Cores() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};

// The map's work itself, not only in_parallel, runs on the threads the
// cores allow: on two cores other threads than the calling one do a good
// share of it, on one core none. The picture is below the size whose rows
// are reduced on a thread of their own, so that only the pyramid's levels
// and the texels can be shared.
TEST(Parallel, TheMapsWorkRunsOnTheThreadsTheCoresAllow) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core only";
    envmap::Picture panorama;
    panorama.width = 1024, panorama.height = 512;
    panorama.srgb.resize(size_t(panorama.width) * panorama.height * 3);
    for (size_t i = 0; i < panorama.srgb.size(); ++i) panorama.srgb[i] = uint8_t((i * 2654435761u) >> 24);
    envmap::Projection projection;
    std::string error;
    ASSERT_TRUE(envmap::choose_projection(envmap::Kind::Auto, panorama.width, panorama.height, &projection, &error));
    struct Work {
        const char *name;
        std::function<void()> run;
    };
    const Work works[] = {
        {"a picture's map", [&] { envmap::render_sphere_map(panorama, projection, 512, 0); }},
        {"the made-up world's map", [] { envmap::render_world_sphere_map(256); }},
    };
    for (const Work &work : works)
        for (const int cores : {1, 2}) {
            SCOPED_TRACE(std::string(work.name) + " on " + std::to_string(cores) + " core(s)");
            const Cores only(cores);
            const double process = cpu_seconds(RUSAGE_SELF), thread = cpu_seconds(RUSAGE_THREAD);
            work.run();
            const double total = cpu_seconds(RUSAGE_SELF) - process;
            const double others = total - (cpu_seconds(RUSAGE_THREAD) - thread);
            std::printf("%s on %d core(s): %.3f s of CPU, %.0f%% on other threads\n", work.name, cores, total,
                        100 * std::max(0.0, others) / total);
            ASSERT_GT(total, 0.02);
            if (cores == 1) EXPECT_LT(others, 0.02 * total);
            else EXPECT_GT(others, 0.2 * total);
        }
}

// However many cores share the work, the same picture gives the same map
// and the same automatic exposure, to the last bit: the sums over the
// texels are added in one order whoever computed them.
TEST(Parallel, AnyNumberOfCoresGivesTheSameMapAndExposure) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int most = std::min(3, CPU_COUNT(&allowed));
    if (most < 2) GTEST_SKIP() << "one core only";
    // Many differing terms in the sums.
    const auto pixel = make_map_test::grainy_bright_pixel;
    envmap::ConvertOptions options;
    options.size = 128;
    options.exposure = envmap::Exposure::Auto;
    // Texels of a few pixels each, read texel by texel; and of more, summed
    // from the picture's side.
    for (const int width : {1024, 2048}) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> first;
        double firstEv = 0;
        for (int cores = 1; cores <= most; ++cores) {
            SCOPED_TRACE(std::to_string(cores) + " core(s)");
            const Cores only(cores);
            envmap::ConvertReport report;
            const std::vector<uint8_t> map =
                make_map_test::convert(make_map_test::stream_made(width, width / 2, pixel), options, &report);
            if (cores == 1) {
                first = map, firstEv = report.ev;
                continue;
            }
            EXPECT_EQ(report.ev, firstEv);
            EXPECT_TRUE(map == first);
        }
    }
}

// As another user than root (whom the limit does not bind), with room for
// no process or thread beyond the one running. (The sanitizers' leak check
// needs a thread of its own at exit, so it is off there.)
const std::string kNoSecondThread = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") +
                                    make_map_test::kAsUnprivilegedUser + " prlimit --nproc=1";

TEST(Parallel, MakeMapConvertsWhenNoSecondThreadMayStart) {
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null && command -v prlimit >/dev/null") != 0)
        GTEST_SKIP() << "needs root, setpriv and prlimit";
    const make_map_test::Scratch dir;
    const std::string unreachable = make_map_test::copy_for_unprivileged_user(dir);
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    // The limit holds: the shell cannot start a second process.
    const std::string check = "cd " + make_map_test::quoted(dir.path()) + " && " + kNoSecondThread +
                              " sh -c '(true) 2>/dev/null' 2>/dev/null";
    if (std::system(check.c_str()) == 0) GTEST_SKIP() << "the process limit does not hold here";
    // Large enough that the reduction would run on a thread of its own.
    const int width = 4096, height = 2048;
    envmap::Bytes rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i / 3 % width * 255 / width);
    dir.write("world.png", envmap::encode_png(rgb, width, height));
    const make_map_test::Outcome run =
        make_map_test::run_program(dir, "./program", "--quiet --from world.png map.tga", kNoSecondThread);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GT(make_map_test::read_file(dir.file("map.tga")).size(), 1000u);
}

TEST(Parallel, NothingToDoRunsNothing) {
    int calls = 0;
    envmap::in_parallel(0, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
