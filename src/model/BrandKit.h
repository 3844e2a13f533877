#pragma once
// The design system of one project: palette, fonts, voice, vocabulary, ready-made messages, art direction,
// logos and stored images. Deleted with its project; deleting it deletes its assets.
#include "model/store/ModelObject.h"

namespace vesko {

struct DesignSystemDraft;
class BrandAsset;
class Project;

class BrandKit : public ModelObject {
    Q_GADGET
public:
    BrandKit(const QString &primaryColorHex, const QString &secondaryColorHex, const QString &accentColorHex,
             const QString &backgroundColorHex, const QString &headlineFont, const QString &bodyFont,
             const QString &toneOfVoice, const QString &audienceDescription, const QStringList &hashtags);
    // The kit a new project starts with, in the project's colour.
    static std::unique_ptr<BrandKit> makeDefault(const QString &primaryColorHex);
    static const EntityDescriptor &entityDescriptor();

#define VESKO_TEXT(getter, setter, field)                                                                              \
    QString getter() const                                                                                             \
    {                                                                                                                  \
        return textValue(field);                                                                                       \
    }                                                                                                                  \
    void setter(const QString &v)                                                                                      \
    {                                                                                                                  \
        setValue(field, v);                                                                                            \
    }
#define VESKO_LIST(getter, setter, field)                                                                              \
    QStringList getter() const                                                                                         \
    {                                                                                                                  \
        return textListValue(field);                                                                                   \
    }                                                                                                                  \
    void setter(const QStringList &v)                                                                                  \
    {                                                                                                                  \
        setValue(field, v);                                                                                            \
    }
#define VESKO_BYTES(getter, setter, field)                                                                             \
    std::optional<QByteArray> getter() const                                                                           \
    {                                                                                                                  \
        return optionalBytes(field);                                                                                   \
    }                                                                                                                  \
    void setter(const std::optional<QByteArray> &v)                                                                    \
    {                                                                                                                  \
        setOptional(field, v);                                                                                         \
    }

    VESKO_TEXT(primaryColorHex, setPrimaryColorHex, PrimaryColorHex)
    VESKO_TEXT(secondaryColorHex, setSecondaryColorHex, SecondaryColorHex)
    VESKO_TEXT(accentColorHex, setAccentColorHex, AccentColorHex)
    VESKO_TEXT(backgroundColorHex, setBackgroundColorHex, BackgroundColorHex)
    VESKO_TEXT(headlineFont, setHeadlineFont, HeadlineFont)
    VESKO_TEXT(bodyFont, setBodyFont, BodyFont)
    VESKO_TEXT(toneOfVoice, setToneOfVoice, ToneOfVoice)
    VESKO_TEXT(audienceDescription, setAudienceDescription, AudienceDescription)
    VESKO_LIST(hashtags, setHashtags, Hashtags)
    VESKO_BYTES(logoData, setLogoData, LogoData)
    VESKO_BYTES(logoDarkData, setLogoDarkData, LogoDarkData)
    VESKO_BYTES(symbolData, setSymbolData, SymbolData)
    VESKO_LIST(extraColorsHex, setExtraColorsHex, ExtraColorsHex)
    VESKO_TEXT(textColorHex, setTextColorHex, TextColorHex)
    VESKO_TEXT(accentFont, setAccentFont, AccentFont)
    VESKO_LIST(voiceDo, setVoiceDo, VoiceDo)
    VESKO_LIST(voiceDont, setVoiceDont, VoiceDont)
    VESKO_LIST(keywords, setKeywords, Keywords)
    VESKO_LIST(bannedWords, setBannedWords, BannedWords)
    VESKO_TEXT(emojiStyle, setEmojiStyle, EmojiStyle)
    VESKO_LIST(slogans, setSlogans, Slogans)
    VESKO_LIST(promoTexts, setPromoTexts, PromoTexts)
    VESKO_LIST(callsToAction, setCallsToAction, CallsToAction)
    VESKO_LIST(valueProps, setValueProps, ValueProps)
    VESKO_TEXT(imageStyle, setImageStyle, ImageStyle)
    VESKO_TEXT(visualDont, setVisualDont, VisualDont)
#undef VESKO_TEXT
#undef VESKO_LIST
#undef VESKO_BYTES

    QDateTime updatedAt() const
    {
        return dateTimeValue(UpdatedAt);
    }
    void setUpdatedAt(const QDateTime &v)
    {
        setValue(UpdatedAt, v.toUTC());
    }

    QList<BrandAsset *> assets() const;
    void setAssets(const QList<BrandAsset *> &assets);
    void addAsset(BrandAsset *asset);
    Project *project() const;
    void setProject(Project *project);

    // The screenshot assets (any kind but photo and reference), oldest first, ties in list order.
    QList<BrandAsset *> screenshots() const;
    // The share of the twelve completeness checks that hold, from 0 to 1.
    double completeness() const;

    // Writes a model's design-system proposal into this kit and its project. Every usable value replaces the kit's:
    // colours holding six hexadecimal digits (normalised), filled texts, lists with an entry left after trimming,
    // "none", "light" or "rich" for the emoji style; anything else keeps the kit's value, except the accent font,
    // which is always taken (it may be empty). The project gets the draft's tagline when it has none, and the kit's
    // primary colour. `updatedAt` becomes `now`. Never fails; does not save.
    void applyDraft(const DesignSystemDraft &draft, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field {
        PrimaryColorHex,
        SecondaryColorHex,
        AccentColorHex,
        BackgroundColorHex,
        HeadlineFont,
        BodyFont,
        ToneOfVoice,
        AudienceDescription,
        Hashtags,
        LogoData,
        LogoDarkData,
        SymbolData,
        ExtraColorsHex,
        TextColorHex,
        AccentFont,
        VoiceDo,
        VoiceDont,
        Keywords,
        BannedWords,
        EmojiStyle,
        Slogans,
        PromoTexts,
        CallsToAction,
        ValueProps,
        ImageStyle,
        VisualDont,
        UpdatedAt
    };
    Q_ENUM(Field)
    enum Relation { Assets, ProjectRelation };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit BrandKit(Blank);
};

} // namespace vesko
