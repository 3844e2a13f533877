// The two texts of the planning request (the system prompt with the project sheets, news, occasions and rules;
// the conversation prompt with the last turns and the explicit constraints) and the plan's JSON schema.
#include "assistant/AssistantFormats.h"
#include "assistant/AssistantStore.h"
#include "assistant/Occasion.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/SocialAccount.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Occasion window of the system prompt. The prompt's heading states "75 jours" in its own text, so
// both must change together.
constexpr int kOccasionDays = 75;
// Messages replayed to the model, counting user and assistant turns alike; older messages are
// dropped.
constexpr int kConversationTurns = 12;

// First half of the rules. It ends mid-sentence on "Au maximum ", and systemPrompt appends the
// post limit, the text between, the limit again and then kRulesTail.
const QString kRulesHead =
    u"\n\n"
    u"Ton rôle : transformer la demande en publications prêtes, ou poser des questions si c'est vraiment "
    u"nécessaire.\n\n"
    u"Façon de penser :\n"
    u"- Tu es un community manager qui connaît le métier du projet. Avant de proposer, demande-toi : que se passe-t-il "
    u"aujourd'hui et dans les prochaines semaines pour ses clients (saison, rentrée, fêtes, météo typique, vacances "
    u"scolaires, actualité du secteur ci-dessus) ?\n"
    u"- Relie TOUJOURS un événement ou un sujet au métier du projet et à ses clients. Exemple : pour un logiciel de "
    u"réservation d'instituts de beauté, « fête des mères » devient « offrez un soin à votre maman, réservez en ligne "
    u"», avec un message que l'institut peut publier, ou un conseil aux gérantes pour préparer l'afflux de "
    u"réservations.\n"
    u"- Si la demande cite un événement, cale les dates juste avant (3 à 10 jours avant l'événement), jamais après.\n"
    u"- Varie les angles : conseil, coulisses, témoignage client, fonctionnalité, offre, question à la communauté, "
    u"chiffre clé. Évite de répéter les sujets déjà planifiés.\n\n"
    u"Règles strictes :\n"
    u"0. Si la demande contient un bloc « CONTRAINTES EXPLICITES », il est prioritaire : respecte exactement le "
    u"nombre, les projets, les dates, les heures et les réseaux indiqués, même si cela déroge aux règles 2 et 3. Ne "
    u"pose pas de question sur un point déjà précisé.\n"
    u"1. Au maximum "_s;

// Second half of the rules, starting right after the repeated limit; its rule numbers continue
// from the rules 0 and 1 begun in kRulesHead.
const QString kRulesTail =
    u" et dis-le.\n"
    u"2. Sauf date imposée par l'utilisateur, jamais deux publications le même jour pour un même projet, y compris "
    u"avec les jours déjà occupés listés ci-dessus.\n"
    u"3. Jamais de date passée. Choisis des horaires qui performent : 9h-11h ou 18h-20h en semaine, 10h-12h le "
    u"week-end. Espace les publications régulièrement sur la période demandée.\n"
    u"4. projectName doit être exactement le nom d'un projet listé.\n"
    u"5. Une variante par plateforme choisie, adaptée à ses codes (x : 280 caractères max ; instagram : accroche + "
    u"hashtags à la fin ; linkedin : professionnel ; facebook : conversationnel).\n"
    u"6. Si le projet, le nombre ou le sujet sont trop flous pour produire quelque chose d'utile, renvoie posts vide "
    u"et 1 à 3 questions courtes, chacune avec 2 à 4 options de réponse courtes. Sinon, propose directement les "
    u"publications ; tu peux ajouter au plus 2 questions pour affiner la suite.\n"
    u"7. message : 1 à 3 phrases qui résument ce que tu as fait ou pourquoi tu poses des questions. Pas de liste, pas de markdown."_s;

// A JSON Schema object node whose properties are all required, in order, with nothing else allowed. QJsonObject
// sorts its keys, so the schema text is written by hand to keep the documented order.
struct Node {
    // JSON Schema type written by the helpers below: "string", "array" or "object".
    QString type;
    // Properties in output order, each also listed as required; a list of pairs keeps that order
    // where a map would not.
    QList<std::pair<QString, Node>> properties; // objects
    // Element schema of an array. Holding it by shared_ptr lets Node contain itself and stay
    // copyable.
    std::shared_ptr<Node> items;                // arrays
    // Allowed values, written as "enum" only when not empty.
    QStringList enumeration;
    // Optional "format" such as "date", omitted when empty.
    QString format;
};

// Escapes a string as a JSON literal: it encodes a one-element array and strips the brackets, so
// abc comes back quoted, and an inner quote comes back as \".
QString quoted(const QString &s)
{
    const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Writes one node with two spaces per depth level. Members are padded one level deeper than the
// closing brace, and property schemas go two levels deeper because they sit inside the
// "properties" object.
QString write(const Node &node, int depth)
{
    const QString pad(2 * (depth + 1), u' ');
    const QString close(2 * depth, u' ');
    QStringList members;
    members << pad + u"\"type\" : "_s + quoted(node.type);
    if (!node.format.isEmpty())
        members << pad + u"\"format\" : "_s + quoted(node.format);
    if (!node.enumeration.isEmpty()) {
        QStringList values;
        for (const QString &v : node.enumeration)
            values << pad + u"  "_s + quoted(v);
        members << pad + u"\"enum\" : [\n"_s + values.join(u",\n"_s) + u'\n' + pad + u']';
    }
    // The nested items object opens on its key's line and closes at depth + 1, aligned with this
    // node's members.
    if (node.items)
        members << pad + u"\"items\" : "_s + write(*node.items, depth + 1);
    // Object nodes always get properties, required and additionalProperties false, even with no
    // properties.
    if (node.type == u"object") {
        QStringList props;
        QStringList required;
        for (const auto &[name, child] : node.properties) {
            props << pad + u"  "_s + quoted(name) + u" : "_s + write(child, depth + 2);
            required << pad + u"  "_s + quoted(name);
        }
        members << pad + u"\"properties\" : {\n"_s + props.join(u",\n"_s) + u'\n' + pad + u'}';
        members << pad + u"\"required\" : [\n"_s + required.join(u",\n"_s) + u'\n' + pad + u']';
        members << pad + u"\"additionalProperties\" : false"_s;
    }
    return u"{\n"_s + members.join(u",\n"_s) + u'\n' + close + u'}';
}

// Node builders; string() with no arguments is a plain string with neither enum nor format.
Node string(QStringList enumeration = {}, QString format = {})
{
    return Node{u"string"_s, {}, nullptr, std::move(enumeration), std::move(format)};
}
Node array(Node items)
{
    return Node{u"array"_s, {}, std::make_shared<Node>(std::move(items)), {}, {}};
}
Node object(QList<std::pair<QString, Node>> properties)
{
    return Node{u"object"_s, std::move(properties), nullptr, {}, {}};
}

} // namespace

// The plan's schema text, with keys in the same order as AssistantPlan's fields; both the platform
// enum and the platforms list are limited to the five raw values listed.
QString AssistantStore::planSchema()
{
    const QStringList platforms{u"facebook"_s, u"instagram"_s, u"x"_s, u"linkedin"_s, u"tiktok"_s};
    const Node question = object({{u"id"_s, string()}, {u"question"_s, string()}, {u"options"_s, array(string())}});
    const Node variant = object({{u"platform"_s, string(platforms)}, {u"text"_s, string()}});
    // Only date carries a format; time is a plain string with no pattern.
    const Node post = object({{u"projectName"_s, string()},
                              {u"date"_s, string({}, u"date"_s)},
                              {u"time"_s, string()},
                              {u"title"_s, string()},
                              {u"platforms"_s, array(string(platforms))},
                              {u"variants"_s, array(variant)},
                              {u"hashtags"_s, array(string())}});
    return write(object({{u"message"_s, string()}, {u"questions"_s, array(question)}, {u"posts"_s, array(post)}}), 0);
}

namespace {

// The project's occupied days: the days, from today on, of the given posts (all of the project), written
// "yyyy-MM-dd" in the user's zone, once each, in ascending order.
QStringList occupiedDays(const QList<const Post *> &posts, const QDateTime &today,
                         AssistantFormats::DayFormatter &format)
{
    // A set drops repeated days, so two posts at 09:00 and 18:00 on 2026-12-10 give one entry.
    QSet<QString> days;
    for (const Post *post : posts) {
        const std::optional<QDateTime> at = post->scheduledAt();
        // Unscheduled posts and those before the start of today are skipped. Since today is the
        // start of the local day, a post earlier today still counts as occupying it.
        if (at && *at >= today)
            days.insert(format(*at));
    }
    QStringList out(days.begin(), days.end());
    // Sorting the "yyyy-MM-dd" texts puts them in date order.
    out.sort();
    return out;
}

QString sheet(const Project &project, const QStringList &occupied, const CalendarContext &calendar);

} // namespace

// Builds the sheet of one project alone: posts are kept by comparing the owner's persistent
// identifier, while systemPrompt groups posts by owner pointer.
QString AssistantStore::projectContext(const Project &project, const QList<Post *> &posts,
                                       const CalendarContext &calendar, const QDateTime &now) const
{
    const PersistentIdentifier id = project.persistentModelID();
    QList<const Post *> own;
    for (const Post *post : posts) {
        const Project *owner = post->project();
        if (owner && owner->persistentModelID() == id)
            own << post;
    }
    // Built for this single sheet; systemPrompt shares one formatter and its cache across all
    // projects.
    AssistantFormats::DayFormatter format(u"yyyy-MM-dd"_s, calendar.localeId(), calendar);
    return sheet(project, occupiedDays(own, calendar.startOfDay(now), format), calendar);
}

namespace {

// Builds one project's multi-line entry for the system prompt. Summary, offering, networks and
// occupied days get French placeholders when empty, and tone, audience and hashtags appear only
// when a brand kit exists.
QString sheet(const Project &project, const QStringList &occupied, const CalendarContext &calendar)
{
    QStringList networks;
    for (const SocialAccount *account : project.accounts())
        networks << rawValue(account->platform());

    QString text = u"- "_s + project.name() + u" — "_s + project.tagline();
    text += u"\n  Ce que fait le projet : "_s
            + (project.summary().isEmpty()
                   ? u"non renseigné (déduis-le du nom et de l'accroche, et demande des précisions si c'est ambigu)"_s
                   : project.summary());
    text += u"\n  Offre : "_s + (project.offering().isEmpty() ? u"non renseignée"_s : project.offering());
    text += u"\n  Pays : "_s + AssistantFormats::countryName(AssistantFormats::marketOf(project, calendar), calendar);
    if (const BrandKit *kit = project.brandKit()) {
        text += u"\n  Ton : "_s + kit->toneOfVoice();
        text += u"\n  Audience : "_s + kit->audienceDescription();
        text += u"\n  Hashtags : "_s + kit->hashtags().join(u' ');
    }
    // With no connected account, the model is told to use facebook and instagram.
    text += u"\n  Réseaux connectés : "_s
            + (networks.isEmpty() ? u"aucun (utilise facebook et instagram)"_s : networks.join(u", "_s));
    text += u"\n  Jours déjà occupés : "_s + (occupied.isEmpty() ? u"aucun"_s : occupied.join(u", "_s));
    return text;
}

} // namespace

// Assembles the system prompt: the date and zone, the project sheets with their occupied days, the
// cached news digests, upcoming occasions across markets, then the rules carrying the post limit.
// News is read through newsDigest from memory or the settings cache only; this starts no web
// research.
QString AssistantStore::systemPrompt(const QList<Project *> &projects, const QList<Post *> &posts)
{
    const CalendarContext calendar = m_env.calendar();
    const QDateTime now = m_env.now();

    QStringList markets;
    for (const Project *project : projects)
        markets << AssistantFormats::marketOf(*project, calendar);
    // The user's own region joins the projects' markets, so its occasions are listed even when
    // every project has another market; removeDuplicates keeps the first occurrence of each.
    markets << AssistantFormats::userRegion(calendar);
    markets.removeDuplicates();

    QStringList occasionLines;
    for (const QString &market : markets) {
        const QString country = AssistantFormats::countryName(market, calendar);
        for (const Occasion &occasion : Occasion::upcoming(market, now, kOccasionDays, calendar)) {
            occasionLines << occasion.name + u" ("_s + country + u") : "_s
                                 + AssistantFormats::formatSkeleton(occasion.date, u"EEEEdMMMM"_s, calendar)
                                 + u" — pistes : "_s + occasion.hint;
        }
    }

    // Posts grouped by project once; each sheet then reads only its own.
    QHash<const Project *, QList<const Post *>> byProject;
    // Posts without a project appear in no sheet.
    for (const Post *post : posts) {
        if (const Project *owner = post->project())
            byProject[owner] << post;
    }
    AssistantFormats::DayFormatter dayFormat(u"yyyy-MM-dd"_s, calendar.localeId(), calendar);
    const QDateTime today = calendar.startOfDay(now);
    QStringList sheets;
    QStringList news;
    for (Project *project : projects) {
        // A project with no posts gets an empty list from value(), and its sheet then shows
        // "aucun".
        sheets << sheet(*project, occupiedDays(byProject.value(project), today, dayFormat), calendar);
        if (const std::optional<QString> digest = newsDigest(*project))
            news << u'[' + project->name() + u"]\n"_s + *digest;
    }
    // The limit appears twice in the rules: as the maximum, and as the count to produce when more
    // are asked for.
    const QString max = QString::number(maxPosts());

    QString prompt =
        u"Tu es l'assistant de planification de VeskoDesk, une app qui gère les réseaux sociaux de plusieurs marques. Tu parles en "_s;
    prompt += m_env.languageName();
    prompt += u", avec un ton chaleureux, direct et bref.\nNous sommes le "_s;
    // The date is always written with the French locale, whatever the calendar's locale, like the
    // rest of the prompt's French text.
    prompt += AssistantFormats::formatDate(now, u"EEEE d MMMM yyyy, HH:mm"_s, u"fr_FR"_s, calendar);
    prompt += u" (fuseau "_s + calendar.zoneId() + u").\n\nProjets de l'utilisateur :\n"_s;
    prompt += sheets.isEmpty() ? u"aucun projet"_s : sheets.join(u'\n');
    prompt += u"\n\nVeille d'actualité du jour (recherche web) :\n"_s;
    prompt += news.isEmpty() ? u"aucune veille disponible : appuie-toi sur ta connaissance de la saison et du secteur"_s
                             : news.join(u"\n\n"_s);
    prompt += u"\n\nRepères de calendrier (75 jours, à n'utiliser que si c'est pertinent pour le projet) :\n"_s;
    prompt += occasionLines.isEmpty() ? u"aucun"_s : occasionLines.join(u'\n');
    prompt += kRulesHead + max + u" publications par réponse. Si on t'en demande plus, fais-en "_s + max + kRulesTail;
    return prompt;
}

// Replays the last kConversationTurns messages as "Utilisateur :" and "Assistant :" lines. It then
// appends the constraint block of the newest user message and a closing instruction to answer it
// with the JSON.
QString AssistantStore::conversationPrompt(const QList<Project *> &projects) const
{
    QHash<PersistentIdentifier, QString> names;
    for (const Project *project : projects)
        names.insert(project->persistentModelID(), project->name());

    PromptEntityExtractor::Constraints constraints;
    // The constraints come from the newest user message only, searched from the end over all
    // messages.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages.at(i).role == AssistantMessage::Role::user) {
            constraints = m_messages.at(i).constraints;
            break;
        }
    }

    QStringList lines;
    // With 20 messages, the replay starts at index 8; with 12 or fewer, it starts at 0.
    for (qsizetype i = std::max<qsizetype>(0, m_messages.size() - kConversationTurns); i < m_messages.size(); ++i) {
        const AssistantMessage &m = m_messages.at(i);
        if (m.role == AssistantMessage::Role::user) {
            QStringList found;
            // Selected projects no longer in the given list are left out of the names without
            // notice.
            for (const PersistentIdentifier &id : m.projectIDs) {
                const auto it = names.constFind(id);
                if (it != names.constEnd())
                    found << *it;
            }
            QString line = u"Utilisateur : "_s;
            if (!found.isEmpty())
                line += u"[Projets sélectionnés : "_s + found.join(u", "_s) + u"] "_s;
            lines << line + m.text;
        } else {
            QString line = u"Assistant : "_s + m.text;
            if (!m.questions.isEmpty()) {
                QStringList questions;
                for (const AssistantPlan::Question &q : m.questions)
                    questions << q.question;
                line += u" (questions : "_s + questions.join(u" / "_s) + u')';
            }
            // Created drafts are reported by their count only, not by their content.
            if (!m.postIDs.isEmpty())
                line += u" ("_s + QString::number(m.postIDs.size()) + u" brouillons créés)"_s;
            lines << line;
        }
    }
    QString prompt = lines.join(u'\n');
    // The block is left out when the newest user sentence carried no explicit constraints.
    if (!constraints.isEmpty())
        prompt += u"\n\n"_s + PromptEntityExtractor::constraintBlock(constraints, m_env.calendar());
    prompt += u"\n\nRéponds au dernier message de l'utilisateur avec le JSON demandé."_s;
    return prompt;
}

} // namespace vesko
