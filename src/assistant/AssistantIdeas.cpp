// The idea cards of an empty conversation: preset cards from the projects and occasions, then cards from the AI.
#include "ai/AIService.h"
#include "ai/BrandPrompts.h"
#include "ai/ReplyDecoding.h"
#include "assistant/AssistantFormats.h"
#include "assistant/AssistantStore.h"
#include "assistant/Occasion.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Cards kept on screen, whether presets or the model's reply. The request's system text asks for 4
// on its own, so changing this alone leaves the prompt out of step.
constexpr int kIdeaCount = 4;
// Days ahead searched for occasions on preset cards; at most three per project become cards.
constexpr int kPresetOccasionDays = 45;
// A longer window for the model's prompt, where the occasions are only hints the model may use.
constexpr int kIdeaOccasionDays = 60;

// Looks the French source text up in the "AssistantIdeas" translation context; Qt gives back the
// source text when no translation is loaded.
QString localized(const char *text)
{
    return QCoreApplication::translate("AssistantIdeas", text);
}

} // namespace

// The structured-output schema of the ideas reply. Its enum limits symbols to the listed icon
// names, and its required keys are the four that AssistantIdea::fromJson demands.
QString AssistantStore::ideasSchema()
{
    return uR"({
  "type" : "object",
  "properties" : {
    "ideas" : {
      "type" : "array",
      "items" : {
        "type" : "object",
        "properties" : {
          "title" : {
            "type" : "string"
          },
          "prompt" : {
            "type" : "string"
          },
          "symbol" : {
            "type" : "string",
            "enum" : [
              "calendar.badge.plus",
              "heart.circle.fill",
              "gift.fill",
              "megaphone.fill",
              "lightbulb.fill",
              "star.fill",
              "chart.line.uptrend.xyaxis",
              "quote.bubble.fill",
              "sparkles",
              "leaf.fill",
              "tag.fill",
              "person.2.fill"
            ]
          },
          "projectName" : {
            "type" : "string"
          }
        },
        "required" : [
          "title",
          "prompt",
          "symbol",
          "projectName"
        ],
        "additionalProperties" : false
      }
    }
  },
  "required" : [
    "ideas"
  ],
  "additionalProperties" : false
})"_s;
}

// Decides whether ideas must be reloaded: the key changes when a new local day starts or when a
// project's name or summary length changes. For example, a day starting at 1765321200000 ms gives
// "1765321200.0|" followed by each name and summary length, in list order.
QString AssistantStore::ideasKeyFor(const QList<Project *> &projects) const
{
    const CalendarContext calendar = m_env.calendar();
    const qint64 start = calendar.startOfDay(m_env.now()).toMSecsSinceEpoch();
    // Seconds since 1970 with a fractional part, as "1765321200.0".
    QString key = QString::number(start / 1000) + u'.';
    // Milliseconds padded to three digits, then trailing zeros dropped but one digit kept: 0 gives
    // "0", 500 gives "5", 250 gives "25".
    QString millis = QString::number(start % 1000).rightJustified(3, u'0');
    while (millis.size() > 1 && millis.endsWith(u'0'))
        millis.chop(1);
    key += millis + u'|';
    for (const Project *p : projects)
        key += p->name() + QString::number(p->summary().size());
    return key;
}

// Builds preset cards without any network call: per project, up to three upcoming occasions plus
// four fixed angles. Cards from all projects are shuffled together and the first kIdeaCount kept;
// two projects with two occasions each give 12 cards, of which 4 are shown.
QList<AssistantIdea> AssistantStore::fallbackIdeas(const QList<Project *> &projects) const
{
    const CalendarContext calendar = m_env.calendar();
    const QDateTime now = m_env.now();
    QList<AssistantIdea> cards;
    for (const Project *project : projects) {
        const QString name = project->name();
        const QList<Occasion> occasions = Occasion::upcoming(AssistantFormats::marketOf(*project, calendar), now,
                                                             kPresetOccasionDays, calendar);
        for (const Occasion &occasion : occasions.mid(0, 3)) {
            cards << AssistantIdea{
                occasion.name,
                localized("Prépare 2 publications pour %1 (%2) sur %3, en reliant l'événement à notre activité.")
                    .arg(occasion.name, AssistantFormats::formatSkeleton(occasion.date, u"dMMMM"_s, calendar), name),
                occasion.symbol, name};
        }
        cards << AssistantIdea{localized("Coulisses"),
                               localized("Planifie 2 publications coulisses sur %1 cette semaine : l'équipe, la "
                                         "fabrication du produit, les petites victoires.")
                                   .arg(name),
                               u"person.2.fill"_s, name};
        cards << AssistantIdea{
            localized("Conseils pratiques"),
            localized("Propose 3 conseils utiles pour les clients de %1, une publication par semaine.").arg(name),
            u"lightbulb.fill"_s, name};
        cards << AssistantIdea{
            localized("Mettre en avant une fonctionnalité"),
            localized(
                "Planifie 2 publications pour faire découvrir une fonctionnalité clé de %1, avec un exemple concret.")
                .arg(name),
            u"star.fill"_s, name};
        cards << AssistantIdea{
            localized("Question à la communauté"),
            localized("Crée une publication qui pose une question engageante à la communauté de %1.").arg(name),
            u"quote.bubble.fill"_s, name};
    }
    // Fisher–Yates with the environment's random source.
    for (qsizetype i = cards.size() - 1; i > 0; --i)
        cards.swapItemsAt(i, qsizetype(m_env.random(quint32(i + 1))));
    // The shuffle swaps each slot i with an index drawn by m_env.random(i + 1), so any card can
    // reach the first four. With no projects the result is empty.
    return cards.mid(0, kIdeaCount);
}

// Shows preset cards at once, then replaces them with the model's ideas when a provider answers.
// Returns early when the key is unchanged and the call is not forced, while another load runs, or
// with no projects.
QCoro::Task<> AssistantStore::loadIdeas(QList<Project *> projects, AIService *ai, std::optional<AIProviderKind> kind,
                                        bool force)
{
    const QString key = ideasKeyFor(projects);
    if (!force && key == m_ideasKey)
        co_return;
    if (m_isLoadingIdeas || projects.isEmpty())
        co_return;
    // The key is stored before the request, so a repeat call for the same day and projects does
    // nothing even if this request later fails.
    setIdeasKey(key);
    const QList<AssistantIdea> presets = fallbackIdeas(projects);
    // Cards already shown, possibly the model's, are kept unless the list is empty or the call is
    // forced.
    if (m_ideas.isEmpty() || force)
        setIdeas(presets);
    // Without a provider kind or a service, the presets stay and the loading flag is never raised.
    if (!kind || !ai)
        co_return;
    setLoadingIdeas(true);

    const CalendarContext calendar = m_env.calendar();
    const QDateTime now = m_env.now();
    QStringList markets;
    for (const Project *p : projects)
        markets << AssistantFormats::marketOf(*p, calendar);
    // Projects sharing a market list that market's occasions only once.
    markets.removeDuplicates();
    QStringList occasionLines;
    for (const QString &market : markets) {
        for (const Occasion &o : Occasion::upcoming(market, now, kIdeaOccasionDays, calendar))
            occasionLines << o.name + u" le "_s + AssistantFormats::formatSkeleton(o.date, u"dMMMM"_s, calendar);
    }
    QStringList briefs;
    QStringList news;
    for (Project *p : projects) {
        briefs << brandBrief(*p);
        if (const std::optional<QString> digest = newsDigest(*p))
            news << u'[' + p->name() + u"]\n"_s + *digest;
    }

    AITextRequest request;
    request.system =
        u"Tu proposes 4 idées de publications réseaux sociaux, variées et concrètes, pour les projets ci-dessous. Nous sommes le "_s
        + AssistantFormats::formatSkeleton(now, u"EEEEdMMMMy"_s, calendar) + u".\n"_s + briefs.join(u"\n---\n"_s)
        + u"\nVeille d'actualité du jour :\n"_s + (news.isEmpty() ? u"aucune"_s : news.join(u"\n\n"_s))
        + u"\nRepères de calendrier (à n'utiliser que s'ils sont vraiment pertinents) : "_s
        + (occasionLines.isEmpty() ? u"aucun"_s : occasionLines.join(u" ; "_s)) + u".\n"_s
        + u"Pense comme un community manager créatif : qu'est-ce qui se passe aujourd'hui pour les clients de ce projet (saison, rentrée, météo typique, vacances, actualité du secteur, tendances) ? Privilégie les actualités de la veille quand elles sont pertinentes.\n"_s
        + u"Chaque idée relie ce moment au métier du projet. Mélange les angles (actualité, conseil, coulisses, fonctionnalité, preuve sociale, question), jamais deux idées sur le même sujet, et s'il y a plusieurs projets, répartis-les.\n"_s
        + u"title : 3 à 6 mots. prompt : la demande complète que l'utilisateur enverrait à l'assistant (nombre de publications, période, angle), en "_s
        + m_env.languageName() + u", 1 à 2 phrases. projectName : nom exact du projet.\nGraine de variété : "_s
        + QString::number(1 + m_env.random(9999)) + u'.';
    request.prompt = u"Donne les 4 idées au format JSON demandé."_s;
    request.jsonSchema = ideasSchema();
    request.maxTokens = ideasMaxTokens;

    // The store may be destroyed during the await; the guard stops any member access after it.
    const QPointer<AssistantStore> self(this);
    std::optional<AssistantIdeaEnvelope> envelope;
    // Any failure in provider creation, the request or decoding leaves the envelope empty, so the
    // presets stay on screen.
    try {
        const std::unique_ptr<AIProvider> provider = ai->makeProvider(kind);
        const QString reply = co_await provider->generateText(std::move(request));
        envelope = decodeJSONReply<AssistantIdeaEnvelope>(reply);
    } catch (...) {
        envelope.reset();
    }
    // When the store is gone, nothing is touched, not even the loading flag.
    if (!self)
        co_return;
    // An empty ideas list keeps the presets, and a longer one is cut to kIdeaCount; the loading
    // flag is cleared either way.
    if (envelope && !envelope->ideas.isEmpty())
        setIdeas(envelope->ideas.mid(0, kIdeaCount));
    setLoadingIdeas(false);
}

} // namespace vesko
