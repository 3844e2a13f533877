#pragma once
// The zone the calendar's tests are written in, and moments in it.
#include <QDateTime>
#include <QTimeZone>

namespace vesko::test {

inline const QTimeZone paris("Europe/Paris");

inline QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), paris);
}

} // namespace vesko::test
