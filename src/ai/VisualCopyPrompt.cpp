/*
 * Builds the request for the five texts of a still visual and reads the model's answer back.
 * request combines the language, the brand brief and general length rules in the system text, and
 * puts the template and its French rule in the prompt. The schema lets the model write only the
 * five keys, all required. The decoder demands each of the five keys as a string and ignores any
 * others.
 */
#include "ai/VisualCopyPrompt.h"

#include "ai/BrandPrompts.h"

using namespace Qt::StringLiterals;

namespace vesko {

QString VisualCopyPrompt::templateRule(VisualTemplate visualTemplate)
{
    // Every enumerator has its own case. The empty return after the switch is reached only by a
    // value outside them.
    switch (visualTemplate) {
    case VisualTemplate::announcement:
        return u"annonce centrée : titre fort, sous-titre qui précise la promesse"_s;
    case VisualTemplate::productDesktop:
        return u"capture Mac : titre sur le bénéfice visible à l'écran"_s;
    case VisualTemplate::productMobile:
        return u"capture iPhone : titre court, sous-titre d'une ligne"_s;
    case VisualTemplate::stat:
        return u"chiffre clé obligatoire et crédible, titre qui l'explique"_s;
    case VisualTemplate::quote:
        return u"titre = phrase courte à la première personne sur le produit, sous-titre = contexte d'usage (aucun nom "
               u"ni personne inventés)"_s;
    case VisualTemplate::liquidGlass:
        return u"carte en verre : titre de 3 à 6 mots, sous-titre de 12 mots maximum"_s;
    case VisualTemplate::dockIcon:
        return u"icône dans le Dock macOS : titre de 3 à 6 mots sur l'app, sous-titre court"_s;
    case VisualTemplate::notification:
        return u"notification réaliste : titre de 6 mots maximum, sous-titre de 14 mots maximum comme le corps d'une "
               u"vraie notification, sur-titre très court"_s;
    case VisualTemplate::features:
        return u"sous-titre = exactement 3 avantages courts (2 à 5 mots chacun) séparés par « · », titre = promesse "
               u"globale"_s;
    case VisualTemplate::appStore:
        return u"fiche d'app : sur-titre = sous-titre de l'app (catégorie ou promesse en 2 à 4 mots), chiffre = note "
               u"sur 5 seulement si le brief en donne une, appel à l'action = 1 ou 2 mots"_s;
    }
    return {};
}

QString VisualCopyPrompt::schema()
{
    // The five required names match the fields the decoder reads, and additionalProperties false
    // keeps the model from adding others.
    return uR"({"type":"object","properties":{"eyebrow":{"type":"string"},"headline":{"type":"string"},)"
           uR"("subtext":{"type":"string"},"stat":{"type":"string"},"callToAction":{"type":"string"}},)"
           uR"("required":["eyebrow","headline","subtext","stat","callToAction"],"additionalProperties":false})"_s;
}

AITextRequest VisualCopyPrompt::request(const QString &brief, const Project &project, VisualTemplate visualTemplate,
                                        const QString &languageName)
{
    AITextRequest out;
    out.system = u"Tu es directeur artistique et copywriter pour des visuels de lancement SaaS (réseaux sociaux). "
                 u"Langue : "_s
                 + languageName + u".\n"_s + brandBrief(project) + u'\n'
                 + u"Règles : sur-titre de 1 à 3 mots en majuscules ; titre percutant de 3 à 8 mots ; sous-titre de 14 "
                   u"mots maximum ;\n"
                   u"chiffre clé court et crédible seulement si le brief en contient un ou si le modèle est « stat » "
                   u"(sinon vide) ;\n"
                   u"appel à l'action de 2 à 4 mots. Aucune promesse inventée, pas d'émoji."_s;
    // The template appears by its raw value followed by its rule in parentheses, so the model gets
    // both the name and the constraint.
    out.prompt = u"Modèle : "_s + rawValue(visualTemplate) + u" ("_s + templateRule(visualTemplate) + u")\nBrief : "_s
                 + brief + u"\nRéponds uniquement avec le JSON demandé."_s;
    out.jsonSchema = schema();
    out.maxTokens = maxTokens;
    return out;
}

VisualContent JsonDecoding<VisualContent>::decode(const QString &span)
{
    // With an empty path, an answer that is not an object is reported as "la racine", and missing
    // keys are reported by their bare name, for example "la clé « stat » est absente."
    const QJsonObject object = ReplyFields::object(parseJsonValue(span), QString());
    VisualContent content;
    // The fields are read in this order and the first missing or non-text one throws, so that is
    // the one the message names.
    content.eyebrow = ReplyFields::requiredString(object, u"eyebrow"_s);
    content.headline = ReplyFields::requiredString(object, u"headline"_s);
    content.subtext = ReplyFields::requiredString(object, u"subtext"_s);
    content.stat = ReplyFields::requiredString(object, u"stat"_s);
    content.callToAction = ReplyFields::requiredString(object, u"callToAction"_s);
    return content;
}

} // namespace vesko
