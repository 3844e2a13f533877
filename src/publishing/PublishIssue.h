#pragma once
// What stands in the way of a post before it goes out, per platform: a text over the limit, an empty text, a
// missing image or video, too many media, no linked account. The composer checks what is being written, the post
// detail sheet a stored post; both show the issues as banners and mark the blocking ones. Nothing here changes data;
// the message and the blocking rule read the automatic-visual setting when they are asked.
#include "model/SocialPlatform.h"

#include <QList>
#include <QString>
#include <functional>

namespace vesko {

class Post;
class PostVariant;
class Project;
class Settings;

class PublishIssue {
public:
    enum class Kind { needsMedia, needsVideo, tooLong, notConnected, emptyText, tooManyMedia };

    PublishIssue() = default;
    PublishIssue(Kind kind, SocialPlatform platform, int count = 0, int limit = 0)
        : m_kind(kind)
        , m_platform(platform)
        , m_count(count)
        , m_limit(limit)
    {
    }

    Kind kind() const { return m_kind; }
    SocialPlatform platform() const { return m_platform; }
    // tooLong: the text's length; 0 otherwise.
    int count() const { return m_count; }
    // tooLong: the platform's limit; tooManyMedia: its maximum number of media; 0 otherwise.
    int limit() const { return m_limit; }
    // Equal issues share one identity: "tooLong.x.281.280".
    QString id() const;

    // The French text shown in the banner. `settings` gives the automatic-visual setting.
    QString message(const Settings &settings) const;
    // The notConnected text: "Aucun compte <network> n'est relié à ce projet : ce réseau sera ignoré."
    static QString notConnectedText(SocialPlatform platform);
    bool isBlocking(const Settings &settings) const;

    // The issues of each platform in the list's order. `textFor` gives the text written for a platform;
    // `mediaCount` counts every attached medium, a video included; `project` may be null (no account check).
    static QList<PublishIssue> check(const QList<SocialPlatform> &platforms,
                                     const std::function<QString(SocialPlatform)> &textFor, int mediaCount,
                                     bool hasVideo, const Project *project);
    // The issues of a stored post: its enabled variants' platforms, its media and its project.
    static QList<PublishIssue> checkPost(const Post &post);

    // The length a platform counts: X its weighted length, the others user-perceived characters, of the text
    // trimmed of white space and line breaks at both ends.
    static int textLength(SocialPlatform platform, const QString &trimmedText);

    friend bool operator==(const PublishIssue &, const PublishIssue &) = default;
    // For test failures.
    QString toString() const { return id(); }

private:
    Kind m_kind = Kind::emptyText;
    SocialPlatform m_platform = SocialPlatform::facebook;
    int m_count = 0;
    int m_limit = 0;
};

// The text of the first variant of that platform in the list, else the post's body; unchanged, even when empty.
QString textForPlatform(SocialPlatform platform, const QList<PostVariant *> &variants, const Post &post);

} // namespace vesko
