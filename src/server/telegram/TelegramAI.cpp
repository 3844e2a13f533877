/*
 * Turns a user's stored AI key into a provider, checks it with one tiny request, and builds and
 * reads the proposal exchange. proposalRequest packs the project profiles, the current time in the
 * user's zone and a JSON schema into one request. readAnswer parses the reply leniently into
 * proposals tied to known projects and platforms. proposalDate and wallClockIn turn the AI's dates
 * into UTC. Zone ids pass the shape check of isZoneIdShape before any QTimeZone lookup, through
 * isKnownZoneId or userZone.
 */
#include "server/telegram/TelegramAI.h"

#include "ai/ClaudeProvider.h"
#include "ai/GeminiProvider.h"
#include "ai/OpenAIProvider.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// In the code shown, only userZone's warning about a badly shaped stored id logs to this category.
Q_LOGGING_CATEGORY(lcTelegramAI, "vesko.server.telegram.ai")

const QStringList telegramAIPlatforms = {u"facebook"_s, u"instagram"_s, u"linkedin"_s, u"x"_s, u"tiktok"_s};

// Every object requires all its fields and forbids extra ones. A reply with nothing to propose
// must therefore still carry "reply", "question" and an empty "proposals" array.
const char *const telegramAISchema = R"({"type":"object","additionalProperties":false,
"required":["reply","question","proposals"],
"properties":{"reply":{"type":"string"},"question":{"type":"string"},
"proposals":{"type":"array","items":{"type":"object","additionalProperties":false,
"required":["projectId","title","scheduledAt","platforms","variants"],
"properties":{"projectId":{"type":"string"},"title":{"type":"string"},"scheduledAt":{"type":"string"},
"platforms":{"type":"array","items":{"type":"string"}},
"variants":{"type":"array","items":{"type":"object","additionalProperties":false,"required":["platform","text"],
"properties":{"platform":{"type":"string"},"text":{"type":"string"}}}}}}}}})";

} // namespace

namespace TelegramAI {

bool isKnownProvider(const QString &provider)
{
    // Exact, case-sensitive comparison: "Claude" or " openai" are not known.
    return provider == u"claude" || provider == u"openai" || provider == u"gemini";
}

QString defaultModel(const QString &provider)
{
    // Any provider other than claude or gemini, unknown strings included, gets the OpenAI default.
    if (provider == u"claude")
        return u"claude-opus-5"_s;
    if (provider == u"gemini")
        return u"gemini-2.5-pro"_s;
    return u"gpt-5"_s;
}

// An unknown provider string falls through to OpenAIProvider. A missing entry in `bases` means the
// provider's own default address.
std::unique_ptr<AIProvider> makeProvider(const TelegramAIKey &key, QNetworkAccessManager *network,
                                         const QHash<QString, QUrl> &bases)
{
    const QString model = key.model.isEmpty() ? defaultModel(key.provider) : key.model;
    // Only Claude takes a workspace. An empty workspace becomes std::nullopt, otherwise its
    // trimmed text is passed.
    if (key.provider == u"claude")
        return std::make_unique<ClaudeProvider>(
            key.apiKey, model, key.workspace.isEmpty() ? std::nullopt : std::optional<QString>(key.workspace.trimmed()),
            network, bases.value(key.provider, ClaudeProvider::defaultBaseURL()));
    if (key.provider == u"gemini")
        return std::make_unique<GeminiProvider>(key.apiKey, model, QString(), network,
                                                bases.value(key.provider, GeminiProvider::defaultBaseURL()));
    return std::make_unique<OpenAIProvider>(key.apiKey, model, QString(), network,
                                            bases.value(key.provider, OpenAIProvider::defaultBaseURL()));
}

// The reply is discarded: the key is good when generateText returns and bad when it throws.
// Sixteen tokens is enough for "ok" and keeps the call cheap.
QCoro::Task<> check(AIProvider &provider)
{
    AITextRequest request;
    request.system = u"Réponds seulement par « ok »."_s;
    request.prompt = u"ok"_s;
    request.maxTokens = 16;
    co_await provider.generateText(std::move(request));
}

AITextRequest proposalRequest(const QString &message, const QJsonArray &projects, int maxPosts, const QDateTime &now,
                              const QTimeZone &zone)
{
    // Only the listed profile fields reach the AI. A project's connections are reduced to their
    // platform names, so account details stay out of the prompt.
    QJsonArray brief;
    for (const QJsonValue &value : projects) {
        const QJsonObject project = value.toObject();
        QJsonArray platforms;
        for (const QJsonValue &connection : project.value(u"connections"_s).toArray())
            platforms.append(connection.toObject().value(u"platform"_s));
        brief.append(QJsonObject{{u"id"_s, project.value(u"id"_s)},
                                 {u"name"_s, project.value(u"name"_s)},
                                 {u"tagline"_s, project.value(u"tagline"_s)},
                                 {u"summary"_s, project.value(u"summary"_s)},
                                 {u"offering"_s, project.value(u"offering"_s)},
                                 {u"market"_s, project.value(u"market"_s)},
                                 {u"tone"_s, project.value(u"tone"_s)},
                                 {u"audience"_s, project.value(u"audience"_s)},
                                 {u"hashtags"_s, project.value(u"hashtags"_s)},
                                 {u"connectedPlatforms"_s, platforms}});
    }
    AITextRequest request;
    // The prompt embeds the compact project JSON, "now" converted to the user's zone in ISO form
    // with its offset, and the zone id. This lets the AI turn "demain à 9h" into a dated value
    // with the right offset. %1 is replaced by maxPosts.
    request.system =
        u"Tu es l'assistant de publication de VeskoDesk dans Telegram. L'utilisateur gère ces projets (JSON) :\n"_s
        + QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Compact)) + u"\nNous sommes le "_s
        + now.toTimeZone(zone).toString(Qt::ISODate) + u", heure locale de l'utilisateur (fuseau "_s
        + QString::fromUtf8(zone.id())
        + u"). À partir de son message, propose au plus %1 publication(s) en français, chacune pour un projet "
          u"de la liste (son « id » dans projectId), avec un titre court, une date de publication RFC 3339 avec le "
          u"décalage horaire de son fuseau (scheduledAt, vide si aucune date ne convient), les plateformes parmi "
          u"facebook, instagram, linkedin, x "
          u"et tiktok, et un texte par plateforme adapté à ses usages. S'il te manque une information "
          u"indispensable, ne propose rien et pose une seule question dans « question ». « reply » est une phrase "
          u"courte pour l'utilisateur. Réponds uniquement par un objet JSON conforme au schéma."_s.arg(maxPosts);
    // The user's message goes unchanged as the prompt, kept apart from the instructions in
    // `system`.
    request.prompt = message;
    // The schema goes with the request so the provider can constrain its output. readAnswer still
    // parses leniently in case it does not.
    request.jsonSchema = QString::fromLatin1(telegramAISchema);
    request.maxTokens = 4000;
    return request;
}

QDateTime wallClockIn(const QDate &day, const QTime &time, const QTimeZone &zone)
{
    // The same parts read as UTC give a fixed point from which a zone offset can be subtracted by
    // hand.
    const QDateTime asUtc(day, time, QTimeZone::utc());
    const QDateTime local(day, time, zone);
    // When Qt kept the day and time unchanged in `zone`, the wall-clock time exists there. A gap
    // time would come back shifted, so the comparison detects it.
    if (local.isValid() && local.date() == day && local.time() == time)
        return local;
    // A time the clocks skip when they go forward: read with the offset in force before the change, it lands as
    // far past the change as it lay past the skipped hour's start (02:30 in Paris is 03:30 summer time).
    const int offsetBefore = zone.offsetFromUtc(asUtc.addDays(-1));
    // Example for Paris 02:30 on the change day: the offset a day earlier is 3600 s. 02:30 UTC
    // minus 3600 s is 01:30 UTC, which at summer +02:00 reads 03:30.
    return asUtc.addSecs(-offsetBefore).toTimeZone(zone);
}

QDateTime proposalDate(const QString &text, const QTimeZone &zone)
{
    const QDateTime given = QDateTime::fromString(text, Qt::ISODate);
    // An ISO text with "Z" or a numeric offset is not LocalTime and is already an exact moment. It
    // is returned as given.
    if (given.isValid() && given.timeSpec() != Qt::LocalTime)
        return given;
    // A wall-clock time without offset is the user's. Its parts are read on their own: read as a date-time it
    // would be placed in this server's zone first, and lost in that zone's own spring-forward gap.
    const qsizetype separator = text.indexOf(u'T') >= 0 ? text.indexOf(u'T') : text.indexOf(u' ');
    const QDate day = QDate::fromString(text.left(separator), Qt::ISODate);
    const QTime time = separator < 0 ? QTime() : QTime::fromString(text.mid(separator + 1), Qt::ISODate);
    // A date alone, a time alone, an empty text or garbage all give an invalid QDateTime, and the
    // proposal is then kept without a date.
    if (!day.isValid() || !time.isValid())
        return {};
    return wallClockIn(day, time, zone);
}

bool isZoneIdShape(const QString &id)
{
    // The longest ids of the database are about thirty characters. Qt's own offset ids ("UTC+01:00", which a
    // system without a named zone may give) are read without the zone folder.
    static const QRegularExpression shape(u"^[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*$"_s);
    // The offset form needs its own pattern because ':' is outside the character class of `shape`.
    // It allows exactly two digits for hours and two for minutes.
    static const QRegularExpression offset(u"^UTC[+-][0-9]{2}:[0-9]{2}$"_s);
    // The length test comes first, so an overlong id is refused before either expression runs.
    return id.size() <= 64 && (shape.match(id).hasMatch() || offset.match(id).hasMatch());
}

bool isKnownZoneId(const QString &id)
{
    // The shape test short-circuits the lookup, so a malformed id never reaches the QTimeZone
    // constructor.
    return isZoneIdShape(id) && QTimeZone(id.toUtf8()).isValid();
}

QTimeZone userZone(const QString &id)
{
    if (id.isEmpty())
        return QTimeZone::utc();
    if (!isZoneIdShape(id)) {
        // The logged id is cut to 80 characters and percent-encoded except for "/+-_". Line breaks
        // or control characters in it cannot split or forge log lines.
        qCWarning(lcTelegramAI).noquote() << "a stored time zone id is not shaped like one; UTC is used:"
                                          << id.left(80).toUtf8().toPercentEncoding("/+-_");
        return QTimeZone::utc();
    }
    const QTimeZone zone(id.toUtf8());
    // A well-shaped id that the database does not know falls back to UTC without a log line.
    return zone.isValid() ? zone : QTimeZone::utc();
}

TelegramAIAnswer readAnswer(const QString &text, const QJsonArray &projects, int maxPosts, const QTimeZone &zone)
{
    // Taking the span from the first '{' to the last '}' drops prose or code fences around the
    // JSON. For example, "```json\n{…}\n```" parses as the object alone.
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    const QJsonDocument document = first < 0 || last < first
                                       ? QJsonDocument()
                                       : QJsonDocument::fromJson(text.mid(first, last - first + 1).toUtf8());
    // A parse failure, a top-level array or a reply with no braces all end here.
    if (!document.isObject())
        throw std::runtime_error("La réponse de l'IA n'est pas lisible.");
    const QJsonObject object = document.object();
    TelegramAIAnswer answer;
    answer.reply = object.value(u"reply"_s).toString().trimmed();
    answer.question = object.value(u"question"_s).toString().trimmed();
    // A missing or non-array "proposals" gives an empty loop, so the answer carries only reply and
    // question.
    for (const QJsonValue &value : object.value(u"proposals"_s).toArray()) {
        // Only kept proposals count toward maxPosts. Skipped ones do not use up a slot, and a
        // maxPosts of zero or less keeps none.
        if (answer.proposals.size() >= maxPosts)
            break;
        const QJsonObject item = value.toObject();
        TelegramDraftProposal proposal;
        const QString wanted = item.value(u"projectId"_s).toString();
        for (const QJsonValue &project : projects) {
            const QJsonObject profile = project.toObject();
            // The AI may name the project by id or by name. With exactly one project, the first
            // profile matches whatever was written, even an empty projectId.
            if (profile.value(u"id"_s).toString() == wanted || profile.value(u"name"_s).toString() == wanted
                || projects.size() == 1) {
                proposal.projectId = profile.value(u"id"_s).toString();
                proposal.projectName = profile.value(u"name"_s).toString();
                break;
            }
        }
        // No project matched: the proposal is dropped.
        if (proposal.projectId.isEmpty())
            continue;
        proposal.title = item.value(u"title"_s).toString().trimmed();
        const QDateTime date = proposalDate(item.value(u"scheduledAt"_s).toString(), zone);
        if (date.isValid())
            proposal.scheduledAt = date.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
        for (const QJsonValue &platform : item.value(u"platforms"_s).toArray()) {
            // Unknown platforms and repeats are dropped, and the first-seen order is kept.
            if (telegramAIPlatforms.contains(platform.toString()) && !proposal.platforms.contains(platform.toString()))
                proposal.platforms.append(platform.toString());
        }
        for (const QJsonValue &variant : item.value(u"variants"_s).toArray()) {
            const QJsonObject entry = variant.toObject();
            // A variant is kept when its platform is known and its text is a JSON string. Variants
            // are not matched against the proposal's platform list, nor deduplicated.
            if (telegramAIPlatforms.contains(entry.value(u"platform"_s).toString())
                && entry.value(u"text"_s).isString())
                proposal.variants.append(
                    QJsonObject{{u"platform"_s, entry.value(u"platform"_s)}, {u"text"_s, entry.value(u"text"_s)}});
        }
        answer.proposals.append(proposal);
    }
    return answer;
}

} // namespace TelegramAI

} // namespace vesko
