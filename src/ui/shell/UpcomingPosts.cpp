/*
 * Keeps the scheduled posts as keys in an ordered set, with a map from each post's row key to its
 * current key so an entry can be found and removed without searching. The constructor loads every
 * post whose raw status is "scheduled" and then subscribes to the store's change batches. apply
 * hands each touched Post identifier to update, which removes the old key and inserts the new one.
 * first turns keys back into live posts through the store.
 */
#include "ui/shell/UpcomingPosts.h"

#include "model/Post.h"
#include "model/store/ModelContext.h"

namespace vesko {

namespace {
const QString kScheduled = QStringLiteral("scheduled");
} // namespace

UpcomingPosts::UpcomingPosts(ModelContext &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    const QList<Post *> posts = store.fetchMatching<Post>(Post::StatusRaw, kScheduled);
    for (Post *post : posts)
        update(post->persistentModelID());
    connect(&store, &ModelContext::didChange, this, &UpcomingPosts::apply);
}

QList<Post *> UpcomingPosts::first(int limit) const
{
    QList<Post *> posts;
    const QUuid storeID = m_store.storeID();
    // Identifiers are rebuilt from the store ID, the Post entity name and the row; ids the store
    // no longer resolves are skipped, so fewer than `limit` posts can come back.
    for (auto it = m_order.begin(); it != m_order.end() && posts.size() < limit; ++it) {
        if (Post *post = m_store.model<Post>(PersistentIdentifier(storeID, Post::entityDescriptor().name, it->row)))
            posts.append(post);
    }
    return posts;
}

bool UpcomingPosts::update(const PersistentIdentifier &id)
{
    const auto known = m_keyOfRow.find(id.primaryKey());
    std::optional<Key> before;
    if (known != m_keyOfRow.end())
        before = known->second;
    std::optional<Key> after;
    if (const Post *post = m_store.model<Post>(id); post && post->statusRaw() == kScheduled) {
        const std::optional<QDateTime> at = post->scheduledAt();
        // Keys order by the undated flag first (false before true, so dated posts lead), then by
        // time, then by row: two posts at the same time in rows 4 and 9 list row 4 first. Undated
        // posts all have time 0 and so sort by row.
        after = Key{!at.has_value(), at ? at->toMSecsSinceEpoch() : 0, id.primaryKey()};
    }
    // An unchanged key, as after a title-only edit, leaves the order alone.
    if (before == after)
        return false;
    // The key is what the set is ordered on, so a changed time must be erased and inserted again
    // to move the post.
    if (before) {
        m_order.erase(*before);
        m_keyOfRow.erase(known);
    }
    if (after) {
        m_order.insert(*after);
        m_keyOfRow.emplace(id.primaryKey(), *after);
    }
    return true;
}

void UpcomingPosts::apply(const ChangeSet &changes)
{
    const QString &postEntity = Post::entityDescriptor().name;
    bool changed = false;
    // A deleted post no longer resolves in the store, so update finds no key after and drops it.
    for (const QList<PersistentIdentifier> *ids : {&changes.inserted, &changes.updated, &changes.deleted}) {
        // update is evaluated first in the expression so the || short-circuit can never skip it
        // for a later id.
        for (const PersistentIdentifier &id : *ids) {
            if (id.entityName() != postEntity)
                continue;
            // A listed post whose title changed redraws too.
            changed = update(id) || m_keyOfRow.count(id.primaryKey()) > 0 || changed;
        }
    }
    // A project's name, logo or colour shows in the rows too.
    if (changed || changes.touches(QStringLiteral("Project")) || changes.touches(QStringLiteral("BrandKit")))
        Q_EMIT this->changed();
}

} // namespace vesko
