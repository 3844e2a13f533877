/*
 * Builds draft proposal posts from a model's planned posts, one plan entry at a time up to a
 * limit. Each entry is resolved to a real project, given a date from its own text or a default,
 * and then bent to the imposed days, period and clock times. With imposed days, posts of one day
 * are pushed three hours apart. Otherwise, a day the project already publishes on moves the post
 * to the next free day. Each post and its per-platform variants are inserted into the context, and
 * a note is collected for each correction.
 */
#include "assistant/PlanApplication.h"

#include "assistant/AssistantFormats.h"
#include "assistant/AssistantMessage.h"
#include "assistant/DefaultPostTime.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/WholeMinute.h"
#include "model/store/ModelContext.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace vesko {

// Minutes of the day: 570 is 09:30 and 750 is 12:30. A slot is taken only when the wanted minute
// falls within spacingMinutes of one already used that day. Example: with 570 used and 600 wanted,
// 600 and 570 are too close, while 750 is exactly 180 away and so is chosen.
const QList<int> PlanApplication::spacingSlots{570, 750, 1050, 1200, 660, 900, 1140, 1260};

namespace {

// Used when the constructor gets a maximum below 1.
constexpr int kDefaultMaxPosts = 10;
// A date earlier than ten minutes from now counts as already passed.
constexpr qint64 kLeadSeconds = 600;
// In imposed-day mode, a passed date is moved to about one hour from now.
constexpr qint64 kHourSeconds = 3600;

// Translates in the "PlanApplication" context, so the French source strings below are the
// translation keys.
QString tr(const char *text)
{
    return QCoreApplication::translate("PlanApplication", text);
}

QString noProjectNote(const QString &name)
{
    return tr("Projet « %1 » introuvable, publication ignorée.").arg(name);
}
QString hourPassedNote()
{
    return tr("Une heure demandée était déjà passée : publication placée dans une heure.");
}
QString dayTakenNote(const QString &project, const QString &from, const QString &to)
{
    return tr("%1 avait déjà une publication le %2 : décalée au %3.").arg(project, from, to);
}
QString limitNote(int max)
{
    return tr("Limite de %1 publications par demande : les suivantes n'ont pas été créées.").arg(max);
}
QString countAboveLimitNote(int count, int max)
{
    return tr("Tu as demandé %1 publications : la limite est de %2 par demande.").arg(count).arg(max);
}
QString fewerThanAskedNote(qsizetype created, int count)
{
    return tr("%1 publication(s) créée(s) sur les %2 demandées.").arg(created).arg(count);
}

// Compares instants in milliseconds since the epoch.
bool containsDay(const QList<QDateTime> &days, const QDateTime &day)
{
    for (const QDateTime &d : days) {
        if (d.toMSecsSinceEpoch() == day.toMSecsSinceEpoch())
            return true;
    }
    return false;
}

// The day of `date` at the given clock time, the bare day when that time cannot be formed.
QDateTime onDay(const QDateTime &day, const QDateTime &date, const CalendarContext &calendar)
{
    // Keeps the hour and minute of `date` as read in the calendar's zone, with seconds reset to
    // zero.
    return calendar.atTimeOfDay(day, calendar.hour(date), calendar.minute(date), 0).value_or(day);
}

} // namespace

// Example: 0 or -3 both give a maximum of 10.
PlanApplication::PlanApplication(int maxPosts, std::function<QDateTime()> now, CalendarContext calendar)
    : m_maxPosts(maxPosts < 1 ? kDefaultMaxPosts : maxPosts)
    , m_now(std::move(now))
    , m_calendar(std::move(calendar))
{
}

Project *PlanApplication::findProject(const QString &name, const QList<Project *> &projects)
{
    // The first pass looks for an equal key. The second pass, in list order, accepts containment
    // either way, so the first project in `projects` wins a tie.
    const QString key = projectNameKey(name);
    for (Project *p : projects) {
        if (projectNameKey(p->name()) == key)
            return p;
    }
    // Every text contains the empty text, so without this return an empty key would match the
    // first project with a non-empty key.
    if (key.isEmpty())
        return nullptr;
    for (Project *p : projects) {
        const QString folded = projectNameKey(p->name());
        // The empty check stops a project with an empty key from matching every name.
        if (!folded.isEmpty() && (folded.contains(key) || key.contains(folded)))
            return p;
    }
    return nullptr;
}

QString PlanApplication::hashtagLine(const QStringList &hashtags)
{
    QStringList tags;
    tags.reserve(hashtags.size());
    // `tag` is a copy, so removing every "#" leaves the input alone: "#summer" and "summer" both
    // give "#summer", and "a#b" gives "#ab".
    for (QString tag : hashtags)
        tags << u'#' + tag.remove(u'#');
    return tags.join(u' ');
}

QString PlanApplication::variantText(SocialPlatform platform, const AssistantPlan::PlannedPost &post,
                                     const QString &hashtagLine)
{
    const QString raw = rawValue(platform);
    QString text;
    bool found = false;
    // The first variant whose platform equals the raw value wins.
    for (const auto &variant : post.variants) {
        if (variant.platform == raw) {
            text = variant.text;
            found = true;
            break;
        }
    }
    if (!found)
        text = post.variants.isEmpty() ? post.title : post.variants.first().text;
    // Example: "Hello" with the line "#a #b" becomes "Hello\n\n#a #b". Text already holding any
    // "#" is left as written.
    if (platform == SocialPlatform::instagram && !hashtagLine.isEmpty() && !text.contains(u'#'))
        text += u"\n\n"_s + hashtagLine;
    return text;
}

std::optional<QDateTime> PlanApplication::parse(const QString &date, const QString &time) const
{
    // The fixed "yyyy-MM-dd HH:mm" form; a clock time that a daylight-saving gap skips becomes the first time after
    // the gap, a repeated one its first occurrence.
    static const QRegularExpression form(uR"(^(\d{4})-(\d{1,2})-(\d{1,2}) (\d{1,2}):(\d{2})$)"_s);
    const QRegularExpressionMatch m = form.match(date + u' ' + time);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern allows up to two digits, so "24:00" or "7:75" must be rejected here.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    // Whether the year, month and day form a real day is left to dateFromDay. Nothing from it
    // gives nothing.
    const std::optional<QDateTime> day = m_calendar.dateFromDay(m.captured(1).toInt(), m.captured(2).toInt(),
                                                                m.captured(3).toInt());
    if (!day)
        return std::nullopt;
    return m_calendar.atTimeOfDay(*day, hour, minute, 0);
}

PlanApplication::Result PlanApplication::apply(const QList<AssistantPlan::PlannedPost> &planned,
                                               const QList<Project *> &targetProjects, const QList<Project *> &projects,
                                               const QList<Post *> &existingPosts,
                                               const PromptEntityExtractor::Constraints &constraints,
                                               ModelContext &context) const
{
    const CalendarContext &cal = m_calendar;
    Result result;
    const int max = m_maxPosts;
    // A named count lowers the limit but never raises it above the maximum. Example with max 10:
    // count 3 gives 3, count 15 gives 10, no count gives 10, and a negative count gives 0.
    const int limit = std::max(0, constraints.count ? std::min(max, *constraints.count) : max);

    // Posts are grouped by project once; a project's occupied days are worked out the first time a planned post
    // of that project needs them, so a plan of a few posts never computes the days of the whole store.
    QHash<const Project *, QList<QDateTime>> scheduled;
    for (const Post *post : existingPosts) {
        // Posts without a project or without a scheduled time never occupy a day.
        const Project *project = post->project();
        const std::optional<QDateTime> at = post->scheduledAt();
        if (project && at)
            scheduled[project] << *at;
    }
    QHash<const Project *, QSet<qint64>> occupied;
    // Moments of one quarter hour share their day (zone offsets are whole quarter hours): posts at the usual times
    // cost one calendar computation per slot rather than one each.
    QHash<qint64, qint64> dayOfQuarter;
    const auto dayStart = [&](const QDateTime &at) {
        constexpr qint64 quarter = 15 * 60 * 1000;
        const qint64 msecs = at.toMSecsSinceEpoch();
        // Floors toward minus infinity, so -1 ms falls in bucket -1, not 0, and each bucket holds
        // exactly one quarter hour.
        const qint64 bucket = msecs >= 0 ? msecs / quarter : (msecs - quarter + 1) / quarter;
        auto it = dayOfQuarter.constFind(bucket);
        if (it == dayOfQuarter.constEnd())
            it = dayOfQuarter.insert(bucket, cal.startOfDay(at).toMSecsSinceEpoch());
        return *it;
    };
    // Returns a reference into `occupied`, filled from `scheduled` on first use. Days added later
    // by this call stay in it, so two planned posts of one project also avoid each other.
    const auto occupiedDays = [&](const Project *project) -> QSet<qint64> & {
        auto it = occupied.find(project);
        if (it == occupied.end()) {
            it = occupied.insert(project, {});
            for (const QDateTime &at : scheduled.value(project))
                it->insert(dayStart(at));
        }
        return *it;
    };
    QList<Project *> constrained;
    // Kept in the order of `projects`, not the order of the sentence.
    for (Project *p : projects) {
        if (constraints.projectIDs.contains(p->cloudID()))
            constrained << p;
    }
    // Keyed by day start in milliseconds: minutes of the day already chosen in this call, used
    // only when days are imposed.
    QHash<qint64, QList<int>> usedMinutes;
    const QList<SocialPlatform> selectable = SocialPlatforms::selectable();

    // Plan entries past the limit are never looked at. Skipped entries still use up a place, so
    // fewer posts than the limit can come out.
    const qsizetype considered = std::min<qsizetype>(planned.size(), limit);
    for (qsizetype i = 0; i < considered; ++i) {
        const AssistantPlan::PlannedPost &plan = planned.at(i);

        Project *p = findProject(plan.projectName, projects);
        // With a single target project, any unmatched name goes to it.
        if (!p && targetProjects.size() == 1)
            p = targetProjects.first();
        if (!p) {
            result.notes << noProjectNote(plan.projectName);
            continue;
        }
        // A project outside the imposed ones is replaced by cycling through them by plan index.
        // With [A, B], entry 3 goes to B.
        if (!constrained.isEmpty() && !constrained.contains(p))
            p = constrained.at(i % constrained.size());

        const QDateTime now = m_now();
        // A date or time that does not parse gives the default post time from now.
        QDateTime date = parse(plan.date, plan.time).value_or(defaultPostTime(now, now, cal));
        QDateTime day = cal.startOfDay(date);

        if (!constraints.days.isEmpty()) {
            if (!containsDay(constraints.days, day)) {
                // Imposed days are cycled by plan index, and the clock time is kept. With days
                // [Mon, Wed], entry 2 lands on Mon.
                day = constraints.days.at(i % constraints.days.size());
                date = onDay(day, date, cal);
            }
        } else if (constraints.periodStart && constraints.periodEnd
                   && (day < *constraints.periodStart || day > *constraints.periodEnd)) {
            const QTimeZone zone(cal.zoneId().toUtf8());
            // The number of days between the ends is counted in the calendar's zone.
            const qint64 between = constraints.periodStart->toTimeZone(zone).date().daysTo(
                constraints.periodEnd->toTimeZone(zone).date());
            const qint64 n = std::max<qint64>(1, between + 1);
            // Spreads the posts over the period's n days. Example: 7 days (between is 6) and a
            // limit of 3 give step 2, so entries 0, 1 and 2 land on offsets 0, 2 and 4. A limit of
            // 10 gives step 1, and offsets wrap with i % 7.
            const qint64 step = limit > n ? 1 : n / limit;
            day = cal.addDays(*constraints.periodStart, int((step * i) % n)).value_or(*constraints.periodStart);
            date = onDay(day, date, cal);
        }

        if (!constraints.times.isEmpty()) {
            // Imposed times are cycled by plan index. The date is kept when that time cannot be
            // formed on the day.
            const auto &t = constraints.times.at(i % constraints.times.size());
            date = cal.atTimeOfDay(day, t.hour, t.minute, 0).value_or(date);
        }

        if (!constraints.days.isEmpty()) {
            // k is the minute of the day, e.g. 14:30 gives 870.
            int k = cal.hour(date) * 60 + cal.minute(date);
            QList<int> &used = usedMinutes[day.toMSecsSinceEpoch()];
            const auto tooClose = [&used](int minute) {
                return std::any_of(used.begin(), used.end(),
                                   [minute](int u) { return std::abs(u - minute) < spacingMinutes; });
            };
            // With imposed times, a minute moves only if that exact minute was already used that
            // day. Without them, any minute within three hours of a used one moves. When every
            // slot is too close, k stays.
            if ((constraints.times.isEmpty() || used.contains(k)) && tooClose(k)) {
                for (int slot : spacingSlots) {
                    if (!tooClose(slot)) {
                        k = slot;
                        break;
                    }
                }
            }
            // Recorded even when unchanged, so later posts of the same day keep their distance
            // from it.
            used.append(k);
            date = cal.atTimeOfDay(day, k / 60, k % 60, 0).value_or(date);
            // Here the day-taken check below is not applied. A passed post is moved to
            // nextWholeMinute of one hour from now, with one note per post.
            if (date < now.addSecs(kLeadSeconds)) {
                date = nextWholeMinute(now.addSecs(kHourSeconds));
                result.notes << hourPassedNote();
            }
        } else {
            // A passed date becomes the default post time of tomorrow. If the calendar cannot add
            // the day, a plain addDays is used instead.
            if (date < now.addSecs(kLeadSeconds)) {
                const QDateTime tomorrow = cal.addDays(now, 1).value_or(now.addDays(1));
                date = defaultPostTime(tomorrow, now, cal);
                day = cal.startOfDay(date);
            }
            const QDateTime startDay = day;
            QSet<qint64> &taken = occupiedDays(p);
            // Each step must move forward to a later day; the loop cannot outlast the taken days.
            for (qsizetype guard = taken.size() + 1; guard > 0 && taken.contains(day.toMSecsSinceEpoch()); --guard) {
                const std::optional<QDateTime> next = cal.addDays(date, 1);
                if (!next)
                    break;
                const QDateTime moved =
                    cal.atTimeOfDay(*next, cal.hour(date), cal.minute(date), date.time().second()).value_or(*next);
                const QDateTime movedDay = cal.startOfDay(moved);
                // Stops if the calendar did not give a later day, which would otherwise loop in
                // place.
                if (movedDay <= day)
                    break;
                date = moved;
                day = movedDay;
            }
            // A note is added only when the day really moved, with both days in the abbreviated
            // form.
            if (day != startDay)
                result.notes << dayTakenNote(p->name(), AssistantFormats::abbreviatedDate(startDay, cal),
                                             AssistantFormats::abbreviatedDate(day, cal));
            // The final day is marked taken for this project, so later entries of the same plan
            // skip it.
            taken.insert(day.toMSecsSinceEpoch());
        }

        QList<SocialPlatform> networks;
        // The sentence's networks win over the plan's. Both are filtered to the selectable
        // platforms, and their order is kept.
        for (const QString &raw : constraints.platforms) {
            const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(raw);
            if (platform && selectable.contains(*platform))
                networks << *platform;
        }
        if (networks.isEmpty()) {
            for (const QString &raw : plan.platforms) {
                const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(raw);
                if (platform && selectable.contains(*platform))
                    networks << *platform;
            }
        }
        // Used when neither source names a selectable network.
        if (networks.isEmpty())
            networks = {SocialPlatform::instagram, SocialPlatform::facebook};

        const QString tags = hashtagLine(plan.hashtags);
        // The post's own text is the variant text of the first chosen network.
        Post *post = context.insert(
            std::make_unique<Post>(plan.title, variantText(networks.first(), plan, tags), date, PostStatus::draft));
        post->setIsProposal(true);
        QList<PostVariant *> variants;
        // One variant per selectable platform, enabled only for the chosen networks.
        for (SocialPlatform platform : selectable) {
            variants << context.insert(std::make_unique<PostVariant>(platform, variantText(platform, plan, tags),
                                                                     networks.contains(platform)));
        }
        post->setVariants(variants);
        post->setProject(p);
        result.posts << post;
    }

    // This compares the plan's own length with the maximum, whatever the count asked.
    if (planned.size() > max)
        result.notes << limitNote(max);
    if (constraints.count && *constraints.count > max)
        result.notes << countAboveLimitNote(*constraints.count, max);
    else if (constraints.count && !planned.isEmpty() && result.posts.size() < *constraints.count)
        result.notes << fewerThanAskedNote(result.posts.size(), *constraints.count);
    return result;
}

} // namespace vesko
