/*
 * Answers calendar questions about moments (start of day, day and month arithmetic, field reads,
 * wall-clock times) by loading each moment's epoch milliseconds into one ICU calendar, changing
 * its fields, and reading the resolved instant back as a QDateTime in a matching Qt zone. The
 * constructors build that calendar with makeCalendar, then initZone derives the region and Qt zone
 * from it. Every operation must set the calendar's time first, because the const methods change
 * m_calendar and each call overwrites the previous one's state. startOfDay also keeps the last day
 * it resolved in m_lastDay, which copying and assignment reset.
 */
#include "assistant/CalendarContext.h"

#include <QLocale>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace vesko {

namespace {

// ICU and Qt both hold UTF-16 code units, so the buffer is copied unit for unit without
// conversion.
QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

// The locale chooses the calendar system. If creation fails, a Gregorian calendar with ICU's
// default zone and locale is used, so neither the given zone nor the locale applies.
std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone *adoptedZone, const QString &localeId)
{
    const icu::Locale locale(localeId.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(adoptedZone, locale, status));
    if (U_FAILURE(status) || !calendar) {
        // ICU functions do nothing when given a status that already failed, so the status is reset
        // before the fallback.
        status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(status);
    }
    // Lenient so that wall times in a daylight-saving gap resolve forward instead of failing.
    calendar->setLenient(true);
    // In Europe/Paris on the spring-forward day, a wall time of 02:30 resolves to 03:00, the first
    // valid time after the gap.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // On the autumn day, a wall time of 02:30 resolves to its earlier occurrence, which is still
    // summer time.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

} // namespace

// An ID that ICU does not know gives ICU's unknown zone at offset 0, and initZone then falls back
// to Qt's UTC.
CalendarContext::CalendarContext(const QString &zoneId, const QString &localeId)
    : m_calendar(makeCalendar(icu::TimeZone::createTimeZone(toIcu(zoneId)), localeId))
    , m_localeId(localeId)
{
    // This runs after the member initialisers because it reads both m_calendar and m_localeId.
    initZone();
}

CalendarContext::CalendarContext(const icu::TimeZone &zone, const QString &localeId)
    : m_calendar(makeCalendar(zone.clone(), localeId))
    , m_localeId(localeId)
{
    initZone();
}

CalendarContext CalendarContext::current()
{
    // The caller owns this zone; the constructor clones it, and the unique_ptr frees the original.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // The application's locale as Qt reads it from the environment ("fr_FR"; "C" has no region).
    return CalendarContext(*zone, QLocale::system().name());
}

// The Qt zone is built from the same ID as the ICU zone, so fromMSecs shows the offsets the
// calendar computed. The "C" locale yields an empty region.
void CalendarContext::initZone()
{
    m_region = QString::fromUtf8(icu::Locale(m_localeId.toUtf8().constData()).getCountry());
    const QByteArray id = zoneId().toUtf8();
    QTimeZone zone(id);
    m_qtZone = zone.isValid() ? zone : QTimeZone::utc();
}

// m_lastDay is left at its default, an empty range [0, 0) that matches no moment, so the copy
// starts with no cached day.
CalendarContext::CalendarContext(const CalendarContext &other)
    : m_calendar(other.m_calendar->clone())
    , m_localeId(other.m_localeId)
    , m_region(other.m_region)
    , m_qtZone(other.m_qtZone)
{
}

CalendarContext &CalendarContext::operator=(const CalendarContext &other)
{
    if (this != &other) {
        m_calendar.reset(other.m_calendar->clone());
        m_localeId = other.m_localeId;
        m_region = other.m_region;
        m_qtZone = other.m_qtZone;
        m_lastDay = {};
    }
    return *this;
}

// A moved-from value holds no calendar, so it may only be assigned to or destroyed.
CalendarContext::CalendarContext(CalendarContext &&) noexcept = default;
CalendarContext &CalendarContext::operator=(CalendarContext &&) noexcept = default;
CalendarContext::~CalendarContext() = default;

QString CalendarContext::zoneId() const
{
    icu::UnicodeString id;
    m_calendar->getTimeZone().getID(id);
    return fromIcu(id);
}

const icu::TimeZone &CalendarContext::icuTimeZone() const
{
    return m_calendar->getTimeZone();
}

QDateTime CalendarContext::fromMSecs(qint64 msecs) const
{
    return QDateTime::fromMSecsSinceEpoch(msecs, m_qtZone);
}

namespace {

// Only the epoch instant is used, so the QDateTime's own zone does not matter; the calendar
// computes the fields in its own zone.
bool setMoment(icu::Calendar &calendar, const QDateTime &moment)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(UDate(moment.toMSecsSinceEpoch()), status);
    return U_SUCCESS(status);
}

// This only sets fields. The next getTime resolves them under the lenient rules, so a midnight
// skipped by a gap becomes the first instant after the gap.
void clearTimeOfDay(icu::Calendar &calendar)
{
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

int field(icu::Calendar &calendar, const QDateTime &moment, UCalendarDateFields f)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(UDate(moment.toMSecsSinceEpoch()), status);
    return calendar.get(f, status);
}

} // namespace

// getTime resolves the fields set since the last setTime, and this is where the skipped and
// repeated wall-time options take effect.
std::optional<QDateTime> CalendarContext::currentTime() const
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromMSecs(qint64(result));
}

QDateTime CalendarContext::startOfDay(const QDateTime &moment) const
{
    const qint64 at = moment.toMSecsSinceEpoch();
    // The range is half-open, so a moment at exactly the next day's start misses the cache.
    if (at >= m_lastDay.from && at < m_lastDay.to)
        return m_lastDay.start;
    // Failures return the moment itself, because this method returns a plain QDateTime rather than
    // an optional.
    if (!setMoment(*m_calendar, moment))
        return moment;
    clearTimeOfDay(*m_calendar);
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return moment;
    const QDateTime start = fromMSecs(qint64(result));
    // Every moment before the next day's start lies in this day.
    if (const auto next = addDays(start, 1); next && qint64(result) <= at && at < next->toMSecsSinceEpoch())
        m_lastDay = {qint64(result), next->toMSecsSinceEpoch(), start};
    return start;
}

// A moment of 14:37 with days = 1 gives 00:00 of the next day; days = 0 gives the start of the
// moment's own day, and negative values move back.
std::optional<QDateTime> CalendarContext::addDays(const QDateTime &moment, int days) const
{
    UErrorCode status = U_ZERO_ERROR;
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    m_calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    clearTimeOfDay(*m_calendar);
    return currentTime();
}

// ICU's add clamps the day, so 31 January plus one month gives the last day of February at 00:00.
std::optional<QDateTime> CalendarContext::addMonths(const QDateTime &moment, int months) const
{
    UErrorCode status = U_ZERO_ERROR;
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    m_calendar->add(UCAL_MONTH, months, status);
    if (U_FAILURE(status))
        return std::nullopt;
    clearTimeOfDay(*m_calendar);
    return currentTime();
}

std::optional<QDateTime> CalendarContext::firstDayOfMonth(const QDateTime &moment) const
{
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    m_calendar->set(UCAL_DATE, 1);
    clearTimeOfDay(*m_calendar);
    return currentTime();
}

std::optional<QDateTime> CalendarContext::lastDayOfMonth(const QDateTime &moment) const
{
    UErrorCode status = U_ZERO_ERROR;
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    // For example 31 for January, and 28 or 29 for February depending on the year.
    const int last = m_calendar->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    m_calendar->set(UCAL_DATE, last);
    clearTimeOfDay(*m_calendar);
    return currentTime();
}

// The range check runs before the calendar is touched. clear() also drops any time of day that
// earlier calls left, so the result is the day's first instant.
std::optional<QDateTime> CalendarContext::dateFromDay(int year, int month, int day) const
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    m_calendar->clear();
    // ICU counts months from 0.
    m_calendar->set(year, month - 1, day);
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The lenient calendar rolls 31 February over into March: such a day does not exist.
    if (m_calendar->get(UCAL_DATE, status) != day || m_calendar->get(UCAL_MONTH, status) != month - 1
        || m_calendar->get(UCAL_YEAR, status) != year || U_FAILURE(status))
        return std::nullopt;
    return fromMSecs(qint64(result));
}

int CalendarContext::weekday(const QDateTime &moment) const
{
    return field(*m_calendar, moment, UCAL_DAY_OF_WEEK);
}

int CalendarContext::firstWeekday() const
{
    // Taken from the locale the calendar was created with, or from ICU's default locale after the
    // fallback.
    return int(m_calendar->getFirstDayOfWeek());
}

std::optional<int> CalendarContext::daysInMonth(const QDateTime &moment) const
{
    UErrorCode status = U_ZERO_ERROR;
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    const int last = m_calendar->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return last;
}

int CalendarContext::year(const QDateTime &moment) const
{
    return field(*m_calendar, moment, UCAL_YEAR);
}

int CalendarContext::month(const QDateTime &moment) const
{
    // ICU counts months from 0, so this adds 1 to give 1 to 12.
    return field(*m_calendar, moment, UCAL_MONTH) + 1;
}

int CalendarContext::day(const QDateTime &moment) const
{
    return field(*m_calendar, moment, UCAL_DATE);
}

int CalendarContext::hour(const QDateTime &moment) const
{
    return field(*m_calendar, moment, UCAL_HOUR_OF_DAY);
}

int CalendarContext::minute(const QDateTime &moment) const
{
    return field(*m_calendar, moment, UCAL_MINUTE);
}

std::optional<QDateTime> CalendarContext::addHours(const QDateTime &moment, int hours) const
{
    UErrorCode status = U_ZERO_ERROR;
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    // On the Paris spring-forward day, 01:30 plus one hour gives 03:30, because the hour is added
    // as elapsed time.
    m_calendar->add(UCAL_HOUR_OF_DAY, hours, status);
    return currentTime();
}

std::optional<QDateTime> CalendarContext::nextTopOfHour(const QDateTime &moment) const
{
    UErrorCode status = U_ZERO_ERROR;
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    const int minute = m_calendar->get(UCAL_MINUTE, status);
    const int second = m_calendar->get(UCAL_SECOND, status);
    const int millisecond = m_calendar->get(UCAL_MILLISECOND, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Only the minute is tested, so 15:00:30 is returned unchanged.
    if (minute == 0)
        return moment;
    // Counted back in elapsed time from the moment, so that a repeated hour at the end of
    // daylight saving time is not confused with its twin.
    const qint64 hourStart = moment.toMSecsSinceEpoch() - ((minute * 60 + second) * 1000 + millisecond);
    return fromMSecs(hourStart + 3600 * 1000);
}

std::optional<QDateTime> CalendarContext::atTimeOfDay(const QDateTime &moment, int hour, int minute, int second) const
{
    if (!setMoment(*m_calendar, moment))
        return std::nullopt;
    // The calendar is lenient, so an out-of-range value rolls over; hour 24, for example, gives
    // 00:00 of the next day.
    m_calendar->set(UCAL_HOUR_OF_DAY, hour);
    m_calendar->set(UCAL_MINUTE, minute);
    m_calendar->set(UCAL_SECOND, second);
    m_calendar->set(UCAL_MILLISECOND, 0);
    return currentTime();
}

} // namespace vesko
