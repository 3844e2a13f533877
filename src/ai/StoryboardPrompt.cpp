/*
 * Builds the storyboard request and repairs whatever storyboard the model returns. request writes
 * the system and user texts from the brand brief, the preferred language, the scene count and a
 * screenshot rule, and attaches the strict JSON schema. The decoder first checks the span's
 * syntax, then lets VideoStoryboard::fromJson read the raw UTF-8 bytes. normalized then trims the
 * scenes, clamps their durations and fits screenshot scenes to the captures at hand. Both request
 * and normalized pass the scene count through sceneLimit, so the number asked for and the number
 * kept agree.
 */
#include "ai/StoryboardPrompt.h"

#include "ai/AIProviderError.h"
#include "ai/BrandPrompts.h"
#include "model/PreferredLanguage.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Properties in the order the model should write them.
const QString kSchema =
    uR"({"type":"object","properties":{"scenes":{"type":"array","items":{"type":"object","properties":{)"
    uR"("kind":{"type":"string","enum":["title","screenshot","stat"]},"headline":{"type":"string"},)"
    uR"("subtext":{"type":"string"},"stat":{"type":"string"},"screenshotIndex":{"type":"integer"},)"
    uR"("duration":{"type":"number"}},"required":["kind","headline","subtext","stat","screenshotIndex","duration"],)"
    uR"("additionalProperties":false}},"callToAction":{"type":"string"}},"required":["scenes","callToAction"],)"
    uR"("additionalProperties":false})"_s;

} // namespace

const QStringList &StoryboardPrompt::creativeAngles()
{
    // The list is built once, on the first call, and the returned reference stays valid for the
    // rest of the program. It holds ten angles.
    static const QStringList angles{
        u"problème puis solution"_s,
        u"avant / après"_s,
        u"trois bénéfices en liste"_s,
        u"question choc à laquelle la vidéo répond"_s,
        u"une journée type du client"_s,
        u"mythe contre réalité"_s,
        u"le chiffre qui surprend"_s,
        u"tutoriel express en étapes"_s,
        u"la promesse en une phrase puis les preuves"_s,
        u"ton humoristique et complice"_s,
    };
    return angles;
}

int StoryboardPrompt::sceneLimit(int requested)
{
    // Examples: 0 becomes 1, 12 becomes 8 and 5 stays 5.
    return std::clamp(requested, 1, maxScenes);
}

AITextRequest StoryboardPrompt::request(const QString &brief, const Project &project, int sceneCount,
                                        int screenshotCount, const QString &angle)
{
    // With 3 captures the model is told to use indexes 0 to 2. With a count of zero or less it is
    // told to use none and to set -1.
    const QString screenshotRule = screenshotCount <= 0
                                       ? u"N'utilise pas de scène screenshot ; screenshotIndex = -1."_s
                                       : u"Utilise au moins une scène screenshot avec screenshotIndex entre 0 et "_s
                                             + QString::number(screenshotCount - 1) + u'.';
    AITextRequest out;
    out.system =
        u"Tu es directeur créatif pour des vidéos courtes de réseaux sociaux (Reels, TikTok, Shorts). Langue : "_s
        + preferredLanguageName() + u".\n"_s + brandBrief(project) + u'\n'
        + u"Écris un storyboard de motion design rythmé : une accroche forte en première scène, des titres de 2 à 7 "
          u"mots, des sous-titres de 12 mots maximum, des durées entre 2 et 4 secondes, et un appel à l'action "
          u"court.\n"_s
        + u"Types de scènes (kind) : « title » (titre plein écran), « stat » (chiffre clé animé dans stat, ex. "
          u"« +37 % », seulement s'il est crédible et issu du brief ou de l'offre ; sinon stat vide), « screenshot » "
          u"(capture du produit dans un cadre Mac ou iPhone qui défile).\n"_s
        + u"Captures disponibles : "_s + QString::number(screenshotCount) + u". "_s + screenshotRule + u'\n'
        + u"Pour les scènes qui ne sont pas des captures, screenshotIndex = -1."_s;
    // The prompt carries the clamped count, so a request for 20 scenes tells the model 8.
    out.prompt = u"Brief : "_s + brief + u"\nNombre de scènes : "_s + QString::number(sceneLimit(sceneCount))
                 + u".\nAngle créatif imposé pour cette version : "_s + angle
                 + u". Ne réutilise pas une formulation générique : chaque version doit être différente.\n"
                   u"Réponds uniquement avec le JSON demandé."_s;
    out.jsonSchema = kSchema;
    out.maxTokens = maxTokens;
    return out;
}

VideoStoryboard StoryboardPrompt::normalized(VideoStoryboard storyboard, int sceneCount, int screenshotCount)
{
    using Kind = VideoStoryboard::SceneKind;
    // resize keeps the first scenes in their order. A shorter answer is kept as it is and is not
    // padded.
    if (storyboard.scenes.size() > sceneLimit(sceneCount))
        storyboard.scenes.resize(sceneLimit(sceneCount));
    for (VideoStoryboard::Scene &scene : storyboard.scenes) {
        // A duration that is no number at all would survive std::clamp; it gets the shortest length instead.
        scene.duration = std::isnan(scene.duration) ? minSceneDuration
                                                    : std::clamp(scene.duration, minSceneDuration, maxSceneDuration);
        // Only screenshot scenes have their index checked; every other kind keeps the index the
        // model wrote.
        if (scene.kind != Kind::screenshot)
            continue;
        // A negative count means no screenshots either: an index into nothing would reach the renderer.
        if (screenshotCount > 0) {
            // Only the upper bound is checked. With 2 captures, index 5 becomes 0, while -3 is
            // left unchanged.
            if (scene.screenshotIndex >= screenshotCount)
                scene.screenshotIndex = 0;
        } else {
            scene.kind = Kind::title;
            scene.screenshotIndex = -1;
        }
    }
    // sceneLimit is at least 1, so trimming never empties a list. This therefore fires only when
    // the model returned no scenes.
    if (storyboard.scenes.isEmpty())
        throw AIProviderError::invalidResponse(u"aucune scène"_s);
    return storyboard;
}

VideoStoryboard JsonDecoding<VideoStoryboard>::decode(const QString &span)
{
    // The result is discarded. The call exists so that a syntax error throws the same French
    // description as any other reply before fromJson reads the bytes.
    parseJsonValue(span);
    QString reason;
    std::optional<VideoStoryboard> storyboard = VideoStoryboard::fromJson(span.toUtf8(), &reason);
    // fromJson's own reason becomes the description that decodeJSONReply wraps into
    // invalidResponse.
    if (!storyboard)
        throw JsonDecodeError(reason);
    return *std::move(storyboard);
}

} // namespace vesko
