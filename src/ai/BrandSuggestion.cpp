/*
 * Decodes and encodes a BrandSuggestion through two parallel tables, the text keys and the member
 * pointers they fill. Both are read by index, so they must keep the same order and length.
 */
#include "ai/BrandSuggestion.h"

#include "ai/ReplyDecoding.h"

#include <QJsonArray>

#include <array>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

using S = BrandSuggestion;
constexpr std::array<QString S::*, 12> kTextFields{
    &S::projectName, &S::summary,         &S::offering,     &S::tagline,  &S::primaryColor, &S::secondaryColor,
    &S::accentColor, &S::backgroundColor, &S::headlineFont, &S::bodyFont, &S::toneOfVoice,  &S::audience};

} // namespace

const QStringList &BrandSuggestion::textKeys()
{
    static const QStringList keys{u"projectName"_s,  u"summary"_s,        u"offering"_s,    u"tagline"_s,
                                  u"primaryColor"_s, u"secondaryColor"_s, u"accentColor"_s, u"backgroundColor"_s,
                                  u"headlineFont"_s, u"bodyFont"_s,       u"toneOfVoice"_s, u"audience"_s};
    return keys;
}

BrandSuggestion BrandSuggestion::fromJson(const QJsonValue &value)
{
    // Throws only when the value is not an object; an object with no known key yields an all-empty
    // suggestion.
    const QJsonObject root = ReplyFields::object(value, {});
    BrandSuggestion out;
    for (qsizetype i = 0; i < textKeys().size(); ++i) {
        const QJsonValue field = root.value(textKeys().at(i));
        if (field.isString())
            out.*kTextFields.at(size_t(i)) = field.toString();
    }
    const QJsonValue tags = root.value(u"hashtags"_s);
    if (tags.isArray()) {
        QStringList list;
        // Hashtags are all or nothing: one non-text element drops the whole list, so ["a", 2]
        // leaves hashtags empty.
        bool allTexts = true;
        for (const QJsonValue &tag : tags.toArray()) {
            allTexts = allTexts && tag.isString();
            list.append(tag.toString());
        }
        if (allTexts)
            out.hashtags = list;
    }
    return out;
}

QJsonObject BrandSuggestion::toJson() const
{
    QJsonObject out;
    // Every key is written, empty values included, so fromJson(toJson()) gives back an equal
    // suggestion.
    for (qsizetype i = 0; i < textKeys().size(); ++i)
        out.insert(textKeys().at(i), this->*kTextFields.at(size_t(i)));
    out.insert(u"hashtags"_s, QJsonArray::fromStringList(hashtags));
    return out;
}

} // namespace vesko
