// What a post whose copy the backend may hold says of it: the cloud sentences, the take-back told once its
// withdrawal has gone unanswered for a while, and what changes when the backend answers.
#include "publishing/cloud/CloudPublishingService.h"

#include "model/Post.h"
#include "model/store/ModelContext.h"
#include "publishing/CloudPlatforms.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

bool CloudPublishingService::saysCloudSentence(const Post &post)
{
    return post.lastError() && isCloudSentence(*post.lastError());
}

bool CloudPublishingService::isTakenBack(const Post &post)
{
    return post.status() == PostStatus::draft || cloudVariants(post).isEmpty();
}

bool CloudPublishingService::saysTakeBackSentence(const Post &post)
{
    return post.lastError() && isTakeBackSentence(*post.lastError());
}

bool CloudPublishingService::maySayTakeBackSentence(const Post &post) const
{
    if (saysTakeBackSentence(post))
        return true;
    const std::optional<QString> cloudID = post.cloudID();
    return cloudID && m_held.holder(*cloudID) && isTakenBack(post);
}

bool CloudPublishingService::maySayCloudSentence(const Post &post) const
{
    return saysCloudSentence(post) || maySayTakeBackSentence(post);
}

std::optional<QString> CloudPublishingService::copySentence(const Post &post, bool asTakenBack) const
{
    const std::optional<QString> cloudID = post.cloudID();
    const std::optional<QString> holder = cloudID ? m_held.holder(*cloudID) : std::nullopt;
    const std::optional<Backend> backend = signedInBackend();
    // Nothing here can ask the backend that may hold the copy without its user's session.
    const bool askable = backend && (!holder || *holder == backend->userID);
    if (asTakenBack) {
        if (!holder)
            return std::nullopt;
        // Answered (withdrawn, or kept: the backend keeps only what went out), or settled with nothing left to take
        // back.
        if (m_copies.isWithdrawalAnswered(*cloudID) || (m_copies.isSettled(*cloudID) && !post.cloudSyncedAt()))
            return std::nullopt;
        if (!m_lateTakeBacks.contains(*cloudID))
            return std::nullopt;
        return sentence(CopyState::takeBackUnconfirmed, askable);
    }
    if (post.cloudSyncedAt())
        return leftToServerText;
    // Held but not marked: only the backend knows whether it still holds the post, and why it may is what the post
    // says.
    if (!holder)
        return std::nullopt;
    const bool withdrawalAsked = m_held.reason(*cloudID) == CloudHeldPosts::Reason::withdrawal;
    return sentence(withdrawalAsked ? CopyState::withdrawalUnconfirmed : CopyState::sendingUnanswered, askable);
}

QString CloudPublishingService::leftToBackendText(const Post &post) const
{
    return copySentence(post, false).value_or(leftToServerText);
}

void CloudPublishingService::sayWhatIsTrue(Post &post)
{
    std::optional<QString> truth;
    if (isTakenBack(post)) {
        // Taken back: whether the backend may still publish it, and nothing of the cloud once it may not; what else the
        // post says (what the backend kept of it, a failure) stays.
        truth = copySentence(post, true);
        if (!truth && !saysCloudSentence(post))
            return;
    } else if (isLeftToBackend(post)) {
        // Held no more: this computer's to publish, with nothing left to say; still held, what is true of it now.
        truth = leftToBackendText(post);
    }
    if (post.lastError() != truth)
        post.setLastError(truth);
}

void CloudPublishingService::sayWhatIsTrue(ModelContext &context, const QString &cloudID, bool ofTakeBackOnly)
{
    if (isTakeBackOver(cloudID))
        m_lateTakeBacks.remove(cloudID);
    const auto concerned = [this, ofTakeBackOnly](const Post &p) {
        return ofTakeBackOnly ? maySayTakeBackSentence(p) : maySayCloudSentence(p);
    };
    for (Post *post : context.fetchMatching<Post>(Post::CloudID, cloudID, concerned))
        sayWhatIsTrue(*post);
}

bool CloudPublishingService::isTakeBackOver(const QString &cloudID) const
{
    // Confirmed, settled, or forgotten: its posts have nothing more to tell of its take-back.
    return !m_held.holder(cloudID) || m_copies.isWithdrawalAnswered(cloudID) || m_copies.isSettled(cloudID);
}

void CloudPublishingService::judgeTakeBack(ModelContext &context, const QString &cloudID, bool canAsk)
{
    // Each post's networks are read once, on the path of every edit: whether it is taken back says both when its
    // copy's take-back is told and whether the post has anything to say of it.
    const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, cloudID);
    QList<bool> takenBack;
    for (const Post *post : carrying)
        takenBack.append(isTakenBack(*post));
    const bool held = m_held.holder(cloudID).has_value();
    if (!takenBack.contains(true)) {
        // Planned again: a later take-back has its own short moment.
        m_lateTakeBacks.remove(cloudID);
        m_takeBacksToTell.remove(cloudID);
    } else if (!canAsk && held) {
        // Nobody can ask the backend: a post taken back says so at once.
        m_lateTakeBacks.insert(cloudID);
    } else {
        tellTakeBackWhenLate(cloudID);
    }
    if (isTakeBackOver(cloudID))
        m_lateTakeBacks.remove(cloudID);
    for (qsizetype i = 0; i < carrying.size(); ++i) {
        if (saysTakeBackSentence(*carrying.at(i)) || (held && takenBack.at(i)))
            sayWhatIsTrue(*carrying.at(i));
    }
}

void CloudPublishingService::tellTakeBackWhenLate(const QString &cloudID)
{
    if (!m_held.holder(cloudID) || m_lateTakeBacks.contains(cloudID) || m_takeBacksToTell.contains(cloudID))
        return;
    if (!m_monotonic.isValid())
        m_monotonic.start();
    m_takeBacksToTell.insert(cloudID, m_monotonic.elapsed() + takeBackSilence.count());
    if (!m_tellTimer) {
        m_tellTimer = new QTimer(this);
        m_tellTimer->setSingleShot(true);
        connect(m_tellTimer, &QTimer::timeout, this, &CloudPublishingService::tellLateTakeBacks);
    }
    if (!m_tellTimer->isActive())
        m_tellTimer->start(takeBackSilence);
}

void CloudPublishingService::tellLateTakeBacks()
{
    const qint64 moment = m_monotonic.elapsed();
    qint64 next = -1;
    QStringList due;
    for (auto it = m_takeBacksToTell.begin(); it != m_takeBacksToTell.end();) {
        if (it.value() <= moment) {
            due.append(it.key());
            it = m_takeBacksToTell.erase(it);
        } else {
            next = next < 0 ? it.value() : std::min(next, it.value());
            ++it;
        }
    }
    if (next >= 0)
        m_tellTimer->start(std::chrono::milliseconds(next - moment));
    if (!m_context)
        return;
    for (const QString &cloudID : std::as_const(due)) {
        if (!hasPostTakenBack(*m_context, cloudID))
            continue;
        m_lateTakeBacks.insert(cloudID);
        sayWhatIsTrue(*m_context, cloudID, true);
    }
}

bool CloudPublishingService::hasPostTakenBack(ModelContext &context, const QString &cloudID)
{
    const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, cloudID);
    return std::any_of(carrying.cbegin(), carrying.cend(), [](const Post *post) { return isTakenBack(*post); });
}

void CloudPublishingService::sayWhatIsTrueOfTakeBacks()
{
    if (!m_context)
        return;
    for (Post *post : m_context->fetch<Post>([this](const Post &p) { return maySayTakeBackSentence(p); }))
        sayWhatIsTrue(*post);
}

void CloudPublishingService::takeConfirmations(ModelContext &context)
{
    for (auto it = m_lateTakeBacks.begin(); it != m_lateTakeBacks.end();) {
        if (isTakeBackOver(*it))
            it = m_lateTakeBacks.erase(it);
        else
            ++it;
    }
    for (Post *post : context.fetch<Post>([this](const Post &p) { return maySayCloudSentence(p); }))
        sayWhatIsTrue(*post);
    QStringList unconfirmed;
    for (const QString &cloudID : std::as_const(m_unconfirmedWithdrawalIDs)) {
        if (mayStillPublish(context, cloudID))
            unconfirmed.append(cloudID);
    }
    setUnconfirmedWithdrawals(context, unconfirmed);
}

void CloudPublishingService::takeConfirmations(ModelContext &context, const QString &cloudID)
{
    sayWhatIsTrue(context, cloudID);
    takeUnconfirmedWithdrawal(context, cloudID);
}

} // namespace vesko
