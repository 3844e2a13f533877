#pragma once
// The calendar's pictures for "--shot": "calendar-month", "calendar-week", "calendar-day" and "calendar-year",
// each also "-dark", drawn from three brands and a month of published, failed, scheduled and draft posts, at a
// fixed time (Wednesday 17 March 2027, 14:37 in Paris) so that pictures compare from one run to the next.
#include <QStringList>

namespace vesko {

class ModelContext;
class Settings;

QStringList calendarShotNames();
// Returns the process exit status; prints the file written.
int drawCalendarShot(ModelContext &store, Settings &settings, const QString &name);

} // namespace vesko
