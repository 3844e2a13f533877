#pragma once
// Internal to the entity extractor: the working state of one extraction and its passes. Each pass
// proposes candidates left to right; a candidate is kept only when it takes no code unit that an
// earlier one took, so earlier passes win over later ones.
#include "assistant/CalendarContext.h"
#include "assistant/PromptEntity.h"
#include "assistant/TextFolding.h"

#include <QList>
#include <vector>

namespace vesko::extraction {

class State {
public:
    State(QStringView text, const CalendarContext &calendar, const QDateTime &now);

    QStringView text() const { return m_text; }
    const FoldedText &folded() const { return m_folded; }
    const CalendarContext &calendar() const { return m_calendar; }
    const QDateTime &today() const { return m_today; }

    // An entity of that kind at range, its text filled in; the caller sets the kind's fields.
    PromptEntity entity(PromptEntity::Kind kind, TextRange range) const;
    // Keeps the entity when its range is not empty and free.
    bool add(PromptEntity entity);
    // Whether add would keep an entity at range: lets a pass skip working out a date for nothing.
    bool isFree(TextRange range) const;
    // The number captured at range (a regex group), as readNumber reads it; nothing for a group
    // that took no part.
    std::optional<int> number(const std::optional<TextRange> &range, bool allowWords) const;
    // Takes a free range without an entity, so that no shorter word inside it is read later.
    void reserve(TextRange range);
    // Whether the folded sentence holds one of the folded words anywhere, even inside a word.
    bool containsAnyFolded(const QStringList &foldedWords) const;
    // Whether a number (a decimal digit after white space) follows a word whose fold ends in one of the folded
    // words: what "march 14" or "a las 18" needs before its pattern can match.
    bool hasNumberAfterWordEnding(const QStringList &foldedEndings) const;
    // The kept entities, by position.
    QList<PromptEntity> takeSorted();

private:
    void take(TextRange range);

    QStringView m_text;
    FoldedText m_folded;
    const CalendarContext &m_calendar;
    QDateTime m_today;
    QList<PromptEntity> m_kept;
    std::vector<bool> m_taken;
};

// A captured number: its decimal digits (any script), or, where allowed, a number word.
std::optional<int> readNumber(QStringView piece, bool allowWords);

// The passes. The extractor runs them in a fixed order (PromptEntityExtractor.cpp), and that order decides which
// reading wins where two overlap: projects, periods and relative days before dates, dates before times, counts and
// platform names last.

// Word passes (whole-word search in the folded sentence).
void findProjects(State &state, const QList<PromptProjectRef> &projects);
void reservePartsOfDay(State &state);
void findPeriods(State &state);
void findRelativeDays(State &state);
void findWeekdays(State &state);
void findNoon(State &state);
void findPlatformNames(State &state);

// Date patterns.
void findDaysAhead(State &state);    // "dans 2 jours"
void findDayMonth(State &state);     // "14 mars"
void findMonthDay(State &state);     // "march 14th"
void findNumericDates(State &state); // "14/03"

// Clock time patterns.
void findAmPmTimes(State &state);        // "9:30 pm"
void findHourMarkTimes(State &state);    // "18h30", "18:30"
void findUhrTimes(State &state);         // "18 Uhr", "18 uur"
void findPrepositionTimes(State &state); // "a las 18", "om 9"

// Counts and the letter X.
void findCounts(State &state);   // "3 posts"
void findXNetwork(State &state); // "sur X"

} // namespace vesko::extraction
