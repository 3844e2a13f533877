#pragma once
// Small text rules shared by the backend configuration and the account services.
#include <QDateTime>
#include <QString>

namespace vesko {

// The text without the Unicode space separators and horizontal tabs at either end; line breaks stay.
QString trimmedSpacesAndTabs(const QString &text);

// Dates exchanged as JSON numbers of seconds since 1 January 2001 00:00:00 UTC, the form every stored record uses.
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace vesko
