#pragma once
// A whole design system proposed by a model, as BrandKit::applyDraft writes it into a kit: palette, fonts, voice,
// vocabulary, ready-made messages, art direction and hashtags. Plain value; its JSON keys are the field names (the
// AI layer decodes it strictly, every key required).
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vesko {

struct DesignSystemDraft {
    QString tagline;
    QString primaryColor;
    QString secondaryColor;
    QString accentColor;
    QString backgroundColor;
    QString textColor;
    QStringList extraColors;
    QString headlineFont;
    QString bodyFont;
    QString accentFont;
    QString toneOfVoice;
    QString audience;
    QStringList voiceDo;
    QStringList voiceDont;
    QStringList keywords;
    QStringList bannedWords;
    QString emojiStyle;
    QStringList slogans;
    QStringList promoTexts;
    QStringList callsToAction;
    QStringList valueProps;
    QString imageStyle;
    QString visualDont;
    QStringList hashtags;

    // The 13 text keys, the 10 list keys, then "emojiStyle": the order of the request's schema.
    static const QStringList &textKeys();
    static const QStringList &listKeys();

    QJsonObject toJson() const;
    bool operator==(const DesignSystemDraft &) const = default;

    // Pointers to the fields of the keys above, in the same order.
    static QString DesignSystemDraft::*textField(qsizetype index);
    static QStringList DesignSystemDraft::*listField(qsizetype index);
};

// Each entry trimmed of white space and line ends at both ends; entries empty after trimming dropped; order kept.
QStringList trimmedItems(const QStringList &items);

} // namespace vesko
