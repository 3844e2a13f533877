#pragma once
// One stored image of a brand kit: a product screenshot, a photo or a reference visual. Its bytes load only
// when read.
#include "model/store/ModelObject.h"

namespace vesko {

class BrandKit;

class BrandAsset : public ModelObject {
    Q_GADGET
public:
    enum class Kind { screenshot, photo, reference };

    BrandAsset(Kind kind, const QByteArray &data, const QString &caption);
    static const EntityDescriptor &entityDescriptor();

    // A lower-case UUID text, the asset's identity in lists.
    QString id() const { return textValue(Id); }
    QString kindRaw() const { return textValue(KindRaw); }
    void setKindRaw(const QString &v) { setValue(KindRaw, v); }
    // Photo and reference for exactly those raw texts; screenshot for anything else.
    Kind kind() const;
    QString caption() const { return textValue(Caption); }
    void setCaption(const QString &v) { setValue(Caption, v); }
    QDateTime createdAt() const { return dateTimeValue(CreatedAt); }
    void setCreatedAt(const QDateTime &v) { setValue(CreatedAt, v.toUTC()); }
    QByteArray data() const { return bytesValue(Data); }
    void setData(const QByteArray &v) { setValue(Data, v); }

    BrandKit *brandKit() const;
    void setBrandKit(BrandKit *kit);

    static QString rawValue(Kind kind);

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field { Id, KindRaw, Caption, CreatedAt, Data };
    Q_ENUM(Field)
    enum Relation { BrandKitRelation };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit BrandAsset(Blank);
};

} // namespace vesko
