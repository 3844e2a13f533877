/*
 * Describes how projects are stored, with deleting relations to their brand kit, accounts, posts
 * and video renders, and builds new projects stamped with a UTC creation time and a fresh cloud
 * identifier. The profile texts default to empty in the store. hasProfile judges the summary
 * alone, counting graphemes, so an emoji or an accented letter counts as one.
 */
#include "model/Project.h"

#include "model/BrandKit.h"
#include "model/Graphemes.h"
#include "model/Post.h"
#include "model/SocialAccount.h"
#include "model/VideoRender.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

QString newLowercaseUuid()
{
    // Gives the 8-4-4-4-12 hexadecimal form, without braces, in lower case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

const EntityDescriptor &Project::entityDescriptor()
{
    static const EntityDescriptor descriptor{
        u"Project"_s,
        {
            {u"name"_s, FieldType::text},
            {u"tagline"_s, FieldType::text},
            {u"emoji"_s, FieldType::text},
            {u"colorHex"_s, FieldType::text},
            {u"createdAt"_s, FieldType::dateTime},
            {.name = u"summary"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"offering"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"market"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"websiteURL"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"cloudID"_s,
             .type = FieldType::text,
             .storeDefault = [] { return QVariant(newLowercaseUuid()); }},
        },
        {
            {.name = u"brandKit"_s,
             .targetEntity = u"BrandKit"_s,
             .kind = RelationKind::toOne,
             .inverse = u"project"_s,
             .deleteRule = DeleteRule::cascade},
            {.name = u"accounts"_s,
             .targetEntity = u"SocialAccount"_s,
             .kind = RelationKind::toMany,
             .inverse = u"project"_s,
             .deleteRule = DeleteRule::cascade},
            {.name = u"posts"_s,
             .targetEntity = u"Post"_s,
             .kind = RelationKind::toMany,
             .inverse = u"project"_s,
             .deleteRule = DeleteRule::cascade},
            {.name = u"videoRenders"_s,
             .targetEntity = u"VideoRender"_s,
             .kind = RelationKind::toMany,
             .inverse = u"project"_s,
             .deleteRule = DeleteRule::cascade},
        },
        [] { return std::unique_ptr<ModelObject>(new Project(Blank{})); },
    };
    return descriptor;
}

// The factory's instance, built for loading, whose values are filled from the store.
Project::Project(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

Project::Project(const QString &name, const QString &tagline, const QString &emoji, const QString &colorHex)
    : ModelObject(entityDescriptor())
{
    setValue(Name, name);
    setValue(Tagline, tagline);
    setValue(Emoji, emoji);
    setValue(ColorHex, colorHex);
    // Set only here; the header has no setter for createdAt.
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
    // Set here as well as through the store default, so a new project holds its identifier from
    // creation.
    setValue(CloudID, newLowercaseUuid());
}

BrandKit *Project::brandKit() const
{
    // The cast relies on the relation's target entity being "BrandKit".
    return static_cast<BrandKit *>(toOne(BrandKitRelation));
}
void Project::setBrandKit(BrandKit *kit)
{
    setToOne(BrandKitRelation, kit);
}
QList<SocialAccount *> Project::accounts() const
{
    return toManyAs<SocialAccount>(Accounts);
}
QList<Post *> Project::posts() const
{
    return toManyAs<Post>(Posts);
}
QList<VideoRender *> Project::videoRenders() const
{
    return toManyAs<VideoRender>(VideoRenders);
}

bool Project::hasProfile() const
{
    // Example: "  Boulangerie bio  " trims to 15 graphemes, below 20, so the result is false.
    return graphemeCount(summary().trimmed()) >= 20;
}

} // namespace vesko
