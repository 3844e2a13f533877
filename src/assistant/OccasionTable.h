#pragma once
// The rows of the occasion calendar as data: twelve rows every market gets, then one group per market. Each row
// names its date rule; Occasion::occasions turns the rows of one year into dated occasions.
#include <QList>
#include <QString>

namespace vesko::OccasionTable {

enum class DateRule {
    fixedDay,    // month, day
    nthWeekday,  // month, weekday (1 Sunday ... 7 Saturday), ordinal (1 to 4, -1 for the last)
    easter,      // Easter Sunday plus offset days
    blackFriday, // Black Friday plus offset days
    frenchMothersDay,
};

struct Row {
    const char16_t *slug;
    const char16_t *name;
    DateRule rule;
    int month;   // fixedDay, nthWeekday
    int day;     // fixedDay; the weekday for nthWeekday
    int ordinal; // nthWeekday
    int offset;  // easter, blackFriday
    const char16_t *symbol;
    const char16_t *hint;
};

// The common rows followed by the rows of the one group the code selects: "FR", "BE", "CH", "CA", "US", "LU",
// "GB", or the group of any other code. `code` is compared as given (the caller upper-cases it).
QList<Row> rows(const QString &code);

} // namespace vesko::OccasionTable
