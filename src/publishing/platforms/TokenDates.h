#pragma once
// The two ways token records write a moment: seconds since 2001-01-01 00:00:00 UTC (with fraction), as stored in
// the keyring items of X accounts, and ISO 8601 internet date-times in UTC with whole seconds, as handed to the
// backend for cloud publishing.
#include <QDateTime>
#include <QString>

namespace vesko {

double referenceSeconds(const QDateTime &moment);
QDateTime fromReferenceSeconds(double seconds);
// "2025-06-01T08:30:00Z": UTC, fraction of second dropped.
QString internetDateTime(const QDateTime &moment);
// `moment` plus a number of seconds that may carry a fraction.
QDateTime addSeconds(const QDateTime &moment, double seconds);

} // namespace vesko
