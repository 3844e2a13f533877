/*
 * Describes how a Post is stored: an entity named "Post" with twelve values and three
 * relationships. It also gives typed access to those relationships on top of ModelObject's generic
 * ones. The order of the values and relations matches the Field and Relation enums, whose values
 * index them. The descriptor's factory makes empty posts for loading through the Blank
 * constructor, while the public constructor fills in a new post.
 */
#include "model/Post.h"

#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"

using namespace Qt::StringLiterals;

namespace vesko {

const EntityDescriptor &Post::entityDescriptor()
{
    // isProposal carries a stored default of false. Project holds the column on this side, and
    // deleting a post cascades to its variants and media.
    static const EntityDescriptor descriptor{
        u"Post"_s,
        {
            {u"title"_s, FieldType::text},
            {u"body"_s, FieldType::text},
            {u"scheduledAt"_s, FieldType::optionalDateTime},
            {u"createdAt"_s, FieldType::dateTime},
            {u"statusRaw"_s, FieldType::text},
            {u"mediaBookmarks"_s, FieldType::bytesList},
            {u"lastError"_s, FieldType::optionalText},
            {u"cloudID"_s, FieldType::optionalText},
            {u"cloudFingerprint"_s, FieldType::optionalText},
            {u"cloudSyncedAt"_s, FieldType::optionalDateTime},
            {.name = u"isProposal"_s, .type = FieldType::boolean, .storeDefault = [] { return QVariant(false); }},
            {u"publishingSince"_s, FieldType::optionalDateTime},
        },
        {
            {.name = u"project"_s,
             .targetEntity = u"Project"_s,
             .kind = RelationKind::toOne,
             .inverse = u"posts"_s,
             .holdsColumn = true},
            {.name = u"variants"_s,
             .targetEntity = u"PostVariant"_s,
             .kind = RelationKind::toMany,
             .inverse = u"post"_s,
             .deleteRule = DeleteRule::cascade},
            {.name = u"media"_s,
             .targetEntity = u"PostMedia"_s,
             .kind = RelationKind::toMany,
             .inverse = u"post"_s,
             .deleteRule = DeleteRule::cascade},
        },
        [] { return std::unique_ptr<ModelObject>(new Post(Blank{})); },
        true,
    };
    return descriptor;
}

Post::Post(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

Post::Post(const QString &title, const QString &body, std::optional<QDateTime> scheduledAt, PostStatus status)
    : ModelObject(entityDescriptor())
{
    setValue(Title, title);
    setValue(Body, body);
    // The setter stores an empty optional as such, so a post built without a date never comes due.
    setScheduledAt(scheduledAt);
    // The creation time is taken in UTC when the post is built and has no setter afterwards.
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
    // The status is stored as its raw text, which status() reads back and falls back to draft when
    // the text names no status.
    setStatus(status);
}

Project *Post::project() const
{
    // The cast relies on the descriptor naming Project as this relation's target.
    return static_cast<Project *>(toOne(ProjectRelation));
}
void Post::setProject(Project *project)
{
    setToOne(ProjectRelation, project);
}

QList<PostVariant *> Post::variants() const
{
    return toManyAs<PostVariant>(Variants);
}
void Post::setVariants(const QList<PostVariant *> &variants)
{
    // The typed list is widened into ModelObject pointers for the generic setter, with the order
    // kept.
    setToMany(Variants, QList<ModelObject *>(variants.begin(), variants.end()));
}

QList<PostMedia *> Post::media() const
{
    return toManyAs<PostMedia>(Media);
}
void Post::setMedia(const QList<PostMedia *> &media)
{
    setToMany(Media, QList<ModelObject *>(media.begin(), media.end()));
}
void Post::addMedia(PostMedia *medium)
{
    // Adds one medium to the end of the list instead of replacing the whole list.
    appendToMany(Media, medium);
}

} // namespace vesko
