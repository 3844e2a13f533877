/*
 * Derives a post's status and last error from the publish states of its enabled variants; disabled
 * variants are ignored, even when failed.
 */
#include "model/PostStatusRule.h"

#include "model/Post.h"
#include "model/PostVariant.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

bool hasEnabledNetwork(const Post &post)
{
    // Held in a local so both iterators come from the same list.
    const QList<PostVariant *> variants = post.variants();
    return std::any_of(variants.cbegin(), variants.cend(), [](const PostVariant *v) { return v->isEnabled(); });
}

QString noEnabledNetworkHint()
{
    return u"Active au moins un réseau pour planifier ou publier ce post."_s;
}

void recomputePostStatus(Post &post)
{
    QList<PostVariant *> enabled;
    for (PostVariant *v : post.variants()) {
        if (v->isEnabled())
            enabled.append(v);
    }
    if (enabled.isEmpty())
        return;

    bool anyUnsettled = false;
    bool anyPublishing = false;
    qsizetype published = 0;
    for (const PostVariant *v : std::as_const(enabled)) {
        const PublishState state = v->publishState();
        anyUnsettled |= state == PublishState::pending || state == PublishState::publishing;
        anyPublishing |= state == PublishState::publishing;
        published += state == PublishState::published ? 1 : 0;
    }
    // An early return here leaves lastError as it was. For example, one variant pending and one
    // failed keeps both the status (scheduled, say) and the old error.
    if (anyUnsettled) {
        if (anyPublishing)
            post.setStatus(PostStatus::publishing);
        return;
    }

    // Example: three enabled variants, published, failed and failed, give published = 1, neither 3
    // nor 0, so the status is partial and lastError has two lines.
    if (published == enabled.size())
        post.setStatus(PostStatus::published);
    else if (published == 0)
        post.setStatus(PostStatus::failed);
    else
        post.setStatus(PostStatus::partial);

    QStringList lines;
    for (const PostVariant *v : std::as_const(enabled)) {
        if (v->publishState() == PublishState::failed)
            lines.append(displayName(v->platform()) + u" : "_s + v->errorMessage().value_or(QString()));
    }
    post.setLastError(lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(u'\n')));
}

} // namespace vesko
