/*
 * Converts moments between Qt date-times and the two token-record forms by shifting millisecond
 * epoch counts by the 2001 reference and rounding fractional seconds to the nearest millisecond.
 */
#include "publishing/platforms/TokenDates.h"

#include <cmath>

namespace vesko {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 kReferenceEpochMs = 978307200000LL;

} // namespace

double referenceSeconds(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds to whole milliseconds: 1.0004 s becomes 1000 ms and 1.0006 s becomes 1001 ms.
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QString internetDateTime(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODate);
}

QDateTime addSeconds(const QDateTime &moment, double seconds)
{
    return moment.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

} // namespace vesko
