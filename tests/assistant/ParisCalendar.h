#pragma once
// The calendar the assistant's date tests are written in: a user in Paris, speaking French.
#include "assistant/CalendarContext.h"

#include <QDateTime>
#include <QTimeZone>

namespace vesko::test {

inline const QTimeZone kParis("Europe/Paris");

// The moment the sentences are read at: Friday 14 March 2025, 10:30 in Paris.
inline const QDateTime kNow(QDate(2025, 3, 14), QTime(10, 30), kParis);

// Midnight of a day in Paris.
inline QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), kParis);
}

inline CalendarContext paris()
{
    return CalendarContext(QStringLiteral("Europe/Paris"), QStringLiteral("fr_FR"));
}

} // namespace vesko::test
