#pragma once
// A restartable single shot, for work that should run once after a pause in a burst of requests: restarting it
// forgets the pending shot. Tests replace it with a clock they advance by hand. Main thread only.
#include <chrono>
#include <functional>
#include <memory>

namespace vesko {

class Debounce {
public:
    virtual ~Debounce() = default;
    virtual void restart(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// A single-shot QTimer.
std::unique_ptr<Debounce> makeTimerDebounce();

} // namespace vesko
