#pragma once
// The time at which a post is scheduled when a day is known but no time: on today, the next full
// hour at least one hour ahead ("14:37" gives 16:00); on any other day, 10:00 (or the first time
// after a daylight-saving gap that swallows 10:00). Never fails.
#include "assistant/CalendarContext.h"

#include <QDateTime>

namespace vesko {

// Only the calendar day of day matters. now is the current moment.
QDateTime defaultPostTime(const QDateTime &day, const QDateTime &now, const CalendarContext &calendar);
// With the clock and the device's calendar.
QDateTime defaultPostTime(const QDateTime &day);

} // namespace vesko
