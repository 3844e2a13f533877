/*
 * Derives what a post shows from its lastError. postSentence drops published posts and blank
 * texts. postSentenceBeyondNetworks removes the lines that repeat a failed, switched-on variant's
 * own error.
 */
#include "publishing/PostSentence.h"

#include "model/Post.h"
#include "model/PostVariant.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace vesko {

std::optional<QString> postSentence(const Post &post)
{
    if (post.status() == PostStatus::published)
        return std::nullopt;
    const std::optional<QString> sentence = post.lastError();
    if (!sentence || sentence->trimmed().isEmpty())
        return std::nullopt;
    return sentence;
}

std::optional<QString> postSentenceBeyondNetworks(const Post &post)
{
    const std::optional<QString> sentence = postSentence(post);
    if (!sentence)
        return std::nullopt;
    QStringList shown;
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled() && variant->publishState() == PublishState::failed)
            shown.append(displayName(variant->platform()) + u" : "_s + variant->errorMessage().value_or(QString()));
    }
    QStringList left;
    // A line is removed only if it matches a rebuilt "<name> : <message>" exactly. Blank lines are
    // dropped too, so a sentence made only of repeated lines gives nothing.
    for (const QString &line : sentence->split(u'\n')) {
        if (!line.trimmed().isEmpty() && !shown.contains(line))
            left.append(line);
    }
    if (left.isEmpty())
        return std::nullopt;
    return left.join(u'\n');
}

} // namespace vesko
