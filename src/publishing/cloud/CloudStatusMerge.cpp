#include "publishing/cloud/CloudStatusMerge.h"

#include "backend/DecodingError.h"
#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/PublishIssue.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudKeptPost.h"
#include "publishing/platforms/PublicationText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <tuple>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr qint64 kStaleSeconds = 120;

QString cloudMergeText(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw DecodingError(where + u" : « "_s + key + u" » manquant ou invalide"_s);
    return value.toString();
}

std::optional<QString> cloudMergeOptionalText(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw DecodingError(where + u" : « "_s + key + u" » invalide"_s);
    return value.toString();
}

QJsonArray cloudMergeArray(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        throw DecodingError(where + u" : « "_s + key + u" » manquant ou invalide"_s);
    return value.toArray();
}

bool opensMerge(const QString &status)
{
    return status == u"publishing" || status == u"published" || status == u"partial" || status == u"failed";
}

void applyRemoteVariant(PostVariant &local, const RemoteCloudVariant &remote, const QDateTime &now)
{
    if (remote.state == u"published") {
        local.setPublishStateRaw(u"published"_s);
        local.setExternalID(remote.postId);
        local.setPermalink(remote.permalink);
        local.setErrorMessage(std::nullopt);
        local.setIsOutcomeUnknown(false);
        std::optional<QDateTime> when = remote.publishedAt ? parseCloudTimestamp(*remote.publishedAt) : std::nullopt;
        local.setPublishedAt(when.value_or(now));
    } else if (remote.state == u"failed" && local.publishState() != PublishState::published) {
        // A variant the user marked as published here stays so: the backend's unknown outcome was settled.
        local.setPublishStateRaw(u"failed"_s);
        local.setErrorMessage(remote.error);
        // The backend's own unknown outcome (a lapsed lease) waits for the user here too.
        local.setIsOutcomeUnknown(remote.error == publication::unknownOutcomeText());
    } else if (remote.state == u"processing") {
        local.setPublishStateRaw(u"publishing"_s);
    }
}

PostVariant *localVariant(const Post &post, const RemoteCloudVariant &remote)
{
    const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(remote.platform);
    if (!platform)
        return nullptr;
    const QList<PostVariant *> locals = post.variants();
    const auto local = std::find_if(locals.cbegin(), locals.cend(),
                                    [&](const PostVariant *candidate) { return candidate->platform() == *platform; });
    return local != locals.cend() ? *local : nullptr;
}

// What the backend did with a job is true whatever became of the post here since: a publication it made is online,
// one it is sending is on its way, and a network's answer settles a question it left open here. A variant whose
// outcome this computer does not know, or that the backend was sending, takes its job's state; so does any variant
// of a post taken back, for a publication the backend made or is making. True when a variant changed.
bool takeJobFacts(Post &post, const RemoteCloudPost &remote, const QDateTime &now)
{
    const bool takenBack = post.status() == PostStatus::draft;
    bool changed = false;
    for (const RemoteCloudVariant &job : remote.variants) {
        // A job still waiting, or taken back, tells nothing yet: most of a pull, looked at first.
        if (job.state != u"published" && job.state != u"processing" && job.state != u"failed")
            continue;
        PostVariant *local = localVariant(post, job);
        if (!local || local->publishState() == PublishState::published)
            continue;
        const bool open = SocialPublisher::awaitsUser(*local) || local->publishState() == PublishState::publishing;
        const bool online = job.state == u"published" || job.state == u"processing";
        if (!(open || (takenBack && online)))
            continue;
        const auto before = std::tuple(local->publishStateRaw(), local->errorMessage(), local->isOutcomeUnknown());
        applyRemoteVariant(*local, job, now);
        changed = changed
                  || before != std::tuple(local->publishStateRaw(), local->errorMessage(), local->isOutcomeUnknown());
    }
    return changed;
}

// The lines "<Réseau> : <message>" of the post's failed switched-on variants, as its last error lists them.
QStringList failureLines(const Post &post)
{
    QStringList lines;
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled() && variant->publishState() == PublishState::failed)
            lines.append(displayName(variant->platform()) + u" : "_s + variant->errorMessage().value_or(QString()));
    }
    return lines;
}

// A failure the merge replaced (the backend sends the job again, or settled it) is no longer said by the post.
void dropStaleFailureLines(Post &post, const QStringList &before)
{
    const std::optional<QString> sentence = post.lastError();
    if (!sentence)
        return;
    const QStringList now = failureLines(post);
    QStringList kept;
    for (const QString &line : sentence->split(u'\n')) {
        if (now.contains(line) || !before.contains(line))
            kept.append(line);
    }
    if (kept.size() == sentence->count(u'\n') + 1)
        return;
    const QString left = kept.join(u'\n');
    post.setLastError(left.trimmed().isEmpty() ? std::nullopt : std::optional(left));
}

bool projectHasAccount(const Post &post, SocialPlatform platform)
{
    const Project *project = post.project();
    if (!project)
        return false;
    const QList<SocialAccount *> accounts = project->accounts();
    return std::any_of(accounts.cbegin(), accounts.cend(),
                       [platform](const SocialAccount *account) { return account->platform() == platform; });
}

// The backend never received the variants of a network the project has no account for (nor planned them for a
// Telegram proposal): once the post is due, they end failed with the pre-flight's line instead of waiting for ever.
bool failUnreachableVariants(Post &post, const RemoteCloudPost &remote, const QDateTime &now)
{
    const std::optional<QDateTime> when = post.scheduledAt();
    if (!when || *when > now)
        return false;
    QSet<SocialPlatform> handled;
    for (const RemoteCloudVariant &variant : remote.variants) {
        const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(variant.platform);
        if (platform && variant.state != u"skipped")
            handled.insert(*platform);
    }
    bool failed = false;
    for (PostVariant *variant : post.variants()) {
        const SocialPlatform platform = variant->platform();
        if (!variant->isEnabled() || variant->publishState() != PublishState::pending
            || !cloudPlatforms().contains(platform) || handled.contains(platform) || projectHasAccount(post, platform))
            continue;
        variant->setPublishStateRaw(rawValue(PublishState::failed));
        variant->setErrorMessage(PublishIssue::notConnectedText(platform));
        failed = true;
    }
    return failed;
}

} // namespace

QList<RemoteCloudPost> decodeCloudStates(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw DecodingError(u"la réponse n'est pas un objet JSON"_s);
    const QJsonArray posts = cloudMergeArray(document.object(), u"posts"_s, u"réponse"_s);
    QList<RemoteCloudPost> out;
    out.reserve(posts.size());
    for (const QJsonValue &entry : posts) {
        if (!entry.isObject())
            throw DecodingError(u"posts : entrée invalide"_s);
        const QJsonObject object = entry.toObject();
        RemoteCloudPost post;
        post.id = cloudMergeText(object, u"id"_s, u"posts"_s);
        post.status = cloudMergeText(object, u"status"_s, u"posts"_s);
        cloudMergeOptionalText(object, u"last_error"_s, u"posts"_s);
        for (const QJsonValue &variantValue : cloudMergeArray(object, u"variants"_s, u"posts"_s)) {
            if (!variantValue.isObject())
                throw DecodingError(u"variants : entrée invalide"_s);
            const QJsonObject v = variantValue.toObject();
            RemoteCloudVariant variant;
            variant.platform = cloudMergeText(v, u"platform"_s, u"variants"_s);
            variant.state = cloudMergeText(v, u"state"_s, u"variants"_s);
            variant.postId = cloudMergeOptionalText(v, u"postId"_s, u"variants"_s);
            variant.permalink = cloudMergeOptionalText(v, u"permalink"_s, u"variants"_s);
            variant.error = cloudMergeOptionalText(v, u"error"_s, u"variants"_s);
            variant.publishedAt = cloudMergeOptionalText(v, u"publishedAt"_s, u"variants"_s);
            post.variants.append(std::move(variant));
        }
        out.append(std::move(post));
    }
    return out;
}

std::optional<QDateTime> parseCloudTimestamp(const QString &text)
{
    // An internet date-time: full date, "T", time with optional fraction, and a zone ("Z" or ±hh:mm).
    static const QRegularExpression shape(
        u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"_s);
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

void mergeCloudStates(const QList<Post *> &posts, const QList<RemoteCloudPost> &remote, const QDateTime &now,
                      const std::function<bool(const Post &)> &mayReset)
{
    QHash<QString, const RemoteCloudPost *> byID;
    byID.reserve(remote.size());
    for (const RemoteCloudPost &entry : remote)
        byID.insert(entry.id, byID.value(entry.id, &entry));

    for (Post *post : posts) {
        const std::optional<QString> cloudID = post->cloudID();
        if (!cloudID)
            continue;
        if (const RemoteCloudPost *found = byID.value(*cloudID)) {
            // Put back to draft here: the user took it back, and it stays a draft whatever the backend did with its
            // copy. What the backend sent of it, or is sending, is told on its networks and on the post.
            // Only a post that says something may say a failure the merge replaces.
            const QStringList failedBefore = post->lastError() ? failureLines(*post) : QStringList();
            if (post->status() == PostStatus::draft) {
                if (takeJobFacts(*post, *found, now))
                    dropStaleFailureLines(*post, failedBefore);
                if (const std::optional<QString> kept = cloudKeptLine(*found); kept && post->lastError() != kept)
                    post->setLastError(kept);
                continue;
            }
            const bool merged = opensMerge(found->status);
            if (merged) {
                for (const RemoteCloudVariant &variant : found->variants) {
                    if (PostVariant *local = localVariant(*post, variant))
                        applyRemoteVariant(*local, variant, now);
                }
            }
            // A job the backend settled under a status that does not open the merge (another job of the post still
            // waits) answers the question of its network all the same.
            const bool settled = !merged && takeJobFacts(*post, *found, now);
            if (failUnreachableVariants(*post, *found, now) || merged || settled) {
                recomputePostStatus(*post);
                dropStaleFailureLines(*post, failedBefore);
            }
            continue;
        }
        const std::optional<QDateTime> synced = post->cloudSyncedAt();
        if (post->status() == PostStatus::scheduled && synced && synced->msecsTo(now) > kStaleSeconds * 1000
            && (!mayReset || mayReset(*post))) {
            post->setStatusRaw(u"draft"_s);
            post->setCloudSyncedAt(std::nullopt);
            post->setCloudFingerprint(std::nullopt);
        }
    }
}

} // namespace vesko
