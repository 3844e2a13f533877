#include "assistant/AssistantFormats.h"

#include "model/Project.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace vesko::AssistantFormats {

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(s.utf16()), int32_t(s.size()));
}

QString format(icu::DateFormat *formatter, const QDateTime &moment, const CalendarContext &calendar)
{
    if (!formatter)
        return moment.toString(Qt::ISODate);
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
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale(localeId.toUtf8().constData()),
                                                             status);
    return format(U_FAILURE(status) ? nullptr : formatter.get(), moment, calendar);
}

QString formatSkeleton(const QDateTime &moment, const QString &skeleton, const CalendarContext &calendar)
{
    const icu::Locale locale(calendar.localeId().toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return formatDate(moment, skeleton, calendar.localeId(), calendar);
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return formatDate(moment, skeleton, calendar.localeId(), calendar);
    return formatDate(moment, fromIcu(pattern), calendar.localeId(), calendar);
}

QString abbreviatedDate(const QDateTime &moment, const CalendarContext &calendar)
{
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale(calendar.localeId().toUtf8().constData())));
    return format(formatter.get(), moment, calendar);
}

bool isKnownRegion(const QString &code, const CalendarContext &calendar)
{
    if (code.isEmpty())
        return false;
    icu::UnicodeString name;
    icu::Locale("", code.toUtf8().constData())
        .getDisplayCountry(icu::Locale(calendar.localeId().toUtf8().constData()), name);
    return !name.isEmpty() && fromIcu(name) != code;
}

QString countryName(const QString &code, const CalendarContext &calendar)
{
    if (!isKnownRegion(code, calendar))
        return code;
    icu::UnicodeString name;
    icu::Locale("", code.toUtf8().constData())
        .getDisplayCountry(icu::Locale(calendar.localeId().toUtf8().constData()), name);
    return fromIcu(name);
}

QString userRegion(const CalendarContext &calendar)
{
    return calendar.region().isEmpty() ? u"FR"_s : calendar.region();
}

QString marketOf(const Project &project, const CalendarContext &calendar)
{
    return project.market().isEmpty() ? userRegion(calendar) : project.market();
}

} // namespace vesko::AssistantFormats
