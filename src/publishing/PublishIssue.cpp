/*
 * Finds what stands in a post's way, per platform, and turns each finding into a banner text and a
 * blocking flag. check runs the same series of tests for every platform in turn, so one platform
 * can collect several issues. checkPost gathers a stored post's switched-on platforms, their
 * texts, the media count and the video flag, and feeds them to check. message and isBlocking read
 * the automatic-visual setting each time they are called, so turning that switch changes both the
 * wording and the blocking of needsMedia.
 */
#include "publishing/PublishIssue.h"

#include "model/Graphemes.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/platforms/XWeightedLength.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// These names serve only to build id(). A value outside the enum gives an empty string.
QString kindName(PublishIssue::Kind kind)
{
    switch (kind) {
    case PublishIssue::Kind::needsMedia:
        return u"needsMedia"_s;
    case PublishIssue::Kind::needsVideo:
        return u"needsVideo"_s;
    case PublishIssue::Kind::tooLong:
        return u"tooLong"_s;
    case PublishIssue::Kind::notConnected:
        return u"notConnected"_s;
    case PublishIssue::Kind::emptyText:
        return u"emptyText"_s;
    case PublishIssue::Kind::tooManyMedia:
        return u"tooManyMedia"_s;
    }
    return {};
}

// X and LinkedIn refuse a post with too many media outright; Facebook and Instagram take the first ten.
bool refusesExtraMedia(SocialPlatform platform)
{
    return platform == SocialPlatform::x || platform == SocialPlatform::linkedin;
}

// The most media a platform takes in one post, or -1 when it has no such rule.
int maximumMedia(SocialPlatform platform, bool hasVideo)
{
    // A video lowers X and LinkedIn to one medium: a video plus one image gives a count of 2
    // against a maximum of 1.
    switch (platform) {
    case SocialPlatform::facebook:
    case SocialPlatform::instagram:
        return 10;
    case SocialPlatform::x:
        return hasVideo ? 1 : 4;
    case SocialPlatform::linkedin:
        return hasVideo ? 1 : 20;
    default:
        return -1;
    }
}

// A project with no accounts gives false for every platform, so each checked platform gets
// notConnected.
bool hasAccount(const Project &project, SocialPlatform platform)
{
    for (const SocialAccount *account : project.accounts()) {
        if (account->platform() == platform)
            return true;
    }
    return false;
}

} // namespace

QString PublishIssue::id() const
{
    // The string pair fills %1 and %2; each following arg(int) then fills the lowest placeholder
    // left, %3 and then %4.
    return u"%1.%2.%3.%4"_s.arg(kindName(m_kind), rawValue(m_platform)).arg(m_count).arg(m_limit);
}

int PublishIssue::textLength(SocialPlatform platform, const QString &trimmedText)
{
    // X counts its own way (links 23, emoji 2, wide scripts 2): the banner must say what X will answer.
    if (platform == SocialPlatform::x)
        return weightedLength(trimmedText);
    return int(graphemeCount(trimmedText));
}

QString PublishIssue::notConnectedText(SocialPlatform platform)
{
    return u"Aucun compte "_s + displayName(platform) + u" n'est relié à ce projet : ce réseau sera ignoré."_s;
}

QString PublishIssue::message(const Settings &settings) const
{
    const QString name = displayName(m_platform);
    switch (m_kind) {
    case Kind::needsMedia:
        // With the automatic visual on, the missing medium is described as created by the
        // application, and isBlocking returns false for it.
        return isAutoVisualEnabled(settings)
                   ? name + u" exige un média : un visuel aux couleurs du projet sera créé automatiquement."_s
                   : name + u" exige une image ou une vidéo."_s;
    case Kind::needsVideo:
        return name + u" exige une vidéo : crée-la dans le Studio vidéo ou importe-la."_s;
    case Kind::tooLong:
        return u"Le texte "_s + name + u" fait "_s + QString::number(m_count) + u" caractères, la limite est "_s
               + QString::number(m_limit) + u"."_s;
    case Kind::notConnected:
        return notConnectedText(m_platform);
    case Kind::emptyText:
        return u"Le texte "_s + name + u" est vide."_s;
    case Kind::tooManyMedia:
        if (refusesExtraMedia(m_platform)) {
            // The platform client's own refusal, so the banner says what publishing would answer.
            return m_limit == 1 ? name + u" accepte une seule vidéo, sans image."_s
                                : name + u" accepte au plus "_s + QString::number(m_limit) + u" images."_s;
        }
        return name + u" accepte au plus "_s + QString::number(m_limit) + u" médias : les suivants seront ignorés."_s;
    }
    return {};
}

bool PublishIssue::isBlocking(const Settings &settings) const
{
    switch (m_kind) {
    case Kind::needsVideo:
    case Kind::tooLong:
    case Kind::emptyText:
        return true;
    case Kind::needsMedia:
        // This blocks only when the automatic visual is off and cannot supply the missing medium.
        return !isAutoVisualEnabled(settings);
    case Kind::notConnected:
        return false;
    case Kind::tooManyMedia:
        // Only X and LinkedIn block here. On Facebook and Instagram the post still goes out,
        // without the media beyond ten.
        return refusesExtraMedia(m_platform);
    }
    return false;
}

QList<PublishIssue> PublishIssue::check(const QList<SocialPlatform> &platforms,
                                        const std::function<QString(SocialPlatform)> &textFor, int mediaCount,
                                        bool hasVideo, const Project *project)
{
    QList<PublishIssue> issues;
    for (const SocialPlatform platform : platforms) {
        // The text is trimmed once and used for both the empty test and the length count.
        const QString text = textFor(platform).trimmed();
        if (platform == SocialPlatform::instagram && mediaCount == 0)
            issues.append(PublishIssue(Kind::needsMedia, platform));
        if (platform == SocialPlatform::tiktok && !hasVideo)
            issues.append(PublishIssue(Kind::needsVideo, platform));
        // Instagram is the only platform that requires a medium and the only one allowed an empty
        // text.
        if (text.isEmpty() && platform != SocialPlatform::instagram)
            issues.append(PublishIssue(Kind::emptyText, platform));
        const int length = textLength(platform, text);
        const int limit = characterLimit(platform);
        // For example, 281 weighted characters on X against a limit of 280 adds tooLong with count
        // 281 and limit 280.
        if (length > limit)
            issues.append(PublishIssue(Kind::tooLong, platform, length, limit));
        const int maximum = maximumMedia(platform, hasVideo);
        // A maximum of -1 means there is no rule, so TikTok never gets tooManyMedia. The count of
        // this kind stays 0.
        if (maximum >= 0 && mediaCount > maximum)
            issues.append(PublishIssue(Kind::tooManyMedia, platform, 0, maximum));
        // This test runs last, so a platform's notConnected issue follows any other issues of that
        // platform.
        if (project && !hasAccount(*project, platform))
            issues.append(PublishIssue(Kind::notConnected, platform));
    }
    return issues;
}

QList<PublishIssue> PublishIssue::checkPost(const Post &post)
{
    QList<PostVariant *> enabled;
    for (PostVariant *variant : post.variants()) {
        if (variant->isEnabled())
            enabled.append(variant);
    }
    QList<SocialPlatform> platforms;
    // Walking selectable() instead of the variants puts the platforms in that fixed order. Each
    // platform is listed at most once, even when two switched-on variants share it.
    for (const SocialPlatform platform : SocialPlatforms::selectable()) {
        for (const PostVariant *variant : std::as_const(enabled)) {
            if (variant->platform() == platform) {
                platforms.append(platform);
                break;
            }
        }
    }
    const QList<PostMedia *> media = post.media();
    bool hasVideo = false;
    // Any medium whose raw kind is exactly "video" sets the flag. The count passed on still
    // includes every medium, videos too.
    for (const PostMedia *medium : media)
        hasVideo |= medium->kindRaw() == u"video";
    // The lambda captures enabled and post by reference. This is sound only because check calls it
    // before returning.
    return check(
        platforms, [&](SocialPlatform p) { return textForPlatform(p, enabled, post); }, int(media.size()), hasVideo,
        post.project());
}

QString textForPlatform(SocialPlatform platform, const QList<PostVariant *> &variants, const Post &post)
{
    // When several variants share a platform, the first one in the list wins.
    for (const PostVariant *variant : variants) {
        if (variant->platform() == platform)
            return variant->text();
    }
    return post.body();
}

} // namespace vesko
