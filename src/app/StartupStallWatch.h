#pragma once
// Start-up timing for the benchmarks: how long the main thread went without turning its event loop once the main
// window has painted, while the start-up task and the first publishing pass run.
#include <chrono>

namespace vesko {

class PublishScheduler;

// From now on, a 1 ms timer on the main thread notes the longest gap between its turns, for at least `least` and
// until the scheduler's first pass has ended (at most a minute); then the process says
// "longest-stall-ms <gap> first-pass-ms <when the pass ended, -1 if it did not>" on its output and quits. A null
// scheduler has no pass to wait for.
void reportLongestStallThenQuit(PublishScheduler *scheduler, std::chrono::milliseconds least);

} // namespace vesko
