// Passes that read dates written with numbers and month names: "dans 2 jours", "14 mars",
// "march 14th", "14/03/2025".
#include "assistant/ExtractionPasses.h"
#include "assistant/ExtractionPatterns.h"
#include "assistant/PromptDates.h"
#include "assistant/PromptWordTables.h"

namespace vesko::extraction {

namespace {

using Kind = PromptEntity::Kind;

// The month of a captured month name, lower-cased as the table writes it.
std::optional<int> monthNamed(const State &state, const std::optional<TextRange> &range)
{
    if (!range)
        return std::nullopt;
    const auto &months = PromptWords::derived().monthByName;
    // Matching uses toLower, not the search folding, so a name must match the table's spelling,
    // accents included; "Mars" becomes "mars".
    const auto it = months.constFind(state.text().sliced(range->location, range->length).toString().toLower());
    return it == months.constEnd() ? std::nullopt : std::optional<int>(*it);
}

// A missing date, such as one for 31 February, adds no entity and leaves the range free for later
// passes.
void addDay(State &state, TextRange range, const std::optional<QDateTime> &date)
{
    if (!date)
        return;
    PromptEntity e = state.entity(Kind::day, range);
    e.date = date;
    state.add(std::move(e));
}

} // namespace

void findDaysAhead(State &state)
{
    // This is a cheap check that skips the regex when no day-unit word appears anywhere.
    if (!state.containsAnyFolded(patterns().dayUnits))
        return;
    for (const auto &m : patterns().daysAhead.matches(state.text())) {
        // Checking that the range is free first avoids computing a date that add would reject.
        if (!state.isFree(m.range))
            continue;
        const auto days = state.number(m.group(1), true);
        // Values from 0 to 99 are accepted; 0 gives today.
        if (days && *days >= 0 && *days <= 99)
            addDay(state, m.range, PromptDates::dayOffset(*days, state.today(), state.calendar()));
    }
}

void findDayMonth(State &state)
{
    for (const auto &m : patterns().dayMonth.matches(state.text())) {
        if (!state.isFree(m.range))
            continue;
        // Words are not allowed, so the day must be written in digits.
        const auto day = state.number(m.group(1), false);
        const auto month = monthNamed(state, m.group(2));
        if (day && month)
            addDay(
                state, m.range,
                PromptDates::makeDate(*day, *month, state.number(m.group(3), false), state.today(), state.calendar()));
    }
}

void findMonthDay(State &state)
{
    if (!state.hasNumberAfterWordEnding(patterns().monthNames))
        return;
    for (const auto &m : patterns().monthDay.matches(state.text())) {
        if (!state.isFree(m.range))
            continue;
        const auto month = monthNamed(state, m.group(1));
        const auto day = state.number(m.group(2), false);
        if (day && month)
            addDay(
                state, m.range,
                PromptDates::makeDate(*day, *month, state.number(m.group(3), false), state.today(), state.calendar()));
    }
}

void findNumericDates(State &state)
{
    // With month first, "03/14" reads as 14 March; otherwise "14/03" does.
    const bool monthFirst = PromptDates::monthFirstInNumericDates(state.calendar());
    for (const auto &m : patterns().numericDate.matches(state.text())) {
        if (!state.isFree(m.range))
            continue;
        const auto first = state.number(m.group(1), false);
        const auto second = state.number(m.group(2), false);
        if (!first || !second)
            continue;
        std::optional<int> year;
        // If a year group took part but cannot be read, the whole match is dropped rather than a
        // year being guessed. When the group is absent, makeDate receives no year.
        if (m.group(3)) {
            year = state.number(m.group(3), false);
            if (!year)
                continue;
        }
        const int day = monthFirst ? *second : *first;
        const int month = monthFirst ? *first : *second;
        addDay(state, m.range, PromptDates::makeDate(day, month, year, state.today(), state.calendar()));
    }
}

} // namespace vesko::extraction
