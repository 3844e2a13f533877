#include "app/StartupWarmup.h"

#include "assistant/CalendarContext.h"
#include "ui/calendar/CalendarPeriods.h"

#include <QDateTime>
#include <QFontDatabase>

namespace vesko {

StartupWarmup::StartupWarmup(CalendarMode mode)
    : m_thread([mode] {
        QFontDatabase::families();
        const CalendarPeriods periods(CalendarContext::current());
        periods.title(mode, QDateTime::currentDateTime());
        periods.weekdaySymbols();
    })
{
}

} // namespace vesko
