/*
 * Builds the request that asks a model to read a website snapshot as a brand profile. The system
 * text holds the French instructions, the prompt holds the page facts with capped lists, and each
 * screenshot is attached as JPEG. Every request carries the same strict schema and token cap.
 */
#include "ai/BrandSuggestionPrompt.h"

#include "ai/BrandSuggestion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko::BrandSuggestionPrompt {

namespace {

QString firstJoined(const QStringList &items, qsizetype count, const QString &separator)
{
    // mid gives the whole list when it is shorter than `count`, and an empty text for an empty
    // list.
    return items.mid(0, count).join(separator);
}

} // namespace

const QString &schema()
{
    // Built once on first use and then kept. Every text key is a required string and hashtags a
    // required list of strings; additionalProperties false refuses any other key.
    static const QString text = [] {
        QJsonObject properties;
        QJsonArray required;
        for (const QString &key : BrandSuggestion::textKeys()) {
            properties.insert(key, QJsonObject{{u"type"_s, u"string"_s}});
            required.append(key);
        }
        properties.insert(u"hashtags"_s,
                          QJsonObject{{u"type"_s, u"array"_s}, {u"items"_s, QJsonObject{{u"type"_s, u"string"_s}}}});
        required.append(u"hashtags"_s);
        const QJsonObject root{{u"type"_s, u"object"_s},
                               {u"properties"_s, properties},
                               {u"required"_s, required},
                               {u"additionalProperties"_s, false}};
        return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }();
    return text;
}

AITextRequest request(const WebsiteSnapshot &snapshot, const QString &languageName)
{
    AITextRequest out;
    // Only the last instruction line depends on `languageName`, which is inserted as given, so the
    // caller chooses its spelling.
    out.system =
        QStringList{
            u"Tu es directeur artistique et stratège marketing. À partir des captures d'écran d'un site et des styles "
            u"CSS "
            u"relevés, tu déduis la fiche du projet et le design system de la marque pour ses réseaux sociaux."_s,
            u"projectName : le nom commercial. summary : 2 à 4 phrases concrètes sur ce que fait le produit, pour qui "
            u"et "
            u"le problème résolu. offering : les offres, fonctionnalités ou services clés et, si visibles, les prix, "
            u"en "
            u"une liste courte séparée par des points-virgules."_s,
            u"Les couleurs sont au format hexadécimal RRGGBB sans #. Les polices doivent être des familles réelles "
            u"vues "
            u"dans les styles (sinon la plus proche disponible sur cet ordinateur)."_s,
            u"Le ton de voix et l'audience sont rédigés en "_s + languageName
                + u", en une ou deux phrases concrètes. Propose 5 à 8 hashtags sans #."_s,
        }
            .join(u'\n');
    // Lists keep their first 12 colours, 6 fonts and 8 headings. Missing facts still get their
    // line: an empty title reads "Titre : " and an absent theme colour reads "aucune".
    out.prompt =
        QStringList{
            u"URL : "_s + snapshot.url.toString(QUrl::FullyEncoded),
            u"Titre : "_s + snapshot.title,
            u"Description : "_s + snapshot.metaDescription,
            u"Couleur de thème : "_s + snapshot.themeColor.value_or(u"aucune"_s),
            u"Couleurs dominantes relevées : "_s + firstJoined(snapshot.colors, 12, u", "_s),
            u"Polices relevées : "_s + firstJoined(snapshot.fonts, 6, u", "_s),
            u"Textes principaux : "_s + firstJoined(snapshot.headings, 8, u" | "_s),
            u"Réponds uniquement avec le JSON demandé."_s,
        }
            .join(u'\n');
    // Screenshots go in snapshot order, each labelled image/jpeg without any check of its bytes.
    for (const QByteArray &jpeg : snapshot.screenshots)
        out.images.append({jpeg, u"image/jpeg"_s});
    // The schema text and the 4000-token cap are the same for every request built here.
    out.jsonSchema = schema();
    out.maxTokens = maxTokens;
    return out;
}

} // namespace vesko::BrandSuggestionPrompt
