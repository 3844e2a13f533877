/*
 * Describes how a variant is stored: its values, its to-one link back to the owning post (inverse
 * "variants"), and a factory for blank instances. New variants start pending with the
 * unknown-outcome flag cleared.
 */
#include "model/PostVariant.h"

#include "model/Post.h"

using namespace Qt::StringLiterals;

namespace vesko {

const EntityDescriptor &PostVariant::entityDescriptor()
{
    static const EntityDescriptor descriptor{
        u"PostVariant"_s,
        {
            {u"platformRaw"_s, FieldType::text},
            {u"text"_s, FieldType::text},
            {u"isEnabled"_s, FieldType::boolean},
            {.name = u"publishStateRaw"_s,
             .type = FieldType::text,
             .storeDefault = [] { return QVariant(u"pending"_s); }},
            {u"externalID"_s, FieldType::optionalText},
            {u"permalink"_s, FieldType::optionalText},
            {u"errorMessage"_s, FieldType::optionalText},
            {u"publishedAt"_s, FieldType::optionalDateTime},
            {.name = u"outcomeUnknown"_s, .type = FieldType::boolean, .storeDefault = [] { return QVariant(false); }},
        },
        {
            {.name = u"post"_s,
             .targetEntity = u"Post"_s,
             .kind = RelationKind::toOne,
             .inverse = u"variants"_s,
             .holdsColumn = true},
        },
        [] { return std::unique_ptr<ModelObject>(new PostVariant(Blank{})); },
        true,
    };
    return descriptor;
}

// The factory's instance, built for loading, whose values come from the store rather than from the
// setters.
PostVariant::PostVariant(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

PostVariant::PostVariant(SocialPlatform platform, const QString &text, bool isEnabled)
    : ModelObject(entityDescriptor())
{
    setValue(PlatformRaw, rawValue(platform));
    setValue(Text, text);
    setValue(IsEnabled, isEnabled);
    // A new enabled variant is pending, so recomputePostStatus treats it as unsettled and leaves
    // the post's status alone until publishing moves it on.
    setValue(PublishStateRaw, rawValue(PublishState::pending));
    setValue(OutcomeUnknown, false);
}

Post *PostVariant::post() const
{
    // The cast relies on the relation's target entity being "Post".
    return static_cast<Post *>(toOne(PostRelation));
}
void PostVariant::setPost(Post *post)
{
    setToOne(PostRelation, post);
}

} // namespace vesko
