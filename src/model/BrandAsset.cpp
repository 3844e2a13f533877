#include "model/BrandAsset.h"

#include "model/BrandKit.h"
#include "model/Project.h"

using namespace Qt::StringLiterals;

namespace vesko {

const EntityDescriptor &BrandAsset::entityDescriptor()
{
    static const EntityDescriptor descriptor{
        u"BrandAsset"_s,
        {
            {u"id"_s, FieldType::text, false, [] { return QVariant(newLowercaseUuid()); }},
            {u"kindRaw"_s, FieldType::text, false, [] { return QVariant(u"screenshot"_s); }},
            {u"caption"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"createdAt"_s, FieldType::dateTime, false, [] { return QVariant(QDateTime::currentDateTimeUtc()); }},
            {u"data"_s, FieldType::bytes, true},
        },
        {
            {u"brandKit"_s, u"BrandKit"_s, RelationKind::toOne, u"assets"_s, DeleteRule::nullify, true},
        },
        [] { return std::unique_ptr<ModelObject>(new BrandAsset(Blank{})); },
    };
    return descriptor;
}

BrandAsset::BrandAsset(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

BrandAsset::BrandAsset(Kind kind, const QByteArray &data, const QString &caption)
    : ModelObject(entityDescriptor())
{
    setValue(Id, newLowercaseUuid());
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
    setValue(KindRaw, rawValue(kind));
    setValue(Data, data);
    setValue(Caption, caption);
}

QString BrandAsset::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::photo:
        return u"photo"_s;
    case Kind::reference:
        return u"reference"_s;
    case Kind::screenshot:
        break;
    }
    return u"screenshot"_s;
}

BrandAsset::Kind BrandAsset::kind() const
{
    const QString raw = kindRaw();
    if (raw == u"photo")
        return Kind::photo;
    if (raw == u"reference")
        return Kind::reference;
    return Kind::screenshot;
}

BrandKit *BrandAsset::brandKit() const { return static_cast<BrandKit *>(toOne(BrandKitRelation)); }
void BrandAsset::setBrandKit(BrandKit *kit) { setToOne(BrandKitRelation, kit); }

} // namespace vesko
