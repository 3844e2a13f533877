/*
 * Builds a post from the composer's state and writes it through a ModelContext in one save. The
 * constructor snapshots the texts from ComposerTexts, and body picks the shared text. save inserts
 * the post, one variant per selectable platform and the media, then links the project and saves;
 * it records every inserted object so that a thrown Error can delete them all. The two static
 * helpers choose the starting platforms and keep the editor's platform valid as chips are toggled.
 */
#include "ui/composer/NewPost.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/composer/ComposerTexts.h"

using namespace Qt::StringLiterals;

namespace vesko {

NewPost::NewPost(const ComposerTexts &texts, QList<SocialPlatform> platforms, QDateTime scheduledAt, PostStatus status)
    : title(texts.title())
    , text(texts.text())
    , variantTexts(texts.variantTexts())
    , platforms(std::move(platforms))
    , scheduledAt(std::move(scheduledAt))
    , status(status)
{
}

QString NewPost::body() const
{
    // The test is contains, not a non-empty check, so a first platform whose own text is present
    // but empty still gives an empty body.
    return !platforms.isEmpty() && variantTexts.contains(platforms.first()) ? variantTexts.value(platforms.first())
                                                                            : text;
}

QSet<SocialPlatform> NewPost::initialPlatforms(const Project *project)
{
    QSet<SocialPlatform> linked;
    if (project) {
        const QList<SocialPlatform> selectable = SocialPlatforms::selectable();
        for (const SocialAccount *account : project->accounts())
            if (selectable.contains(account->platform()))
                linked.insert(account->platform());
    }
    // An empty set means either no project or no account on a selectable platform; in both cases
    // the Facebook and Instagram pair is the default.
    return linked.isEmpty() ? QSet<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::instagram} : linked;
}

std::optional<SocialPlatform> NewPost::followSelection(std::optional<SocialPlatform> current,
                                                       const QList<SocialPlatform> &selected)
{
    // Example: with current Instagram and selection [Facebook, Instagram], the result stays
    // Instagram. Once Instagram is dropped it becomes Facebook, and with nothing selected it is
    // none.
    if (current && selected.contains(*current))
        return current;
    return selected.isEmpty() ? std::nullopt : std::optional(selected.first());
}

NewPost::Saved NewPost::save(ModelContext &context, Project &project) const
{
    const QString common = body();
    // Every object is added here right after its insertion, so the catch undoes exactly what
    // exists, whichever step threw.
    QList<ModelObject *> created;
    Post *post = nullptr;
    try {
        post = context.insert(std::make_unique<Post>(title, common, scheduledAt, status));
        created.append(post);
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable()) {
            // Unchosen platforms still get a disabled variant, carrying their own text or, failing
            // that, the body.
            auto *variant = context.insert(std::make_unique<PostVariant>(platform, variantTexts.value(platform, common),
                                                                         platforms.contains(platform)));
            created.append(variant);
            variants.append(variant);
        }
        post->setVariants(variants);
        QList<PostMedia *> media;
        for (const AIGeneratedImage &image : images) {
            auto *medium = context.insert(
                std::make_unique<PostMedia>(image.data, image.mimeType, MediaKind::image, QString()));
            created.append(medium);
            media.append(medium);
        }
        if (video) {
            auto *medium = context.insert(
                std::make_unique<PostMedia>(*video, videoMimeType, MediaKind::video, QString()));
            created.append(medium);
            media.append(medium);
        }
        post->setMedia(media);
        post->setProject(&project);
        // Only scheduling accepts the proposal; a draft is saved as it is.
        if (status == PostStatus::scheduled)
            post->acceptProposal();
        context.save();
    } catch (const Error &e) {
        // Nothing half-made stays behind: the user can try again from the same screen.
        for (ModelObject *object : std::as_const(created))
            context.deleteObject(object);
        // The caller gets nullptr and the message only, never the deleted post.
        return Saved{nullptr, u"La publication n'a pas pu être enregistrée : "_s + e.message()};
    }
    return Saved{post, {}};
}

} // namespace vesko
