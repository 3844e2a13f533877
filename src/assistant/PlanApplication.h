#pragma once
// Turns the posts of a model's plan into draft proposal posts with their five variants, deciding where each really
// goes: the per-request limit and asked count, the project named by the plan matched to a real one, the days,
// period, times and networks the user's sentence imposed, three hours between posts of one imposed day, hours
// already past, and days on which the project already publishes. Each correction the user should know of gives a
// short French note. Synchronous, main thread; never fails. Inserts the posts into the context, does not save.
#include "assistant/AssistantPlan.h"
#include "assistant/CalendarContext.h"
#include "assistant/PromptEntityExtractor.h"
#include "model/SocialPlatform.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>

namespace vesko {

class ModelContext;
class Post;
class Project;

class PlanApplication {
public:
    struct Result {
        QList<Post *> posts; // created, in plan order; owned by the context
        QStringList notes;
    };

    // maxPosts below 1 counts as 10. `now` is read where the rules need the current moment.
    PlanApplication(int maxPosts, std::function<QDateTime()> now, CalendarContext calendar);

    Result apply(const QList<AssistantPlan::PlannedPost> &planned, const QList<Project *> &targetProjects,
                 const QList<Project *> &projects, const QList<Post *> &existingPosts,
                 const PromptEntityExtractor::Constraints &constraints, ModelContext &context) const;

    int maxPosts() const { return m_maxPosts; }

    // The project a plan's name designates: an exact match of the folded names first, then the first whose
    // folded name contains the folded name or is contained in it (an empty name only matches exactly).
    static Project *findProject(const QString &name, const QList<Project *> &projects);
    // The planned text for the platform (the first variant, then the title, when none is written for it); the
    // Instagram text gets the hashtag line after two line feeds unless it already holds a "#".
    static QString variantText(SocialPlatform platform, const AssistantPlan::PlannedPost &post,
                               const QString &hashtagLine);
    // "#a #b" from the plan's hashtags, each stripped of its own "#".
    static QString hashtagLine(const QStringList &hashtags);

    // Minutes of the day tried, in order, to keep three hours between posts of one imposed day.
    static const QList<int> spacingSlots;
    static constexpr int spacingMinutes = 180;

private:
    std::optional<QDateTime> parse(const QString &date, const QString &time) const;

    int m_maxPosts;
    std::function<QDateTime()> m_now;
    CalendarContext m_calendar;
};

} // namespace vesko
