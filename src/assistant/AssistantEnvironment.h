#pragma once
// What the assistant reads from the world: the clock, the user's calendar (time zone and locale), the language
// named in prompts, the pacing sleeper and the random source. Production uses the defaults; tests fix the moment,
// the zone and the locale, and make the sleeper instant or step it by hand.
#include "assistant/CalendarContext.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

namespace vesko {

struct AssistantEnvironment {
    // Suspends the caller for about that long on a monotonic clock. A sleeper may end early; callers check
    // whether they were cancelled after each wait.
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    std::function<QDateTime()> now;
    std::function<CalendarContext()> calendar;
    std::function<QString()> languageName;
    Sleeper sleep;
    // A uniform whole number in [0, bound).
    std::function<quint32(quint32 bound)> random;

    // The system clock, the device's zone and locale, preferredLanguageName, QCoro::sleepFor, the system random
    // generator.
    static AssistantEnvironment system();
};

} // namespace vesko
