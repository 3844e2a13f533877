// Passes that read clock times: "9:30 pm", "18h30", "18:30", "18 Uhr", "a las 18".
#include "assistant/ExtractionPasses.h"
#include "assistant/ExtractionPatterns.h"

namespace vesko::extraction {

namespace {

using Kind = PromptEntity::Kind;

void addTime(State &state, TextRange range, int hour, int minute)
{
    // Out-of-range values add no entity: "25:00" and "9:75" are both dropped.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return;
    PromptEntity e = state.entity(Kind::time, range);
    e.hour = hour;
    e.minute = minute;
    state.add(std::move(e));
}

// Hour in group 1 and an optional minute in the given group.
void addHourMinute(State &state, const IcuRegex::Match &m, std::optional<int> minute)
{
    // Nothing is added when group 1 gives no number. A missing minute counts as 0, so "18 Uhr"
    // becomes 18:00.
    const auto hour = state.number(m.group(1), false);
    if (hour)
        addTime(state, m.range, *hour, minute.value_or(0));
}

} // namespace

void findAmPmTimes(State &state)
{
    for (const auto &m : patterns().amPm.matches(state.text())) {
        auto hour = state.number(m.group(1), false);
        const auto marker = m.group(3);
        if (!hour || !marker)
            continue;
        // Only the first letter of the marker is read, case-insensitively; a 'p' means afternoon.
        const bool pm = state.text()[marker->location].toLower() == u'p';
        // Converts from the 12-hour clock: "9:30 pm" gives 21:30, "12 pm" stays 12 and "12 am"
        // becomes 0.
        if (pm && *hour < 12)
            *hour += 12;
        else if (!pm && *hour == 12)
            *hour = 0;
        addTime(state, m.range, *hour, state.number(m.group(2), false).value_or(0));
    }
}

void findHourMarkTimes(State &state)
{
    for (const auto &m : patterns().hourMark.matches(state.text())) {
        // The minute comes from group 2 or, when that gives no number, from group 3.
        auto minute = state.number(m.group(2), false);
        if (!minute)
            minute = state.number(m.group(3), false);
        addHourMinute(state, m, minute);
    }
}

void findUhrTimes(State &state)
{
    for (const auto &m : patterns().uhr.matches(state.text()))
        addHourMinute(state, m, state.number(m.group(2), false));
}

void findPrepositionTimes(State &state)
{
    // Skips the preposition regex entirely when hasNumberAfterWordEnding finds nothing for the
    // preposition endings.
    if (!state.hasNumberAfterWordEnding(patterns().prepositionEndings))
        return;
    for (const auto &m : patterns().preposition.matches(state.text()))
        addHourMinute(state, m, state.number(m.group(2), false));
}

} // namespace vesko::extraction
