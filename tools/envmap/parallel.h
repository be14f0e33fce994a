// Runs work(first, last) over [0, count) split between two threads.
#ifndef TOOLS_ENVMAP_PARALLEL_H
#define TOOLS_ENVMAP_PARALLEL_H

#include <thread>

namespace envmap {

template <class Work>
void in_two_halves(int count, const Work &work) {
    const int half = count / 2;
    std::thread other([&] { work(half, count); });
    work(0, half);
    other.join();
}

}  // namespace envmap

#endif
