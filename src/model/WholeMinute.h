#pragma once
// Dates a view proposes by default (now plus an hour, tomorrow at this time) are shown and stored on the minute:
// the seconds of the moment they were made from would only surprise ("due at 04:15:36").
#include <QDateTime>

namespace vesko {

// The first whole minute at or after `moment` (a moment already on the minute stays); same time zone.
QDateTime nextWholeMinute(const QDateTime &moment);

} // namespace vesko
