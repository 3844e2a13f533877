// Passes that read clock times: "9:30 pm", "18h30", "18:30", "18 Uhr", "a las 18".
#include "assistant/ExtractionPasses.h"
#include "assistant/ExtractionPatterns.h"

namespace vesko::extraction {

namespace {

using Kind = PromptEntity::Kind;

std::optional<int> readGroup(const State &state, const IcuRegex::Match &m, int group)
{
    const auto range = m.group(group);
    if (!range)
        return std::nullopt;
    return readNumber(state.text().sliced(range->location, range->length), false);
}

void addTime(State &state, TextRange range, int hour, int minute)
{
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
    const auto hour = readGroup(state, m, 1);
    if (hour)
        addTime(state, m.range, *hour, minute.value_or(0));
}

} // namespace

void findAmPmTimes(State &state)
{
    for (const auto &m : patterns().amPm.matches(state.text())) {
        auto hour = readGroup(state, m, 1);
        const auto marker = m.group(3);
        if (!hour || !marker)
            continue;
        const bool pm = state.text()[marker->location].toLower() == u'p';
        if (pm && *hour < 12)
            *hour += 12;
        else if (!pm && *hour == 12)
            *hour = 0;
        addTime(state, m.range, *hour, readGroup(state, m, 2).value_or(0));
    }
}

void findHourMarkTimes(State &state)
{
    for (const auto &m : patterns().hourMark.matches(state.text())) {
        auto minute = readGroup(state, m, 2);
        if (!minute)
            minute = readGroup(state, m, 3);
        addHourMinute(state, m, minute);
    }
}

void findUhrTimes(State &state)
{
    for (const auto &m : patterns().uhr.matches(state.text()))
        addHourMinute(state, m, readGroup(state, m, 2));
}

void findPrepositionTimes(State &state)
{
    for (const auto &m : patterns().preposition.matches(state.text()))
        addHourMinute(state, m, readGroup(state, m, 2));
}

} // namespace vesko::extraction
