/*
 * Defines the shared state and a clock that never runs backwards.
 */
#include "state.h"

#include <chrono>

namespace world_view {

State state;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace world_view
