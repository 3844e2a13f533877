// Passes that look words and phrases up in the folded sentence: projects, periods, relative days,
// weekdays, noon and network names.
#include "assistant/ExtractionPasses.h"
#include "assistant/PromptDates.h"
#include "assistant/PromptWordTables.h"
#include "model/Graphemes.h"

#include <QHash>

#include <algorithm>

namespace vesko::extraction {

namespace {

using Kind = PromptEntity::Kind;

bool isBlank(const QString &name)
{
    // Only spaces and tabs count. An empty name is also blank, because all_of holds on an empty
    // range.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// A project name as the search needs it: its length in characters and its fold.
struct SearchedName {
    // Length in graphemes; findProjects orders the projects by it, longest first.
    qsizetype length = 0;
    QString folded;
};

// Kept per thread: the prompt field searches the same names on every key.
SearchedName searchedName(const QString &name)
{
    // One cache per thread, so no locking is needed. It is cleared as a whole once it holds 4096
    // names, which bounds its size.
    thread_local QHash<QString, SearchedName> known;
    if (const auto it = known.constFind(name); it != known.cend())
        return *it;
    if (known.size() >= 4096)
        known.clear();
    return *known.insert(name, {graphemeCount(name), foldForSearch(name)});
}

} // namespace

void findProjects(State &state, const QList<PromptProjectRef> &projects)
{
    struct Candidate {
        const PromptProjectRef *project;
        SearchedName name;
    };
    QList<Candidate> ordered;
    for (const PromptProjectRef &project : projects) {
        if (!isBlank(project.name))
            ordered.append({&project, searchedName(project.name)});
    }
    // Longest name first, so that "Nova Lab" is not read as "Nova".
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Candidate &a, const Candidate &b) { return a.name.length > b.name.length; });
    for (const Candidate &c : ordered) {
        // Each name's ranges are passed to state.add in order; stable_sort keeps projects of equal
        // length in the order they were given.
        for (const TextRange range : state.folded().wholeWordRanges(c.name.folded)) {
            PromptEntity e = state.entity(Kind::project, range);
            e.projectID = c.project->id;
            state.add(std::move(e));
        }
    }
}

void reservePartsOfDay(State &state)
{
    // Only reserves ranges and makes no entity. The passes below that test state.isFree depend on
    // running after it.
    for (const QString &phrase : PromptWords::derived().partsOfDay) {
        for (const TextRange range : state.folded().wholeWordRanges(phrase))
            state.reserve(range);
    }
}

void findPeriods(State &state)
{
    for (const auto &phrase : PromptWords::derived().periods) {
        for (const TextRange range : state.folded().wholeWordRanges(phrase.needle)) {
            // Ranges rejected by state.isFree are skipped, so the order in which the passes run
            // matters.
            if (!state.isFree(range))
                continue;
            // periodRange turns the period kind into its first and last dates, relative to today
            // in the state's calendar; the entity carries both dates.
            const auto [first, last] = PromptDates::periodRange(phrase.value, state.today(), state.calendar());
            PromptEntity e = state.entity(Kind::period, range);
            e.date = first;
            e.endDate = last;
            state.add(std::move(e));
        }
    }
}

void findRelativeDays(State &state)
{
    for (const auto &phrase : PromptWords::derived().relativeDays) {
        for (const TextRange range : state.folded().wholeWordRanges(phrase.needle)) {
            if (!state.isFree(range))
                continue;
            // dayOffset may return no date, and such a match is dropped.
            const auto date = PromptDates::dayOffset(phrase.value, state.today(), state.calendar());
            if (!date)
                continue;
            PromptEntity e = state.entity(Kind::day, range);
            e.date = date;
            state.add(std::move(e));
        }
    }
}

void findWeekdays(State &state)
{
    for (const auto &name : PromptWords::derived().weekdays) {
        for (const TextRange range : state.folded().wholeWordRanges(name.needle)) {
            if (!state.isFree(range))
                continue;
            // nextWeekday may return no date, and such a match is dropped.
            const auto date = PromptDates::nextWeekday(name.value, state.today(), state.calendar());
            if (!date)
                continue;
            PromptEntity e = state.entity(Kind::day, range);
            e.date = date;
            state.add(std::move(e));
        }
    }
}

void findNoon(State &state)
{
    for (const QString &word : PromptWords::derived().noon) {
        for (const TextRange range : state.folded().wholeWordRanges(word)) {
            PromptEntity e = state.entity(Kind::time, range);
            // Noon words always mean 12:00. Unlike the day passes, this pass adds its entities
            // without an isFree check.
            e.hour = 12;
            e.minute = 0;
            state.add(std::move(e));
        }
    }
}

void findPlatformNames(State &state)
{
    for (const auto &alias : PromptWords::derived().platforms) {
        for (const TextRange range : state.folded().wholeWordRanges(alias.needle)) {
            PromptEntity e = state.entity(Kind::platform, range);
            // The entity carries the alias's platform raw value, so "twitter" gives "x".
            e.platform = alias.value;
            state.add(std::move(e));
        }
    }
}

} // namespace vesko::extraction
