/*
 * Keeps the calendar's dated posts in a vector sorted by date and then primary key, plus a hash
 * from key to the date each entry was stored with. The constructor subscribes to the store's
 * change batches and to the end of background loading. rebuild fetches and sorts everything. apply
 * turns a batch into targeted removals and insertions, or into a rebuild when large. posts answers
 * a range with two binary searches; every path that alters the entries ends by emitting changed,
 * except a rebuild run during construction.
 */
#include "ui/calendar/CalendarPostIndex.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace vesko {

namespace {

// Above this many changed posts a fresh sort is cheaper than one insertion each.
constexpr qsizetype rebuildThreshold = 512;

// The one test for being on the calendar, used both by rebuild and by each change.
bool isShown(const Post &post)
{
    return !post.isDeleted() && !post.isProposal() && post.scheduledAt().has_value();
}

} // namespace

CalendarPostIndex::CalendarPostIndex(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(&context, &ModelContext::didChange, this, &CalendarPostIndex::apply);
    // Posts still being read on their own thread are indexed once they are in, so the window does not wait for
    // them: the view shows them at the next turn of the event loop.
    context.whenRowsLoaded(Post::entityDescriptor(), [self = QPointer(this)] {
        // The index may be destroyed before the store finishes loading; the guarded pointer turns
        // the late callback into nothing.
        if (!self)
            return;
        self->rebuild();
        // When the callback runs before the constructor ends, m_constructed is still false and
        // nothing is emitted, since no one can be connected yet.
        if (self->m_constructed)
            QMetaObject::invokeMethod(self, &CalendarPostIndex::changed, Qt::QueuedConnection);
    });
    m_constructed = true;
}

void CalendarPostIndex::rebuild()
{
    m_entries.clear();
    m_dates.clear();
    const QList<Post *> all = m_context.fetch<Post>([](const Post &p) { return isShown(p); });
    m_entries.reserve(size_t(all.size()));
    m_dates.reserve(all.size());
    for (Post *post : all) {
        const qint64 key = post->persistentModelID().primaryKey();
        const qint64 msecs = post->scheduledAt()->toMSecsSinceEpoch();
        m_entries.push_back({msecs, key, post});
        m_dates.insert(key, msecs);
    }
    // Entry's ordering compares the date and then the primary key, so posts at the same instant
    // sort by key.
    std::sort(m_entries.begin(), m_entries.end());
}

void CalendarPostIndex::apply(const ChangeSet &changes)
{
    const QString postEntity = Post::entityDescriptor().name;
    const QString projectEntity = Project::entityDescriptor().name;
    QList<PersistentIdentifier> touched;
    bool projectsChanged = false;
    // Inserted, updated and deleted posts are treated alike: each is removed and, if still shown,
    // put back.
    for (const auto *list : {&changes.inserted, &changes.updated, &changes.deleted}) {
        for (const PersistentIdentifier &id : *list) {
            if (id.entityName() == postEntity)
                touched.append(id);
            else if (id.entityName() == projectEntity)
                projectsChanged = true;
        }
    }
    // A batch touching only projects or variants leaves the entries alone but still emits changed,
    // since chips show project colours and badges.
    if (touched.isEmpty() && !projectsChanged && !changes.touches(PostVariant::entityDescriptor().name))
        return;
    // Over 512 touched posts, one sort beats 513 vector insertions.
    if (touched.size() > rebuildThreshold) {
        rebuild();
    } else {
        // Removing first lets an updated post move to its new date, and keeps a deleted or
        // no-longer-shown post out; a null lookup adds nothing.
        for (const PersistentIdentifier &id : std::as_const(touched)) {
            remove(id);
            if (Post *post = m_context.model<Post>(id); post && isShown(*post))
                add(post);
        }
    }
    Q_EMIT changed();
}

void CalendarPostIndex::remove(const PersistentIdentifier &id)
{
    // The hash holds the date the entry was filed under, which may differ from the post's new
    // date; without it the entry could not be found.
    const auto found = m_dates.constFind(id.primaryKey());
    if (found == m_dates.cend())
        return;
    const Entry probe{found.value(), id.primaryKey(), nullptr};
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), probe);
    // Both fields are checked because lower_bound returns the next entry when this one is absent.
    if (it != m_entries.end() && it->msecs == probe.msecs && it->key == probe.key)
        m_entries.erase(it);
    m_dates.erase(found);
}

void CalendarPostIndex::add(Post *post)
{
    // upper_bound places the new entry after any equal one and keeps the vector sorted.
    const Entry entry{post->scheduledAt()->toMSecsSinceEpoch(), post->persistentModelID().primaryKey(), post};
    m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), entry), entry);
    m_dates.insert(entry.key, entry.msecs);
}

QList<Post *> CalendarPostIndex::posts(const QDateTime &start, const QDateTime &end) const
{
    QList<Post *> out;
    // The minimum key makes each probe sort before every entry of its instant. The first search
    // thus finds the first entry at or after start, the second the first at or after end, so end
    // is exclusive. Posts at 10:00 with keys 3 and 7 are both inside a range starting at 10:00.
    const Entry from{start.toMSecsSinceEpoch(), std::numeric_limits<qint64>::min(), nullptr};
    const Entry to{end.toMSecsSinceEpoch(), std::numeric_limits<qint64>::min(), nullptr};
    auto first = std::lower_bound(m_entries.begin(), m_entries.end(), from);
    auto last = std::lower_bound(first, m_entries.end(), to);
    out.reserve(qsizetype(last - first));
    for (auto it = first; it != last; ++it) {
        // Skips posts already deleted in the store whose batch has not reached apply yet.
        if (!it->post->isDeleted())
            out.append(it->post);
    }
    return out;
}

bool CalendarPostIndex::hasProjects() const
{
    return m_context.fetchCount<Project>() > 0;
}

} // namespace vesko
