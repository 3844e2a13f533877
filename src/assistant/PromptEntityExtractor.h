#pragma once
// The rule-based reading of the user's sentence before any AI call: the projects, number of posts,
// days, period, clock times and networks that it names, in French, English, Spanish, German,
// Italian, Portuguese and Dutch; the fold of the entities the user kept into explicit constraints;
// and the French block that writes those constraints into the planning prompt.
//
// Pure functions without state: the same arguments always give the same result. Nothing fails: what
// cannot be read is left out. The prompt editor calls extract on every keystroke.
#include "assistant/CalendarContext.h"
#include "assistant/PromptEntity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesko::PromptEntityExtractor {

// The entities of text, sorted by position, never overlapping, with ranges in UTF-16 code units of
// text. Days are read relative to the day of now in calendar; numeric dates are read month first
// when the calendar's locale is in the United States.
QList<PromptEntity> extract(const QString &text, const QList<PromptProjectRef> &projects, const QDateTime &now,
                            const CalendarContext &calendar);

// The project entities alone, as extract finds them (projects are read first, so no other reading takes their
// place): for callers that only badge project names.
QList<PromptEntity> extractProjects(const QString &text, const QList<PromptProjectRef> &projects, const QDateTime &now,
                                    const CalendarContext &calendar);

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int minuteOfDay() const { return hour * 60 + minute; }
    friend bool operator==(const TimeOfDay &a, const TimeOfDay &b) { return a.minuteOfDay() == b.minuteOfDay(); }
};

// The explicit constraints of one sentence, stored with the user's message.
struct Constraints {
    QStringList projectIDs;   // distinct, in order of first mention
    QStringList projectNames; // one per projectIDs entry
    std::optional<int> count; // the first count named
    QList<QDateTime> days;    // distinct starts of days, ascending
    std::optional<QDateTime> periodStart;
    std::optional<QDateTime> periodEnd;
    std::optional<QString> periodLabel; // as written, "la semaine prochaine"
    QList<TimeOfDay> times;             // in order, repeats kept
    QStringList platforms;              // SocialPlatform raw values, distinct, in order of first mention

    // Names and the period's end and label are not consulted.
    bool isEmpty() const;
    // Names and the period's label take no part.
    friend bool operator==(const Constraints &a, const Constraints &b);
};

// Folds the entities, in the order given, into constraints. projects is the list given to extract,
// used for the names of the projects found.
Constraints constraints(const QList<PromptEntity> &entities, const QList<PromptProjectRef> &projects);

// The French lines that bind the plan to the constraints, or the empty text when they are empty.
// Days are written in the time zone of calendar, as "yyyy-MM-dd (vendredi 14 mars 2025)".
QString constraintBlock(const Constraints &constraints, const CalendarContext &calendar);

QString describe(const Constraints &constraints);
char *toString(const Constraints &constraints);

} // namespace vesko::PromptEntityExtractor
