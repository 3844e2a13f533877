/*
 * Maps the draft's fields to their JSON keys through two tables of member pointers, one for text
 * fields and one for list fields. Each table lines up index by index with textKeys or listKeys.
 * toJson walks both pairs of lists and adds "emojiStyle" last.
 */
#include "model/DesignSystemDraft.h"

#include <QJsonArray>

#include <array>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

using D = DesignSystemDraft;

// Entry i must name the field of textKeys().at(i), and kListFields must match listKeys() in the
// same way. Reordering one list without the other writes values under the wrong keys.
constexpr std::array<QString D::*, 13> kTextFields{
    &D::tagline,   &D::primaryColor, &D::secondaryColor, &D::accentColor, &D::backgroundColor,
    &D::textColor, &D::headlineFont, &D::bodyFont,       &D::accentFont,  &D::toneOfVoice,
    &D::audience,  &D::imageStyle,   &D::visualDont};
constexpr std::array<QStringList D::*, 10> kListFields{&D::extraColors, &D::voiceDo, &D::voiceDont,  &D::keywords,
                                                       &D::bannedWords, &D::slogans, &D::promoTexts, &D::callsToAction,
                                                       &D::valueProps,  &D::hashtags};

} // namespace

const QStringList &DesignSystemDraft::textKeys()
{
    static const QStringList keys{u"tagline"_s,         u"primaryColor"_s, u"secondaryColor"_s, u"accentColor"_s,
                                  u"backgroundColor"_s, u"textColor"_s,    u"headlineFont"_s,   u"bodyFont"_s,
                                  u"accentFont"_s,      u"toneOfVoice"_s,  u"audience"_s,       u"imageStyle"_s,
                                  u"visualDont"_s};
    return keys;
}

const QStringList &DesignSystemDraft::listKeys()
{
    static const QStringList keys{u"extraColors"_s, u"voiceDo"_s, u"voiceDont"_s,  u"keywords"_s,
                                  u"bannedWords"_s, u"slogans"_s, u"promoTexts"_s, u"callsToAction"_s,
                                  u"valueProps"_s,  u"hashtags"_s};
    return keys;
}

// std::array::at throws std::out_of_range for an index outside 0..12, or outside 0..9 in
// listField.
QString DesignSystemDraft::*DesignSystemDraft::textField(qsizetype index)
{
    return kTextFields.at(size_t(index));
}

QStringList DesignSystemDraft::*DesignSystemDraft::listField(qsizetype index)
{
    return kListFields.at(size_t(index));
}

QJsonObject DesignSystemDraft::toJson() const
{
    QJsonObject out;
    // Key 0, "tagline", receives this->tagline; key 1, "primaryColor", receives
    // this->primaryColor; and so on down both tables.
    for (qsizetype i = 0; i < textKeys().size(); ++i)
        out.insert(textKeys().at(i), this->*kTextFields.at(size_t(i)));
    for (qsizetype i = 0; i < listKeys().size(); ++i)
        out.insert(listKeys().at(i), QJsonArray::fromStringList(this->*kListFields.at(size_t(i))));
    out.insert(u"emojiStyle"_s, emojiStyle);
    return out;
}

// For example, {" a ", "", "\n", "b\t"} gives {"a", "b"}.
QStringList trimmedItems(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

} // namespace vesko
