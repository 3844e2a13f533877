/*
 * Describes how one medium attached to a post is stored: its bytes, MIME type, kind as raw text,
 * prompt, creation time and an optional remote URL. It links back to its post through the one
 * relation, whose inverse is Post's "media", so deleting the post cascades here.
 */
#include "model/PostMedia.h"

#include "model/Post.h"

using namespace Qt::StringLiterals;

namespace vesko {

const EntityDescriptor &PostMedia::entityDescriptor()
{
    // The value order matches this class's field enum. Only "data" is marked external.
    static const EntityDescriptor descriptor{
        u"PostMedia"_s,
        {
            {.name = u"data"_s, .type = FieldType::bytes, .external = true},
            {u"mimeType"_s, FieldType::text},
            {u"kindRaw"_s, FieldType::text},
            {u"prompt"_s, FieldType::text},
            {u"createdAt"_s, FieldType::dateTime},
            {u"remoteURL"_s, FieldType::optionalText},
        },
        {
            {.name = u"post"_s,
             .targetEntity = u"Post"_s,
             .kind = RelationKind::toOne,
             .inverse = u"media"_s,
             .holdsColumn = true},
        },
        [] { return std::unique_ptr<ModelObject>(new PostMedia(Blank{})); },
        true,
    };
    return descriptor;
}

PostMedia::PostMedia(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

PostMedia::PostMedia(const QByteArray &data, const QString &mimeType, MediaKind kind, const QString &prompt)
    : ModelObject(entityDescriptor())
{
    setValue(Data, data);
    setValue(MimeType, mimeType);
    // The kind is kept as its raw text, "image" or "video", and mediaKindFromRaw reads it back.
    setValue(KindRaw, rawValue(kind));
    setValue(Prompt, prompt);
    // The creation time is taken in UTC when the medium is built.
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
}

Post *PostMedia::post() const
{
    return static_cast<Post *>(toOne(PostRelation));
}
void PostMedia::setPost(Post *post)
{
    setToOne(PostRelation, post);
}

} // namespace vesko
