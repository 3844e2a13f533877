#pragma once
// The user's calendar as the assistant reads days and times in it: an ICU calendar with its time
// zone and locale. Every calendar operation of the extractor and of the default post time goes
// through it (start of day, adding days and months, weekdays, daylight-saving gaps and overlaps),
// never through multiples of 86,400 seconds.
//
// A value owns a working ICU calendar that its const operations reuse: give each thread its own
// copy. Results are QDateTime values in the calendar's time zone (UTC when Qt does not know the
// zone). Operations that the calendar cannot carry out give nothing.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
class TimeZone;
U_NAMESPACE_END

namespace vesko {

class CalendarContext {
public:
    // zoneId: an IANA zone ("Europe/Paris"); localeId: an ICU locale ("fr_FR", "en_US").
    CalendarContext(const QString &zoneId, const QString &localeId);
    // A zone built by the caller (tests use custom daylight-saving rules).
    CalendarContext(const icu::TimeZone &zone, const QString &localeId);
    // The device's default zone and locale.
    static CalendarContext current();

    CalendarContext(const CalendarContext &other);
    CalendarContext &operator=(const CalendarContext &other);
    CalendarContext(CalendarContext &&) noexcept;
    CalendarContext &operator=(CalendarContext &&) noexcept;
    ~CalendarContext();

    QString zoneId() const;
    QString localeId() const { return m_localeId; }
    // The locale's region ("FR", "US"), empty when the locale names none.
    QString region() const { return m_region; }
    const icu::TimeZone &icuTimeZone() const;

    // The first instant of the day that contains moment (the end of a gap when midnight is skipped).
    QDateTime startOfDay(const QDateTime &moment) const;
    // The start of the day n days after the day of moment.
    std::optional<QDateTime> addDays(const QDateTime &moment, int days) const;
    // The start of the day n months after the day of moment (the day clamped to the month's end).
    std::optional<QDateTime> addMonths(const QDateTime &moment, int months) const;
    std::optional<QDateTime> firstDayOfMonth(const QDateTime &moment) const;
    std::optional<QDateTime> lastDayOfMonth(const QDateTime &moment) const;
    // The start of the given day, or nothing when the month has no such day (31 February).
    std::optional<QDateTime> dateFromDay(int year, int month, int day) const;

    int weekday(const QDateTime &moment) const; // 1 Sunday ... 7 Saturday
    // The locale's first day of the week, numbered like weekday() (2, Monday, in France; 1, Sunday, in the US).
    int firstWeekday() const;
    // The number of days of the month that contains moment, or nothing when the calendar cannot tell.
    std::optional<int> daysInMonth(const QDateTime &moment) const;
    int year(const QDateTime &moment) const;
    int month(const QDateTime &moment) const; // 1 to 12
    int day(const QDateTime &moment) const;
    int hour(const QDateTime &moment) const;
    int minute(const QDateTime &moment) const;

    // Elapsed hours, as the calendar adds them (one hour is always 3,600 seconds).
    std::optional<QDateTime> addHours(const QDateTime &moment, int hours) const;
    // moment itself when its minute is already 0, otherwise the next instant whose minute is 0.
    std::optional<QDateTime> nextTopOfHour(const QDateTime &moment) const;
    // The given wall time on the day of moment; a time that a daylight-saving gap skips gives the
    // first time after the gap, a repeated time its first occurrence.
    std::optional<QDateTime> atTimeOfDay(const QDateTime &moment, int hour, int minute, int second) const;

    QDateTime fromMSecs(qint64 msecs) const;

private:
    void initZone();
    std::optional<QDateTime> currentTime() const;

    std::unique_ptr<icu::Calendar> m_calendar;
    QString m_localeId;
    QString m_region;
    QTimeZone m_qtZone;
    // The day startOfDay found last, [from, to) in milliseconds since the epoch: the prompt field asks for the
    // same day on every key.
    struct Day {
        qint64 from = 0;
        qint64 to = 0;
        QDateTime start;
    };
    mutable Day m_lastDay;
};

} // namespace vesko
