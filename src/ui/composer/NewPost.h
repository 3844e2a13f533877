#pragma once
// A post about to be created, as the composer sheet and the guide's first-post step gather it, and the one way both
// write it. save() inserts the post with the body (the first chosen platform's own text when it has one, else the
// common text), five variants (one per selectable platform in its order, with the platform's own text else the body,
// enabled exactly for the chosen platforms), the images in order then the video, and the project, and saves the
// store at once. A failure leaves nothing of the post in the store and gives the French line to show; the store's
// other pending changes stay pending. No widgets: callable and testable without a display.
#include "ai/AIRequests.h"
#include "model/PostStatus.h"
#include "model/SocialPlatform.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace vesko {

class ComposerTexts;
class ModelContext;
class Post;
class Project;

struct NewPost {
    // The title and texts as the user left them, untrimmed.
    NewPost(const ComposerTexts &texts, QList<SocialPlatform> platforms, QDateTime scheduledAt, PostStatus status);

    QString title;
    QString text;
    QMap<SocialPlatform, QString> variantTexts;
    // The chosen platforms in the order of SocialPlatforms::selectable().
    QList<SocialPlatform> platforms;
    QDateTime scheduledAt;
    PostStatus status;
    QList<AIGeneratedImage> images;
    std::optional<QByteArray> video;
    QString videoMimeType;

    QString body() const;

    struct Saved {
        // The post, owned by the store; null when the save failed.
        Post *post = nullptr;
        // "La publication n'a pas pu être enregistrée : " and the store's reason; empty on success.
        QString error;
    };
    Saved save(ModelContext &context, Project &project) const;

    // The platforms a new post starts on: those of the project's linked accounts (among the selectable ones) when it
    // has any, else Facebook and Instagram.
    static QSet<SocialPlatform> initialPlatforms(const Project *project);
    // The platform whose text the editor shows once the chosen platforms are `selected` (in the chips' order): the
    // current one while it is still chosen, else the first chosen one, else none.
    static std::optional<SocialPlatform> followSelection(std::optional<SocialPlatform> current,
                                                         const QList<SocialPlatform> &selected);
};

} // namespace vesko
