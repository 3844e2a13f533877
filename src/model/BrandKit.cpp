/*
 * Defines the stored shape of a project's brand kit and the logic built on it. A static descriptor
 * lists 27 fields and two links: assets, deleted with the kit, and a project whose link column the
 * kit holds. Accessors read and write through ModelObject by Field position, so the descriptor
 * order and the Field enum must stay aligned. Beyond construction, the file scores how complete a
 * kit is and merges a model's design-system draft. applyDraft writes only usable draft values,
 * then passes the tagline and primary colour to the owning project and stamps updatedAt.
 */
#include "model/BrandKit.h"

#include "model/BrandAsset.h"
#include "model/DesignSystemDraft.h"
#include "model/Graphemes.h"
#include "model/HexColor.h"
#include "model/Project.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {
// Store defaults shared by the many text and list fields that declare one.
QVariant emptyText()
{
    return QString();
}
QVariant emptyList()
{
    return QStringList();
}
} // namespace

const EntityDescriptor &BrandKit::entityDescriptor()
{
    // Built once on first call. The first nine fields and the three logo fields give no store
    // default, while each later field does.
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
            {.name = u"logoData"_s, .type = FieldType::optionalBytes, .external = true},
            {.name = u"logoDarkData"_s, .type = FieldType::optionalBytes, .external = true},
            {.name = u"symbolData"_s, .type = FieldType::optionalBytes, .external = true},
            {.name = u"extraColorsHex"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"textColorHex"_s, .type = FieldType::text, .storeDefault = emptyText},
            {.name = u"accentFont"_s, .type = FieldType::text, .storeDefault = emptyText},
            {.name = u"voiceDo"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"voiceDont"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"keywords"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"bannedWords"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"emojiStyle"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(u"light"_s); }},
            {.name = u"slogans"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"promoTexts"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"callsToAction"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"valueProps"_s, .type = FieldType::textList, .storeDefault = emptyList},
            {.name = u"imageStyle"_s, .type = FieldType::text, .storeDefault = emptyText},
            {.name = u"visualDont"_s, .type = FieldType::text, .storeDefault = emptyText},
            {.name = u"updatedAt"_s,
             .type = FieldType::dateTime,
             .storeDefault = [] { return QVariant(QDateTime::currentDateTimeUtc()); }},
        },
        {
            {.name = u"assets"_s,
             .targetEntity = u"BrandAsset"_s,
             .kind = RelationKind::toMany,
             .inverse = u"brandKit"_s,
             .deleteRule = DeleteRule::cascade},
            {.name = u"project"_s,
             .targetEntity = u"Project"_s,
             .kind = RelationKind::toOne,
             .inverse = u"brandKit"_s,
             .holdsColumn = true},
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
    // The constructor sets only the emoji style, the update time and its arguments; the other
    // fields are not written here.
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
    // Only the primary colour comes from the caller; the other colours, the fonts and the tone are
    // fixed, while the audience and hashtags start empty.
    return std::make_unique<BrandKit>(primaryColorHex, u"FF7A59"_s, u"FFD166"_s, u"0F0F14"_s, u"SF Pro Display"_s,
                                      u"SF Pro Text"_s, u"Chaleureux, direct, sans jargon."_s, QString(),
                                      QStringList());
}

QList<BrandAsset *> BrandKit::assets() const
{
    return toManyAs<BrandAsset>(Assets);
}
void BrandKit::setAssets(const QList<BrandAsset *> &assets)
{
    // ModelObject works with base pointers, so the list is copied into that type.
    setToMany(Assets, QList<ModelObject *>(assets.begin(), assets.end()));
}
void BrandKit::addAsset(BrandAsset *asset)
{
    appendToMany(Assets, asset);
}
Project *BrandKit::project() const
{
    return static_cast<Project *>(toOne(ProjectRelation));
}
void BrandKit::setProject(Project *project)
{
    setToOne(ProjectRelation, project);
}

QList<BrandAsset *> BrandKit::screenshots() const
{
    QList<BrandAsset *> shots;
    // Any kind other than photo and reference counts, since kind() maps unknown raw texts to
    // screenshot.
    for (BrandAsset *a : assets()) {
        if (a->kind() == BrandAsset::Kind::screenshot)
            shots.append(a);
    }
    // A stable sort keeps list order for assets with the same creation time.
    std::stable_sort(shots.begin(), shots.end(),
                     [](const BrandAsset *a, const BrandAsset *b) { return a->createdAt() < b->createdAt(); });
    return shots;
}

double BrandKit::completeness() const
{
    // A logo counts as soon as one is stored, empty or not; the tone needs more than ten
    // graphemes, so "Direct." fails.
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
    // Example: 3 checks holding out of 12 give 0.25.
    return double(std::count(std::begin(checks), std::end(checks), true)) / 12.0;
}

void BrandKit::applyDraft(const DesignSystemDraft &draft, const QDateTime &now)
{
    // A colour is written, normalised, only when holdsHexColor accepts it; otherwise the kit keeps
    // its own.
    const auto colour = [this](const QString &value, void (BrandKit::*set)(const QString &)) {
        if (holdsHexColor(value))
            (this->*set)(normalizeHexColor(value));
    };
    colour(draft.primaryColor, &BrandKit::setPrimaryColorHex);
    colour(draft.secondaryColor, &BrandKit::setSecondaryColorHex);
    colour(draft.accentColor, &BrandKit::setAccentColorHex);
    colour(draft.backgroundColor, &BrandKit::setBackgroundColorHex);
    colour(draft.textColor, &BrandKit::setTextColorHex);

    QStringList extras;
    // At most six extra colours are taken: invalid entries are skipped without counting, and with
    // eight valid ones only the first six are kept.
    for (const QString &value : draft.extraColors) {
        if (holdsHexColor(value) && extras.size() < 6)
            extras.append(normalizeHexColor(value));
    }
    // The kit's extra colours are replaced only when the draft brings at least one valid colour.
    if (!extras.isEmpty())
        setExtraColorsHex(extras);

    const auto text = [this](const QString &value, void (BrandKit::*set)(const QString &)) {
        if (!value.isEmpty())
            (this->*set)(value);
    };
    const auto list = [this](const QStringList &value, void (BrandKit::*set)(const QStringList &)) {
        // A list replaces the kit's only when trimmedItems leaves at least one entry.
        const QStringList items = trimmedItems(value);
        if (!items.isEmpty())
            (this->*set)(items);
    };
    text(draft.headlineFont, &BrandKit::setHeadlineFont);
    text(draft.bodyFont, &BrandKit::setBodyFont);
    setAccentFont(draft.accentFont); // an empty accent font is a valid choice
    text(draft.toneOfVoice, &BrandKit::setToneOfVoice);
    text(draft.audience, &BrandKit::setAudienceDescription);
    list(draft.voiceDo, &BrandKit::setVoiceDo);
    list(draft.voiceDont, &BrandKit::setVoiceDont);
    list(draft.keywords, &BrandKit::setKeywords);
    list(draft.bannedWords, &BrandKit::setBannedWords);
    // Only these three exact lower-case values are accepted; any other emoji style keeps the
    // kit's.
    if (draft.emojiStyle == u"none"_s || draft.emojiStyle == u"light"_s || draft.emojiStyle == u"rich"_s)
        setEmojiStyle(draft.emojiStyle);
    list(draft.slogans, &BrandKit::setSlogans);
    list(draft.promoTexts, &BrandKit::setPromoTexts);
    list(draft.callsToAction, &BrandKit::setCallsToAction);
    list(draft.valueProps, &BrandKit::setValueProps);
    text(draft.imageStyle, &BrandKit::setImageStyle);
    text(draft.visualDont, &BrandKit::setVisualDont);

    QStringList tags = trimmedItems(draft.hashtags);
    if (!tags.isEmpty()) {
        // Every "#" in a tag is removed, so "#promo" is stored as "promo".
        for (QString &tag : tags)
            tag.remove(u'#');
        setHashtags(tags);
    }

    // Without an owning project only the kit changes.
    if (Project *owner = project()) {
        if (owner->tagline().isEmpty() && !draft.tagline.isEmpty())
            owner->setTagline(draft.tagline);
        // Runs after the colour updates, so the project takes the new primary colour, or the kit's
        // existing one if the draft had none valid.
        owner->setColorHex(primaryColorHex());
    }
    // Stamped last, whether or not the draft changed any value.
    setUpdatedAt(now);
}

} // namespace vesko
