/*
 * Builds the texts that carry a project's identity into AI requests: a French fact sheet of the
 * brand, the request for one text per platform, and an English image prompt with the palette. Each
 * reads only the project and its brand kit. The target market's region name comes from ICU in the
 * given locale and falls back to the raw code.
 */
#include "ai/BrandPrompts.h"

#include "model/BrandKit.h"
#include "model/Project.h"

#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Joins with single spaces and checks nothing: {"ai", "#dev"} gives "#ai ##dev", and an empty list
// gives an empty text.
QString hashtagLine(const QStringList &hashtags)
{
    QStringList tagged;
    tagged.reserve(hashtags.size());
    // Every stored tag gets its "#", also one that already starts with it: the brief shows what is stored.
    for (const QString &tag : hashtags)
        tagged.append(u'#' + tag);
    return tagged.join(u' ');
}

QString emojiLine(const QString &style)
{
    // Only the exact values "none" and "rich" have their own line; any other style, the empty one
    // included, reads as sparing use.
    if (style == u"none")
        return u"Emojis : aucun."_s;
    if (style == u"rich")
        return u"Emojis : généreux mais pertinents."_s;
    return u"Emojis : avec parcimonie."_s;
}

} // namespace

std::optional<QString> regionDisplayName(const QString &code, const QLocale &locale)
{
    // ICU builds a locale from anything; only a two-letter or three-digit code can name a region.
    static const QRegularExpression regionCode(u"\\A(?:[A-Za-z]{2}|[0-9]{3})\\z"_s);
    if (!regionCode.match(code).hasMatch())
        return std::nullopt;
    const QByteArray upper = code.toUpper().toLatin1();
    // The undetermined language "und" with the uppercased code gives a locale that names only the
    // region, so "fr" and "FR" give the same name.
    const icu::Locale region("und", upper.constData());
    const icu::Locale display(locale.name().toLatin1().constData());
    icu::UnicodeString name;
    region.getDisplayCountry(display, name);
    // ICU and QString both hold UTF-16, so the buffer is taken as it is, with its length in code
    // units.
    const QString result = QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
    // Without a name of its own, ICU gives the code back.
    if (result.isEmpty() || result == QLatin1StringView(upper))
        return std::nullopt;
    return result;
}

QString brandBrief(const Project &project, const QLocale &locale)
{
    QStringList lines;
    lines.append(u"Marque : "_s + project.name());
    if (!project.tagline().isEmpty())
        lines.append(u"Accroche : "_s + project.tagline());
    if (!project.summary().isEmpty())
        lines.append(u"Ce que fait le projet : "_s + project.summary());
    if (!project.offering().isEmpty())
        lines.append(u"Offre : "_s + project.offering());
    const QString market = project.market();
    // The code is shown as stored when ICU has no name for it.
    if (!market.isEmpty())
        lines.append(u"Pays ciblé : "_s + regionDisplayName(market, locale).value_or(market));
    if (!project.websiteURL().isEmpty())
        lines.append(u"Site : "_s + project.websiteURL());

    const BrandKit *kit = project.brandKit();
    // Without a brand kit, the sheet ends with the profile lines.
    if (!kit)
        return lines.join(u'\n');

    // With a kit, the tone, colour and emoji lines are always written, even when their values are
    // empty.
    lines.append(u"Ton de voix : "_s + kit->toneOfVoice());
    if (!kit->audienceDescription().isEmpty())
        lines.append(u"Audience : "_s + kit->audienceDescription());
    if (!kit->hashtags().isEmpty())
        lines.append(u"Hashtags de la marque : "_s + hashtagLine(kit->hashtags()));
    lines.append(u"Couleurs : principale #"_s + kit->primaryColorHex() + u", secondaire #"_s + kit->secondaryColorHex()
                 + u", accent #"_s + kit->accentColorHex());
    if (!kit->voiceDo().isEmpty())
        lines.append(u"On écrit : "_s + kit->voiceDo().join(u" ; "_s));
    if (!kit->voiceDont().isEmpty())
        lines.append(u"On évite : "_s + kit->voiceDont().join(u" ; "_s));
    if (!kit->keywords().isEmpty())
        lines.append(u"Vocabulaire de la marque : "_s + kit->keywords().join(u", "_s));
    if (!kit->bannedWords().isEmpty())
        lines.append(u"Mots interdits : "_s + kit->bannedWords().join(u", "_s));
    lines.append(emojiLine(kit->emojiStyle()));
    if (!kit->valueProps().isEmpty())
        lines.append(u"Arguments clés : "_s + kit->valueProps().join(u" ; "_s));
    if (!kit->slogans().isEmpty())
        lines.append(u"Slogans (à réutiliser ou décliner) : "_s + kit->slogans().join(u" | "_s));
    if (!kit->callsToAction().isEmpty())
        lines.append(u"Appels à l'action préférés : "_s + kit->callsToAction().join(u" | "_s));
    if (!kit->promoTexts().isEmpty()) {
        // Only the first three promotional texts are quoted, joined by " || ".
        lines.append(u"Exemples de textes promotionnels validés (s'en inspirer pour le style) : "_s
                     + kit->promoTexts().mid(0, 3).join(u" || "_s));
    }
    return lines.join(u'\n');
}

QString variantRequestPrompt(const QString &brief, const QList<SocialPlatform> &platforms)
{
    QStringList raws;
    for (SocialPlatform platform : platforms)
        raws.append(rawValue(platform));
    // The order of `platforms` is kept; an empty list leaves nothing after the colon.
    return u"Brief : "_s + brief + u"\n\nRédige une variante pour chacune de ces plateformes : "_s + raws.join(u", "_s)
           + u".\nRéponds uniquement avec le JSON demandé."_s;
}

QString imagePrompt(const QString &prompt, const Project &project)
{
    const BrandKit *kit = project.brandKit();
    if (!kit)
        return prompt;
    // Each added part starts with a space, so the prompt is kept as typed: "A cat" becomes "A cat
    // Brand palette: #…, #…, #…." followed by the art direction and the exclusions when they are
    // set.
    QString out = prompt + u" Brand palette: #"_s + kit->primaryColorHex() + u", #"_s + kit->secondaryColorHex()
                  + u", #"_s + kit->accentColorHex() + u'.';
    if (!kit->imageStyle().isEmpty())
        out += u" Art direction: "_s + kit->imageStyle();
    if (!kit->visualDont().isEmpty())
        out += u" Avoid: "_s + kit->visualDont();
    // The closing line is added only with a brand kit; without one, the prompt was returned
    // unchanged above.
    out += u" Social media ready, no text."_s;
    return out;
}

} // namespace vesko
