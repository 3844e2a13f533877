#include "app/StartupWarmup.h"

#include "assistant/CalendarContext.h"
#include "model/store/ThreadStart.h"
#include "ui/calendar/CalendarPeriods.h"

#include <QDateTime>
#include <QFontDatabase>

namespace vesko {

StartupWarmup::StartupWarmup(CalendarMode mode)
    // Without a thread for it, nothing is loaded ahead: the main thread loads each at its first use.
    : m_thread(ThreadStart::threadOrNone<std::jthread>(
        [mode] {
            QFontDatabase::families();
            const CalendarPeriods periods(CalendarContext::current());
            periods.title(mode, QDateTime::currentDateTime());
            periods.weekdaySymbols();
        },
        "the start-up's warm-up"))
{
}

} // namespace vesko
