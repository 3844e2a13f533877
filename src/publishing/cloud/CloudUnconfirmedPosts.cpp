// The posts the backend may still publish although the user took them back, switched the cloud off or signed out:
// what the quit, the sign-out and the switch-off name. A post held because its push went unanswered is not among
// them: the user wants it published, by the backend or by this computer.
#include "publishing/cloud/CloudPublishingService.h"

#include "model/Post.h"
#include "model/store/ModelContext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString postTitle(const Post *post)
{
    if (!post)
        return CloudPublishing::deletedPostTitle;
    const QString title = post->title().trimmed();
    return title.isEmpty() ? u"une publication sans titre"_s : u"« %1 »"_s.arg(title);
}

// The titles of the posts behind `cloudIDs`, in one pass over the store.
QStringList titlesOf(ModelContext &context, const QStringList &cloudIDs)
{
    QHash<QString, const Post *> byCloudID;
    for (const Post *post : context.fetch<Post>([](const Post &p) { return p.cloudID().has_value(); }))
        byCloudID.insert(*post->cloudID(), byCloudID.value(*post->cloudID(), post));
    QStringList titles;
    for (const QString &cloudID : cloudIDs)
        titles.append(postTitle(byCloudID.value(cloudID)));
    return titles;
}

// Where `value` is in `sorted`, or -1.
qsizetype indexInSorted(const QStringList &sorted, const QString &value)
{
    const auto found = std::lower_bound(sorted.cbegin(), sorted.cend(), value);
    return found != sorted.cend() && *found == value ? found - sorted.cbegin() : -1;
}

// The posts behind `cloudIDs`, each named by the first post that carries it: a few looked up one by one, where
// titlesOf() reads every post of the store.
QList<CloudPostName> namesOf(ModelContext &context, const QStringList &cloudIDs)
{
    QList<CloudPostName> names;
    for (const QString &cloudID : cloudIDs) {
        const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, cloudID);
        names.append({cloudID, postTitle(carrying.isEmpty() ? nullptr : carrying.constFirst())});
    }
    return names;
}

// Those of `cloudIDs` whose withdrawal the user asked for. One held because a request that may have left it on the
// backend went unanswered is a post the user wants published: the backend publishing it is no fault to name.
QSet<QString> withdrawalsAsked(const CloudHeldPosts &held, QSet<QString> cloudIDs)
{
    cloudIDs.removeIf([&held](const QString &id) { return held.reason(id) != CloudHeldPosts::Reason::withdrawal; });
    return cloudIDs;
}

} // namespace

QSet<QString> CloudPublishingService::awaitingWithdrawalConfirmation(ModelContext &context, const QString &userID) const
{
    QSet<QString> awaiting;
    for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
        if (it.value() != userID || m_copies.isSettled(it.key()))
            continue;
        const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, it.key());
        if (std::none_of(carrying.cbegin(), carrying.cend(), [](const Post *p) { return p->cloudSyncedAt(); }))
            awaiting.insert(it.key());
    }
    return awaiting;
}

bool CloudPublishingService::mayStillPublish(ModelContext &context, const QString &cloudID) const
{
    if (m_copies.isSettled(cloudID))
        return false;
    if (m_held.holder(cloudID))
        return true;
    const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, cloudID);
    return std::any_of(carrying.cbegin(), carrying.cend(), [](const Post *p) { return p->cloudSyncedAt(); });
}

void CloudPublishingService::setUnconfirmedWithdrawals(ModelContext &context, const QStringList &cloudIDs)
{
    const QStringList titles = titlesOf(context, cloudIDs);
    if (cloudIDs == m_unconfirmedWithdrawalIDs && titles == m_unconfirmedWithdrawals)
        return;
    m_unconfirmedWithdrawalIDs = cloudIDs;
    m_unconfirmedWithdrawals = titles;
    Q_EMIT unconfirmedWithdrawalsChanged();
}

void CloudPublishingService::takeUnconfirmedWithdrawal(ModelContext &context, const QString &cloudID)
{
    const qsizetype index = indexInSorted(m_unconfirmedWithdrawalIDs, cloudID);
    if (index < 0)
        return;
    if (mayStillPublish(context, cloudID)) {
        renameUnconfirmedWithdrawal(context, cloudID);
        return;
    }
    m_unconfirmedWithdrawalIDs.removeAt(index);
    m_unconfirmedWithdrawals.removeAt(index);
    Q_EMIT unconfirmedWithdrawalsChanged();
}

void CloudPublishingService::renameUnconfirmedWithdrawal(ModelContext &context, const QString &cloudID)
{
    const qsizetype index = indexInSorted(m_unconfirmedWithdrawalIDs, cloudID);
    if (index < 0)
        return;
    const QString title = postTitle(postCarrying(context, cloudID));
    if (title == m_unconfirmedWithdrawals.at(index))
        return;
    m_unconfirmedWithdrawals[index] = title;
    Q_EMIT unconfirmedWithdrawalsChanged();
}

QStringList CloudPublishingService::unconfirmedTakeBacks(ModelContext &context) const
{
    QStringList titles;
    for (const CloudPostName &post : unconfirmedTakeBackPosts(context))
        titles.append(post.title);
    return titles;
}

QList<CloudPostName> CloudPublishingService::unconfirmedTakeBackPosts(ModelContext &context) const
{
    QSet<QString> userIDs;
    if (const std::optional<Backend> backend = signedInBackend()) {
        userIDs.insert(backend->userID);
    } else {
        // Nobody signed in: whatever the ledger holds cannot be asked for.
        for (const QString &holder : m_held.entries())
            userIDs.insert(holder);
    }
    QStringList cloudIDs;
    for (const QString &userID : std::as_const(userIDs)) {
        for (const OwedWithdrawal &owed : owedWithdrawals(context, userID, Owed::takenBack))
            cloudIDs.append(owed.cloudID);
    }
    // Switched off, the backend is to keep only what it began: every other copy it may still hold was taken back
    // with the switch, and is asked for again at each pass until a pull no longer lists it.
    if (const std::optional<Backend> backend = signedInBackend(); backend && !isCloudEnabled()) {
        QStringList switchedOff =
            withdrawalsAsked(m_held, awaitingWithdrawalConfirmation(context, backend->userID)).values();
        switchedOff.sort();
        for (const QString &cloudID : std::as_const(switchedOff)) {
            if (!cloudIDs.contains(cloudID))
                cloudIDs.append(cloudID);
        }
    }
    // On its way, or carried by a push on its way whose withdrawal follows its answer: not confirmed either.
    for (const QString &cloudID : takenBackOnTheirWay(context)) {
        if (!cloudIDs.contains(cloudID))
            cloudIDs.append(cloudID);
    }
    return namesOf(context, cloudIDs);
}

QList<CloudPostName> CloudPublishingService::unconfirmedUntilSignIn(ModelContext &context) const
{
    const std::optional<Backend> backend = signedInBackend();
    // Asked again by this computer as long as their holder is the user signed in.
    const auto askable = [&backend](const std::optional<QString> &holder) {
        return backend && (!holder || *holder == backend->userID);
    };
    QSet<QString> cloudIDs;
    for (const QString &cloudID : m_unconfirmedWithdrawalIDs) {
        if (!askable(m_held.holder(cloudID)) && mayStillPublish(context, cloudID))
            cloudIDs.insert(cloudID);
    }
    QSet<QString> holders;
    for (const QString &holder : m_held.entries()) {
        if (!askable(holder))
            holders.insert(holder);
    }
    for (const QString &holder : std::as_const(holders))
        cloudIDs.unite(withdrawalsAsked(m_held, awaitingWithdrawalConfirmation(context, holder)));
    QStringList sorted = cloudIDs.values();
    sorted.sort();
    return namesOf(context, sorted);
}

} // namespace vesko
