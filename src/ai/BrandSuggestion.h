#pragma once
// A model's brand profile and design-system proposal for a website: the project sheet (name, summary, offering,
// tagline), the palette, the fonts, the voice and hashtags. Decoded leniently: a missing or mistyped key reads as
// empty, so one odd field never loses the others. Plain value; its JSON keys are the field names.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace vesko {

struct BrandSuggestion {
    QString projectName;
    QString summary;
    QString offering;
    QString tagline;
    QString primaryColor;
    QString secondaryColor;
    QString accentColor;
    QString backgroundColor;
    QString headlineFont;
    QString bodyFont;
    QString toneOfVoice;
    QString audience;
    QStringList hashtags;

    // The twelve text keys in order; "hashtags" comes after them.
    static const QStringList &textKeys();
    // Throws JsonDecodeError only when `value` is not an object. A text key that is missing, null or not a text
    // reads as empty; hashtags that are not a list of texts read as an empty list. Nothing is trimmed.
    static BrandSuggestion fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const BrandSuggestion &) const = default;
};

} // namespace vesko
