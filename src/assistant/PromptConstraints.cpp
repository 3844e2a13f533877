// The fold of kept entities into explicit constraints, and what makes two constraints equal or empty.
#include "assistant/PromptEntityExtractor.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko::PromptEntityExtractor {

bool Constraints::isEmpty() const
{
    // A constraint holding only periodEnd therefore counts as empty.
    return projectIDs.isEmpty() && !count && days.isEmpty() && !periodStart && times.isEmpty() && platforms.isEmpty();
}

bool operator==(const Constraints &a, const Constraints &b)
{
    // Days compare in order. Times compare by minute of the day through TimeOfDay's own equality.
    return a.projectIDs == b.projectIDs && a.count == b.count && a.days == b.days && a.periodStart == b.periodStart
           && a.periodEnd == b.periodEnd && a.times == b.times && a.platforms == b.platforms;
}

Constraints constraints(const QList<PromptEntity> &entities, const QList<PromptProjectRef> &projects)
{
    using Kind = PromptEntity::Kind;
    Constraints c;
    for (const PromptEntity &e : entities) {
        switch (e.kind) {
        case Kind::project:
            // The first mention of an id wins. Its name comes from `projects` by id, else from the
            // text as typed, so projectNames stays parallel to projectIDs.
            if (e.projectID && !c.projectIDs.contains(*e.projectID)) {
                c.projectIDs.append(*e.projectID);
                const auto ref = std::find_if(projects.cbegin(), projects.cend(),
                                              [&](const PromptProjectRef &p) { return p.id == *e.projectID; });
                c.projectNames.append(ref != projects.cend() ? ref->name : e.text);
            }
            break;
        case Kind::count:
            // Later counts in the sentence are ignored.
            if (!c.count)
                c.count = e.number;
            break;
        case Kind::day:
            // Entities without a date are dropped, and equal days are kept once.
            if (e.date && !c.days.contains(*e.date))
                c.days.append(*e.date);
            break;
        case Kind::period:
            // The first period wins, and its end and label come with it even when the end is
            // absent.
            if (!c.periodStart) {
                c.periodStart = e.date;
                c.periodEnd = e.endDate;
                c.periodLabel = e.text;
            }
            break;
        case Kind::time:
            // A time without an hour is dropped, a missing minute counts as 0, and repeats stay so
            // that apply can cycle them.
            if (e.hour)
                c.times.append({*e.hour, e.minute.value_or(0)});
            break;
        case Kind::platform:
            if (e.platform && !c.platforms.contains(*e.platform))
                c.platforms.append(*e.platform);
            break;
        }
    }
    // Sorted after folding, so days ascend whatever their order in the sentence.
    std::sort(c.days.begin(), c.days.end());
    return c;
}

// One line of space-separated "name=value" parts, with "-" for an absent count or period end.
QString describe(const Constraints &c)
{
    QStringList parts;
    parts << u"projects="_s + c.projectIDs.join(u',') + u" ("_s + c.projectNames.join(u',') + u')';
    parts << u"count="_s + (c.count ? QString::number(*c.count) : u"-"_s);
    QStringList days;
    for (const QDateTime &d : c.days)
        days << d.toString(u"yyyy-MM-dd HH:mm t"_s);
    parts << u"days="_s + days.join(u',');
    parts << u"period="_s + (c.periodStart ? c.periodStart->toString(u"yyyy-MM-dd"_s) : u"-"_s) + u".."_s
                 + (c.periodEnd ? c.periodEnd->toString(u"yyyy-MM-dd"_s) : u"-"_s) + u" \""_s
                 + c.periodLabel.value_or(QString()) + u'"';
    QStringList times;
    for (const TimeOfDay &t : c.times)
        times << QString::number(t.hour) + u':' + QString::number(t.minute);
    parts << u"times="_s + times.join(u',');
    parts << u"platforms="_s + c.platforms.join(u',');
    return parts.join(u' ');
}

char *toString(const Constraints &c)
{
    // qstrdup returns a copy allocated with new[] that the caller deletes, the form QTest expects
    // from a toString overload.
    return qstrdup(describe(c).toUtf8().constData());
}

} // namespace vesko::PromptEntityExtractor
