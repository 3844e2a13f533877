#pragma once

#include "ui/calendar/CalendarMode.h"

#include <thread>

namespace vesko {

// What the first window needs and every thread shares once loaded: the font database (the system's font
// configuration, read once per process) and the calendar's locale data (time zone, date patterns, weekday names).
// Loaded on a thread of its own from the start of the process, while the main thread opens the store and builds the
// window; the main thread's first use finds it loaded, or waits for it under the library's own lock. The thread is
// joined when this object goes; without a thread, nothing is loaded ahead.
class StartupWarmup {
public:
    // After the application object exists (the font database belongs to its platform); `mode` is the calendar's
    // opening period, whose title is the first date the window formats.
    explicit StartupWarmup(CalendarMode mode);
    StartupWarmup(const StartupWarmup &) = delete;
    StartupWarmup &operator=(const StartupWarmup &) = delete;

private:
    std::jthread m_thread;
};

} // namespace vesko
