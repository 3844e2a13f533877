#include "model/BrandKit.h"

#include "model/BrandAsset.h"
#include "model/Graphemes.h"
#include "model/Project.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {
QVariant emptyText() { return QString(); }
QVariant emptyList() { return QStringList(); }
} // namespace

const EntityDescriptor &BrandKit::entityDescriptor()
{
    static const EntityDescriptor descriptor{
        u"BrandKit"_s,
        {
            {u"primaryColorHex"_s, FieldType::text},
            {u"secondaryColorHex"_s, FieldType::text},
            {u"accentColorHex"_s, FieldType::text},
            {u"backgroundColorHex"_s, FieldType::text},
            {u"headlineFont"_s, FieldType::text},
            {u"bodyFont"_s, FieldType::text},
            {u"toneOfVoice"_s, FieldType::text},
            {u"audienceDescription"_s, FieldType::text},
            {u"hashtags"_s, FieldType::textList},
            {u"logoData"_s, FieldType::optionalBytes, true},
            {u"logoDarkData"_s, FieldType::optionalBytes, true},
            {u"symbolData"_s, FieldType::optionalBytes, true},
            {u"extraColorsHex"_s, FieldType::textList, false, emptyList},
            {u"textColorHex"_s, FieldType::text, false, emptyText},
            {u"accentFont"_s, FieldType::text, false, emptyText},
            {u"voiceDo"_s, FieldType::textList, false, emptyList},
            {u"voiceDont"_s, FieldType::textList, false, emptyList},
            {u"keywords"_s, FieldType::textList, false, emptyList},
            {u"bannedWords"_s, FieldType::textList, false, emptyList},
            {u"emojiStyle"_s, FieldType::text, false, [] { return QVariant(u"light"_s); }},
            {u"slogans"_s, FieldType::textList, false, emptyList},
            {u"promoTexts"_s, FieldType::textList, false, emptyList},
            {u"callsToAction"_s, FieldType::textList, false, emptyList},
            {u"valueProps"_s, FieldType::textList, false, emptyList},
            {u"imageStyle"_s, FieldType::text, false, emptyText},
            {u"visualDont"_s, FieldType::text, false, emptyText},
            {u"updatedAt"_s, FieldType::dateTime, false, [] { return QVariant(QDateTime::currentDateTimeUtc()); }},
        },
        {
            {u"assets"_s, u"BrandAsset"_s, RelationKind::toMany, u"brandKit"_s, DeleteRule::cascade},
            {u"project"_s, u"Project"_s, RelationKind::toOne, u"brandKit"_s, DeleteRule::nullify, true},
        },
        [] { return std::unique_ptr<ModelObject>(new BrandKit(Blank{})); },
    };
    return descriptor;
}

BrandKit::BrandKit(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

BrandKit::BrandKit(const QString &primaryColorHex, const QString &secondaryColorHex, const QString &accentColorHex,
                   const QString &backgroundColorHex, const QString &headlineFont, const QString &bodyFont,
                   const QString &toneOfVoice, const QString &audienceDescription, const QStringList &hashtags)
    : ModelObject(entityDescriptor())
{
    setValue(EmojiStyle, u"light"_s);
    setValue(UpdatedAt, QDateTime::currentDateTimeUtc());
    setValue(PrimaryColorHex, primaryColorHex);
    setValue(SecondaryColorHex, secondaryColorHex);
    setValue(AccentColorHex, accentColorHex);
    setValue(BackgroundColorHex, backgroundColorHex);
    setValue(HeadlineFont, headlineFont);
    setValue(BodyFont, bodyFont);
    setValue(ToneOfVoice, toneOfVoice);
    setValue(AudienceDescription, audienceDescription);
    setValue(Hashtags, hashtags);
}

std::unique_ptr<BrandKit> BrandKit::makeDefault(const QString &primaryColorHex)
{
    return std::make_unique<BrandKit>(primaryColorHex, u"FF7A59"_s, u"FFD166"_s, u"0F0F14"_s, u"SF Pro Display"_s,
                                      u"SF Pro Text"_s, u"Chaleureux, direct, sans jargon."_s, QString(),
                                      QStringList());
}

QList<BrandAsset *> BrandKit::assets() const { return toManyAs<BrandAsset>(Assets); }
void BrandKit::setAssets(const QList<BrandAsset *> &assets)
{
    setToMany(Assets, QList<ModelObject *>(assets.begin(), assets.end()));
}
void BrandKit::addAsset(BrandAsset *asset) { appendToMany(Assets, asset); }
Project *BrandKit::project() const { return static_cast<Project *>(toOne(ProjectRelation)); }
void BrandKit::setProject(Project *project) { setToOne(ProjectRelation, project); }

QList<BrandAsset *> BrandKit::screenshots() const
{
    QList<BrandAsset *> shots;
    for (BrandAsset *a : assets()) {
        if (a->kind() == BrandAsset::Kind::screenshot)
            shots.append(a);
    }
    std::stable_sort(shots.begin(), shots.end(),
                     [](const BrandAsset *a, const BrandAsset *b) { return a->createdAt() < b->createdAt(); });
    return shots;
}

double BrandKit::completeness() const
{
    const bool checks[] = {
        logoData().has_value(),
        !headlineFont().isEmpty() && !bodyFont().isEmpty(),
        graphemeCount(toneOfVoice()) > 10,
        !audienceDescription().isEmpty(),
        !voiceDo().isEmpty() || !voiceDont().isEmpty(),
        !slogans().isEmpty(),
        !promoTexts().isEmpty(),
        !callsToAction().isEmpty(),
        !valueProps().isEmpty(),
        !imageStyle().isEmpty(),
        !hashtags().isEmpty(),
        !screenshots().isEmpty(),
    };
    return double(std::count(std::begin(checks), std::end(checks), true)) / 12.0;
}

} // namespace vesko
