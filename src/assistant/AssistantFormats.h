#pragma once
// The localised texts the assistant writes into prompts and notes: dates in a locale and time zone (through ICU,
// as the rest of the assistant), country names, and the market of a project. Pure functions; nothing fails.
#include "assistant/CalendarContext.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace vesko {

class Project;

namespace AssistantFormats {

// One date pattern in one locale and the calendar's zone, for writing many moments: the ICU formatter is built
// once, and moments of the same quarter of an hour share one text (every zone's offset is a whole number of
// quarter hours, so a quarter never straddles two local days or minutes of a day-level pattern).
class DayFormatter {
public:
    DayFormatter(const QString &pattern, const QString &localeId, const CalendarContext &calendar);
    ~DayFormatter();
    QString operator()(const QDateTime &moment);

private:
    std::unique_ptr<icu::SimpleDateFormat> m_format;
    QHash<qint64, QString> m_byQuarterHour;
};

// The moment written with an ICU pattern ("EEEE d MMMM") in the locale and the calendar's time zone.
QString formatDate(const QDateTime &moment, const QString &pattern, const QString &localeId,
                   const CalendarContext &calendar);
// In the calendar's own locale, from an ICU skeleton ("EEEEdMMMM": full weekday, day, full month), ordered and
// punctuated as that locale writes it ("vendredi 25 décembre", "Friday, December 25"). The locale's pattern generator
// is built once for the process and each skeleton's pattern kept, so views may call this on every paint.
QString formatSkeleton(const QDateTime &moment, const QString &skeleton, const CalendarContext &calendar);
// The locale's abbreviated date style without a time ("10 déc. 2026" in French).
QString abbreviatedDate(const QDateTime &moment, const CalendarContext &calendar);
// The country's name in the calendar's locale; the code itself when it names no known region.
QString countryName(const QString &code, const CalendarContext &calendar);
// The same in an ICU locale ("fr_FR": "États-Unis").
QString countryName(const QString &code, const QString &localeId);
// Whether ICU knows a name for the region code.
bool isKnownRegion(const QString &code, const CalendarContext &calendar);
// The project's market when not empty, else the locale's region, else "FR".
QString marketOf(const Project &project, const CalendarContext &calendar);
// The locale's region, else "FR".
QString userRegion(const CalendarContext &calendar);

} // namespace AssistantFormats

} // namespace vesko
