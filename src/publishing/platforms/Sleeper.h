#pragma once
// How pollers wait between two requests. The real sleeper waits on the event loop's timers (a monotonic clock);
// tests inject one that records the pauses and returns at once. A sleeper ends early with NetworkError
// (cancelled) when its cancellation fires, like the requests it paces.
#include "backend/http/HttpCancellation.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace vesko {

using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds, HttpCancellation)>;

inline Sleeper timerSleeper()
{
    return [](std::chrono::milliseconds duration, HttpCancellation cancellation) {
        return sleepFor(duration, std::move(cancellation));
    };
}

} // namespace vesko
