#include "model/Project.h"

#include "model/BrandKit.h"
#include "model/Graphemes.h"
#include "model/Post.h"
#include "model/SocialAccount.h"
#include "model/VideoRender.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

QString newLowercaseUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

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
            {u"summary"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"offering"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"market"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"websiteURL"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"cloudID"_s, FieldType::text, false, [] { return QVariant(newLowercaseUuid()); }},
        },
        {
            {u"brandKit"_s, u"BrandKit"_s, RelationKind::toOne, u"project"_s, DeleteRule::cascade},
            {u"accounts"_s, u"SocialAccount"_s, RelationKind::toMany, u"project"_s, DeleteRule::cascade},
            {u"posts"_s, u"Post"_s, RelationKind::toMany, u"project"_s, DeleteRule::cascade},
            {u"videoRenders"_s, u"VideoRender"_s, RelationKind::toMany, u"project"_s, DeleteRule::cascade},
        },
        [] { return std::unique_ptr<ModelObject>(new Project(Blank{})); },
    };
    return descriptor;
}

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
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
    setValue(CloudID, newLowercaseUuid());
}

BrandKit *Project::brandKit() const { return static_cast<BrandKit *>(toOne(BrandKitRelation)); }
void Project::setBrandKit(BrandKit *kit) { setToOne(BrandKitRelation, kit); }
QList<SocialAccount *> Project::accounts() const { return toManyAs<SocialAccount>(Accounts); }
QList<Post *> Project::posts() const { return toManyAs<Post>(Posts); }
QList<VideoRender *> Project::videoRenders() const { return toManyAs<VideoRender>(VideoRenders); }

bool Project::hasProfile() const { return graphemeCount(summary().trimmed()) >= 20; }

} // namespace vesko
