#pragma once
// Small text rules shared by the backend configuration and the account services.
#include <QDateTime>
#include <QString>

#include <optional>

namespace vesko {

// The text without the Unicode space separators and horizontal tabs at either end; line breaks stay.
QString trimmedSpacesAndTabs(const QString &text);

// Seconds as whole milliseconds; nothing for a number that is not finite or lies beyond 1e12 seconds either way
// (about 31,700 years), so an odd value from a stored record, an answer or a link never reaches an undefined
// conversion or passes for a date.
std::optional<qint64> boundedMilliseconds(double seconds);

// Dates exchanged as JSON numbers of seconds since 1 January 2001 00:00:00 UTC, the form every stored record uses.
// An invalid date for seconds that boundedMilliseconds refuses.
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace vesko
