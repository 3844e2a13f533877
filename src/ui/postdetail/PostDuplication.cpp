/*
 * Builds a draft copy of a post one day after its date, or after `now` for a post without one, by
 * inserting the post, a copy of each variant and a copy of each medium into the context, then
 * attaching them with the source's project. Each inserted object is recorded so that a StoreError
 * thrown partway deletes all of them before the error is passed on.
 */
#include "ui/postdetail/PostDuplication.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"

namespace vesko {

Post *PostDuplication::duplicate(ModelContext &context, const Post &source, const QDateTime &now)
{
    // One day on the local calendar: the wall-clock time stays, whatever the clocks did that night.
    const QDateTime base = source.scheduledAt().value_or(now).toLocalTime();
    const QDateTime date = base.addDays(1);

    QList<ModelObject *> created;
    try {
        // The copy is always a draft, whatever the source's status.
        Post *copy = context.insert(std::make_unique<Post>(source.title(), source.body(), date, PostStatus::draft));
        created.append(copy);
        QList<PostVariant *> variants;
        for (const PostVariant *variant : source.variants()) {
            // Only platform, text and enabled flag are passed on; nothing else of the source
            // variant is carried over.
            variants.append(context.insert(
                std::make_unique<PostVariant>(variant->platform(), variant->text(), variant->isEnabled())));
            created.append(variants.last());
        }
        copy->setVariants(variants);
        QList<PostMedia *> media;
        for (const PostMedia *medium : source.media()) {
            media.append(context.insert(
                std::make_unique<PostMedia>(medium->data(), medium->mimeType(), medium->kind(), medium->prompt())));
            created.append(media.last());
        }
        copy->setMedia(media);
        copy->setProject(source.project());
        return copy;
    } catch (const StoreError &) {
        // The list also holds the copy itself, so the post goes too, not only its children.
        for (ModelObject *object : std::as_const(created))
            context.deleteObject(object);
        // Rethrown unchanged, so the caller sees the store's own error.
        throw;
    }
}

} // namespace vesko
