#pragma once
// The clock that processing deadlines are measured on: monotonic, so that a change of the system time neither
// cuts a wait short nor stretches it. Injectable so that tests drive it together with the sleeper.
#include <chrono>
#include <functional>

namespace vesko {

// Milliseconds from an arbitrary fixed origin; never goes back.
using MonotonicClock = std::function<std::chrono::milliseconds()>;

inline MonotonicClock steadyClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

} // namespace vesko
