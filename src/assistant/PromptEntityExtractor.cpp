/*
 * Runs the extraction passes over one shared State in a fixed order, then returns the kept
 * entities sorted by position.
 */
#include "assistant/PromptEntityExtractor.h"

#include "assistant/ExtractionPasses.h"

namespace vesko::PromptEntityExtractor {

QList<PromptEntity> extract(const QString &text, const QList<PromptProjectRef> &projects, const QDateTime &now,
                            const CalendarContext &calendar)
{
    // Empty text gives no entities, and no state is built.
    if (text.isEmpty())
        return {};
    using namespace extraction;
    // The State holds the text, calendar and now for every pass.
    State state(text, calendar, now);
    // The order decides which reading wins where two overlap.
    findProjects(state, projects);
    reservePartsOfDay(state);
    findPeriods(state);
    findDaysAhead(state);
    findRelativeDays(state);
    findDayMonth(state);
    findMonthDay(state);
    findNumericDates(state);
    findWeekdays(state);
    findAmPmTimes(state);
    findHourMarkTimes(state);
    findUhrTimes(state);
    findPrepositionTimes(state);
    findNoon(state);
    findCounts(state);
    findPlatformNames(state);
    findXNetwork(state);
    return state.takeSorted();
}

QList<PromptEntity> extractProjects(const QString &text, const QList<PromptProjectRef> &projects, const QDateTime &now,
                                    const CalendarContext &calendar)
{
    // With no projects there is nothing to find, so no state is built.
    if (text.isEmpty() || projects.isEmpty())
        return {};
    using namespace extraction;
    State state(text, calendar, now);
    findProjects(state, projects);
    return state.takeSorted();
}

} // namespace vesko::PromptEntityExtractor
