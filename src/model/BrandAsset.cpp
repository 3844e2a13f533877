/*
 * Describes how a brand-kit image is stored and read. A static descriptor lists its five fields,
 * with the image bytes marked external, its to-one link to a BrandKit, and a factory that makes
 * blank objects for the store to load into. The public constructor fills every field itself, while
 * loading goes through the Blank constructor. The kind is stored as text and mapped back to the
 * enum, where any unknown text reads as screenshot.
 */
#include "model/BrandAsset.h"

#include "model/BrandKit.h"
#include "model/Project.h"

using namespace Qt::StringLiterals;

namespace vesko {

const EntityDescriptor &BrandAsset::entityDescriptor()
{
    // Built once on first call; the Field and Relation enums index these lists by position, so
    // their order must match.
    static const EntityDescriptor descriptor{
        u"BrandAsset"_s,
        {
            {.name = u"id"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(newLowercaseUuid()); }},
            {.name = u"kindRaw"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(u"screenshot"_s); }},
            {.name = u"caption"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"createdAt"_s,
             .type = FieldType::dateTime,
             .storeDefault = [] { return QVariant(QDateTime::currentDateTimeUtc()); }},
            {.name = u"data"_s, .type = FieldType::bytes, .external = true},
        },
        {
            {.name = u"brandKit"_s,
             .targetEntity = u"BrandKit"_s,
             .kind = RelationKind::toOne,
             .inverse = u"assets"_s,
             .holdsColumn = true},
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
    // A new asset sets each field itself instead of relying on the store defaults above.
    setValue(Id, newLowercaseUuid());
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
    setValue(KindRaw, rawValue(kind));
    setValue(Data, data);
    setValue(Caption, caption);
}

QString BrandAsset::rawValue(Kind kind)
{
    // Screenshot breaks out to the final return, so every path, any other value included, returns
    // a text.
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

BrandKit *BrandAsset::brandKit() const
{
    // The cast holds because this relation's target entity is BrandKit.
    return static_cast<BrandKit *>(toOne(BrandKitRelation));
}
void BrandAsset::setBrandKit(BrandKit *kit)
{
    setToOne(BrandKitRelation, kit);
}

} // namespace vesko
