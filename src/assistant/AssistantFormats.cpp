/*
 * Formats moments, country names and regions for the assistant through ICU. A skeleton goes
 * through bestPattern, whose per-locale generators and found patterns are shared under one lock.
 * The resulting pattern gets a per-thread SimpleDateFormat from cachedFormatter, and format() then
 * sets the calendar's zone and writes the moment. Wherever ICU yields no formatter, the moment
 * comes back as ISO text. DayFormatter owns a single formatter and keeps each text it makes by
 * quarter hour, while country names fall back to the code itself when ICU has no name.
 */
#include "assistant/AssistantFormats.h"

#include "model/Project.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QMutex>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace vesko::AssistantFormats {

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    // QChar and char16_t are both UTF-16 code units, so the buffer is taken as is, with the length
    // counted in units.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(s.utf16()), int32_t(s.size()));
}

// A pattern generator reads a locale's whole date data when it is built: one per locale serves every skeleton, and
// each skeleton's best pattern is kept. Shared by every thread under one lock; never destroyed (ICU objects must
// not outlive ICU's own data at exit). An empty pattern: ICU had none.
QString bestPattern(const QString &localeId, const QString &skeleton)
{
    static QMutex mutex;
    static auto *generators = new std::map<QString, std::unique_ptr<icu::DateTimePatternGenerator>>;
    static auto *patterns = new QHash<QString, QString>;
    // The newline keeps the locale and the skeleton apart within the single cache key.
    const QString key = localeId + u'\n' + skeleton;
    const QMutexLocker lock(&mutex);
    if (const auto found = patterns->constFind(key); found != patterns->constEnd())
        return *found;
    // operator[] adds an empty slot the first time a locale is seen; a failed creation leaves the
    // slot empty, so each later uncached skeleton for that locale tries to build the generator
    // again.
    std::unique_ptr<icu::DateTimePatternGenerator> &generator = (*generators)[localeId];
    UErrorCode status = U_ZERO_ERROR;
    if (!generator) {
        generator.reset(
            icu::DateTimePatternGenerator::createInstance(icu::Locale(localeId.toUtf8().constData()), status));
        if (U_FAILURE(status))
            generator.reset();
    }
    QString pattern;
    status = U_ZERO_ERROR;
    if (generator) {
        const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
        if (U_SUCCESS(status))
            pattern = fromIcu(best);
    }
    // Empty results are cached as well, so a skeleton ICU cannot serve is asked for only once per
    // locale.
    patterns->insert(key, pattern);
    return pattern;
}

// The formatter of a pattern in a locale, built once per thread (a formatter is not shared between threads).
icu::SimpleDateFormat *cachedFormatter(const QString &pattern, const QString &localeId)
{
    thread_local std::map<std::pair<QString, QString>, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    // A failed build leaves a null entry, which is retried on the next call; meanwhile the null
    // makes format() fall back to ISO text.
    std::unique_ptr<icu::SimpleDateFormat> &formatter = formatters[{localeId, pattern}];
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale(localeId.toUtf8().constData()),
                                                            status);
        if (U_FAILURE(status))
            formatter.reset();
    }
    return formatter.get();
}

QString format(icu::DateFormat *formatter, const QDateTime &moment, const CalendarContext &calendar)
{
    if (!formatter)
        return moment.toString(Qt::ISODate);
    // The zone is set on every call because one cached formatter serves every calendar that shares
    // its pattern and locale on this thread.
    formatter->setTimeZone(calendar.icuTimeZone());
    icu::UnicodeString out;
    formatter->format(UDate(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace

DayFormatter::DayFormatter(const QString &pattern, const QString &localeId, const CalendarContext &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    m_format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale(localeId.toUtf8().constData()),
                                                       status);
    if (U_FAILURE(status))
        m_format.reset();
    else
        m_format->setTimeZone(calendar.icuTimeZone());
}

DayFormatter::~DayFormatter() = default;

QString DayFormatter::operator()(const QDateTime &moment)
{
    if (!m_format)
        return moment.toString(Qt::ISODate);
    // The division rounds down, so negative times keep their own buckets: 900000 and 1799999 both
    // give bucket 1, while -1 gives (-1 - 900000 + 1) / 900000 = -1 rather than 0. Every moment in
    // a bucket returns the text of the first moment formatted there.
    constexpr qint64 quarter = 15 * 60 * 1000;
    const qint64 msecs = moment.toMSecsSinceEpoch();
    const qint64 bucket = msecs >= 0 ? msecs / quarter : (msecs - quarter + 1) / quarter;
    const auto it = m_byQuarterHour.constFind(bucket);
    if (it != m_byQuarterHour.constEnd())
        return *it;
    icu::UnicodeString out;
    m_format->format(UDate(msecs), out);
    return *m_byQuarterHour.insert(bucket, fromIcu(out));
}

QString formatDate(const QDateTime &moment, const QString &pattern, const QString &localeId,
                   const CalendarContext &calendar)
{
    return format(cachedFormatter(pattern, localeId), moment, calendar);
}

QString formatSkeleton(const QDateTime &moment, const QString &skeleton, const CalendarContext &calendar)
{
    const QString pattern = bestPattern(calendar.localeId(), skeleton);
    // When ICU had no pattern, the skeleton itself is used as the pattern.
    return formatDate(moment, pattern.isEmpty() ? skeleton : pattern, calendar.localeId(), calendar);
}

QString abbreviatedDate(const QDateTime &moment, const CalendarContext &calendar)
{
    // This formatter is built anew on every call; a null result leads to the ISO fallback in
    // format().
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale(calendar.localeId().toUtf8().constData())));
    return format(formatter.get(), moment, calendar);
}

bool isKnownRegion(const QString &code, const CalendarContext &calendar)
{
    // countryName hands back the code unchanged when ICU has no name for it, so only a different
    // result marks a known region; an empty code is never known.
    return countryName(code, calendar.localeId()) != code;
}

QString countryName(const QString &code, const CalendarContext &calendar)
{
    return countryName(code, calendar.localeId());
}

QString countryName(const QString &code, const QString &localeId)
{
    if (code.isEmpty())
        return code;
    icu::UnicodeString name;
    // A locale made of the region alone has no language; its country is named in the language of
    // localeId.
    icu::Locale("", code.toUtf8().constData()).getDisplayCountry(icu::Locale(localeId.toUtf8().constData()), name);
    return name.isEmpty() ? code : fromIcu(name);
}

QString userRegion(const CalendarContext &calendar)
{
    // An empty region falls back to FR.
    return calendar.region().isEmpty() ? u"FR"_s : calendar.region();
}

QString marketOf(const Project &project, const CalendarContext &calendar)
{
    // The project's own market comes first, with the user's region used only when that market is
    // empty.
    return project.market().isEmpty() ? userRegion(calendar) : project.market();
}

} // namespace vesko::AssistantFormats
