#include "assistant/DefaultPostTime.h"

namespace vesko {

QDateTime defaultPostTime(const QDateTime &day, const QDateTime &now, const CalendarContext &calendar)
{
    if (calendar.startOfDay(day) == calendar.startOfDay(now)) {
        // At least one hour of lead time, then the next full hour; a time already on the hour stays.
        const QDateTime ahead = calendar.addHours(now, 1).value_or(now);
        return calendar.nextTopOfHour(ahead).value_or(ahead);
    }
    return calendar.atTimeOfDay(day, 10, 0, 0).value_or(day);
}

QDateTime defaultPostTime(const QDateTime &day)
{
    return defaultPostTime(day, QDateTime::currentDateTime(), CalendarContext::current());
}

} // namespace vesko
