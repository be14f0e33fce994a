// Runs work over a range of items on every core the process may run on.
#ifndef TOOLS_ENVMAP_PARALLEL_H
#define TOOLS_ENVMAP_PARALLEL_H

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace envmap {

// The cores this process may run on (its affinity mask), at least 1.
inline int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Starts a thread running body; throws std::system_error when the system
// refuses one, as std::thread does.
struct StartThread {
    template <class Body>
    std::thread operator()(Body &&body) const {
        return std::thread(std::forward<Body>(body));
    }
};

// Starts up to count threads running body, as many as the system allows:
// none when it refuses the first, for want of processes or of memory. A
// thread once started is always in the list, to be joined.
template <class Body, class Start = StartThread>
std::vector<std::thread> start_threads(int count, const Body &body, const Start &start = Start()) {
    std::vector<std::thread> started;
    started.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        try {
            started.push_back(start(body));
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    return started;
}

// Runs work(first, last) over [0, count) in chunks taken in turn by up to
// threads threads. A thread that cannot start is not needed: the others
// take its share, and the calling thread does all of it when none starts.
// Returns the threads that ran. An exception out of work, on any thread,
// stops the chunks not yet taken and is thrown again here once every
// thread has ended (the first, when several threw), as it would be on one.
//
// Once others have started, the calling thread only waits. The variables
// that work reads lie in its caller's frame, and the calling thread's own
// working variables would share their cache lines: each of its writes would
// make every other thread fetch them again.
template <class Work, class Start = StartThread>
int in_parallel(int count, const Work &work, int threads = usable_cores(),
                const Start &start = Start()) {
    if (count <= 0) return 1;
    threads = std::clamp(threads, 1, count);
    // Several chunks per thread even out the uneven cost of items.
    const int chunk = std::max(1, count / (threads * 8));
    std::atomic<int> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto run = [&] {
        try {
            for (;;) {
                const int first = next.fetch_add(chunk);
                if (first >= count) return;
                work(first, std::min(count, first + chunk));
            }
        } catch (...) {
            next.store(count);
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> started;
    if (threads > 1) started = start_threads(threads, run, start);
    if (started.empty()) run();
    for (std::thread &thread : started) thread.join();
    if (failure) std::rethrow_exception(failure);
    return std::max(1, int(started.size()));
}

}  // namespace envmap

#endif
