// The REST tables the desktop writes (its profile, the usage events) and the feedback and account-deletion
// functions.
#include "server/BackendServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// What one stored row may take (SlicedPruning::rowBytes), anonymous as both tables are. The desktop's events carry
// a handful of short properties, a few hundred bytes in all; its feedback, up to 10,000 characters of a message.
constexpr qint64 functionRoutesEventRowBytes = 4 * 1024;
constexpr qint64 functionRoutesFeedbackRowBytes = 16 * 1024;

// The refusal of a row past its size, as the HTTP front refuses a body past its route's.
QString functionRoutesTooLargeCode()
{
    return u"payload_too_large"_s;
}

QString functionRoutesTooLargeText()
{
    return u"Contenu trop volumineux."_s;
}

ServerResponse functionRoutesRateLimited()
{
    return functionError(429, u"over_request_rate_limit"_s, u"Trop de requêtes : réessaie dans quelques minutes."_s);
}

QString functionRoutesId()
{
    // A random UUID without braces, used as the primary key of each inserted row.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A text field of at most `limit` characters; nothing when it is absent, not text or too long.
std::optional<QString> functionRoutesText(const QJsonObject &object, const QString &key, qsizetype limit)
{
    const QJsonValue value = object.value(key);
    // A present value that is not a string also gives nothing, so callers cannot tell absent from
    // wrong; feedback() separates the two with contains().
    if (!value.isString() || value.toString().size() > limit)
        return std::nullopt;
    return value.toString();
}

} // namespace

QCoro::Task<ServerResponse> BackendServer::patchProfiles(ServerRequest request)
{
    // The API key is checked before the token, so a request without a key gets invalidApiKey()
    // whatever its authorization says.
    if (!hasApiKey(request))
        co_return invalidApiKey();
    const auto authorized = authorize(request, ErrorStyle::rest);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const Caller caller = std::get<Caller>(authorized);
    // The one filter the table accepts names the caller's own row; any other row is invisible.
    if (request.query.size() != 1 || request.query.first().first != u"id"_s)
        co_return restError(400, u"PGRST100"_s, u"Un seul filtre id=eq.<identifiant> est accepté."_s);
    const std::optional<QJsonObject> changes = request.jsonObject();
    if (!changes)
        co_return restError(400, u"PGRST102"_s, u"Empty or invalid json"_s);
    // Every key must be display_name holding a string; an empty object passes and only reads the
    // row back.
    for (auto it = changes->begin(); it != changes->end(); ++it) {
        if (it.key() != u"display_name"_s || !it.value().isString())
            co_return restError(400, u"PGRST204"_s,
                                u"Could not find the '%1' column of 'profiles' in the schema cache"_s.arg(it.key()));
    }
    QJsonArray rows;
    // A filter naming another user's id is no error: the transaction is skipped and rows stays
    // empty, so the answer is [] or 204, as if no row matched.
    if (request.query.first().second == u"eq."_s + caller.userId) {
        // The updates and the read-back share one transaction, so the returned display_name is the
        // value just written.
        m_db->transaction([&] {
            if (changes->contains(u"display_name"_s)) {
                // The name is trimmed and then cut to 200 characters, e.g. "  Ana  " is stored as
                // "Ana".
                const QString name = changes->value(u"display_name"_s).toString().trimmed().left(200);
                m_db->exec(u"UPDATE profiles SET display_name = ?, updated_at = ? WHERE user_id = ?"_s,
                           {name, nowMs(), caller.userId});
                // users.display_name is kept in step with profiles inside the same transaction.
                m_db->exec(u"UPDATE users SET display_name = ? WHERE id = ?"_s, {name, caller.userId});
            }
            QSqlQuery row = m_db->exec(u"SELECT display_name FROM profiles WHERE user_id = ?"_s, {caller.userId});
            if (row.next())
                rows.append(QJsonObject{{u"id"_s, caller.userId}, {u"display_name"_s, row.value(0).toString()}});
        });
    }
    // With Prefer: return=representation the matched rows come back as JSON; otherwise the answer
    // is 204 with no body.
    ServerResponse answer = request.header("prefer"_ba).contains("return=representation") ? ServerResponse::json(rows)
                                                                                          : ServerResponse::empty(204);
    answer.userId = caller.userId;
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::insertEvent(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    // Anonymous events are kept: an address adds a bounded number of them an hour, and the table keeps a bounded
    // number in all.
    if (!allowAddress(request, u"events"_s)
        || !allowAddress(request, u"events:hour"_s, m_config.accountLimits.eventsPerHour, 3600))
        co_return restError(429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
    const std::optional<QJsonObject> row = request.jsonObject();
    if (!row)
        co_return restError(400, u"PGRST102"_s, u"Empty or invalid json"_s);
    // The name is capped at 64 characters; an empty name is refused just below.
    const std::optional<QString> event = functionRoutesText(*row, u"event"_s, 64);
    const QJsonValue properties = row->value(u"properties"_s);
    // Missing or null properties pass and are stored as {}, because toObject() of a non-object
    // gives an empty object.
    if (!event || event->isEmpty() || !(properties.isObject() || properties.isUndefined() || properties.isNull()))
        co_return restError(400, u"23502"_s, u"an event needs a name and object properties"_s);
    QStringList texts;
    for (const QString &key : {u"source"_s, u"install_id"_s, u"app_version"_s, u"os_version"_s}) {
        const QJsonValue value = row->value(key);
        // Each of the four fields may be absent or null and is then stored as empty text;
        // otherwise it must be a string of at most 200 characters.
        if (!value.isUndefined() && !value.isNull() && (!value.isString() || value.toString().size() > 200))
            co_return restError(400, u"22001"_s, u"'%1' must be a short text"_s.arg(key));
        // texts keeps the loop's key order, so texts[0] to texts[3] are source, install_id,
        // app_version and os_version in the insert below.
        texts << value.toString();
    }
    const QString propertiesJson = QString::fromUtf8(
        QJsonDocument(properties.toObject()).toJson(QJsonDocument::Compact));
    const QString id = functionRoutesId();
    // The size is measured over the values to be stored, before the insert, and is kept in the
    // row's bytes column as well as passed to insertBounded().
    const qint64 bytes = SlicedPruning::rowBytes({id, *event, texts[0], texts[1], texts[2], texts[3], propertiesJson});
    if (bytes > functionRoutesEventRowBytes)
        co_return restError(413, functionRoutesTooLargeCode(), functionRoutesTooLargeText());
    insertBounded(u"analytics_events"_s,
                  u"INSERT INTO analytics_events (id, event, source, install_id, app_version, os_version, properties, "
                  u"created_at, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {id, *event, texts[0], texts[1], texts[2], texts[3], propertiesJson, nowMs(), bytes}, bytes);
    // 201 with no body; the generated id is not returned.
    co_return ServerResponse::empty(201);
}

QCoro::Task<ServerResponse> BackendServer::feedback(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    std::optional<QString> userId;
    // Signing in is optional, but a caller who sends an authorization header that fails is refused
    // rather than treated as anonymous.
    if (!request.header("authorization"_ba).isEmpty()) {
        const auto authorized = authorize(request, ErrorStyle::function);
        if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
            co_return *refusal;
        userId = std::get<Caller>(authorized).userId;
    }
    // Feedback is kept, signed in or not: an address adds a bounded number of messages an hour, and the table keeps
    // a bounded number in all.
    if (!allowAddress(request, u"feedback"_s) || (userId && !allow(u"feedback:user:"_s + *userId, 20))
        || !allowAddress(request, u"feedback:hour"_s, m_config.accountLimits.feedbackPerHour, 3600))
        co_return functionRoutesRateLimited();
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body)
        co_return functionError(400, u"invalid_body"_s, u"Le contenu envoyé n'est pas lisible."_s);
    // A kind that is missing or not a string becomes empty text and fails the check below.
    const QString kind = body->value(u"kind"_s).toString();
    const std::optional<QString> message = functionRoutesText(*body, u"message"_s, 10000);
    const QJsonValue rating = body->value(u"rating"_s);
    const bool hasRating = !rating.isUndefined() && !rating.isNull();
    if (kind != u"feedback"_s && kind != u"bug"_s)
        co_return functionError(400, u"invalid_kind"_s, u"Type de retour inconnu."_s);
    // A message that is present but not a string, or longer than 10,000 characters, is refused
    // here; an absent message passes.
    if (!message && body->contains(u"message"_s))
        co_return functionError(400, u"message_too_long"_s, u"Le message est trop long."_s);
    // The rating must be a whole JSON number from 1 to 5: 3 is kept, while 4.5, 6 and "3" are
    // refused.
    if (hasRating
        && (!rating.isDouble() || rating.toInt() < 1 || rating.toInt() > 5 || rating.toDouble() != rating.toInt()))
        co_return functionError(400, u"invalid_rating"_s, u"La note doit aller de 1 à 5."_s);
    // Either a non-blank message or a rating is needed; a message of only spaces with no rating is
    // refused.
    if (message.value_or(QString()).trimmed().isEmpty() && !hasRating)
        co_return functionError(400, u"empty_feedback"_s, u"Écris un message ou choisis une note."_s);
    // An email that is too long or not a string is dropped and stored as NULL, not refused.
    const std::optional<QString> email = functionRoutesText(*body, u"email"_s, 320);
    const QString id = functionRoutesId();
    // These fields are cut to length rather than refused; a missing or non-string value becomes
    // empty text.
    const QString appVersion = body->value(u"appVersion"_s).toString().left(100);
    const QString osVersion = body->value(u"osVersion"_s).toString().left(200);
    const QString locale = body->value(u"locale"_s).toString().left(20);
    const qint64 bytes = SlicedPruning::rowBytes({id, userId.value_or(QString()), kind, message.value_or(QString()),
                                                  email.value_or(QString()), appVersion, osVersion, locale});
    if (bytes > functionRoutesFeedbackRowBytes)
        co_return functionError(413, functionRoutesTooLargeCode(), functionRoutesTooLargeText());
    // An absent user, rating or email is bound as an invalid QVariant, which the database stores
    // as NULL.
    insertBounded(u"feedback"_s,
                  u"INSERT INTO feedback (id, user_id, kind, message, rating, email, app_version, os_version, locale, "
                  u"created_at, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {id, userId ? QVariant(*userId) : QVariant(), kind, message.value_or(QString()),
                   hasRating ? QVariant(rating.toInt()) : QVariant(), email ? QVariant(*email) : QVariant(), appVersion,
                   osVersion, locale, nowMs(), bytes},
                  bytes);
    ServerResponse answer = ServerResponse::json(QJsonObject{{u"ok"_s, true}});
    answer.userId = userId.value_or(QString());
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::deleteAccount(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const Caller caller = std::get<Caller>(authorized);
    const QString confirmation =
        request.jsonObject().value_or(QJsonObject()).value(u"confirm"_s).toString().trimmed().toLower();
    if (confirmation != caller.email.toLower())
        co_return functionError(400, u"confirmation_mismatch"_s,
                                u"La confirmation ne correspond pas à l'adresse du compte."_s);
    // The count adjustment and every delete share one transaction, so a failure anywhere rolls all
    // of them back.
    m_db->transaction([&] {
        // The account's feedback leaves the table's counts with it.
        const std::optional<QVariantList> feedback = m_db->row(
            u"SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM feedback WHERE user_id = ?"_s, {caller.userId});
        if (feedback)
            SlicedPruning::countRemoved(*m_db, u"feedback"_s, feedback->at(0).toLongLong(),
                                        feedback->at(1).toLongLong());
        for (const QString &table :
             {u"profiles"_s, u"sign_ins"_s, u"refresh_tokens"_s, u"email_links"_s, u"feedback"_s, u"media"_s,
              u"upload_grants"_s, u"cloud_connections"_s, u"cloud_projects"_s, u"cloud_jobs"_s, u"cloud_posts"_s,
              u"telegram_bots"_s, u"telegram_messages"_s, u"telegram_proposals"_s, u"account_usage"_s})
            m_db->exec(u"DELETE FROM %1 WHERE user_id = ?"_s.arg(table), {caller.userId});
        // users goes last, after every table keyed by user_id.
        m_db->exec(u"DELETE FROM users WHERE id = ?"_s, {caller.userId});
    });
    // The files are removed only once the transaction has committed; if it throws, transaction()
    // rethrows and this line is never reached.
    QDir(QDir(mediaFolder()).filePath(caller.userId)).removeRecursively();
    ServerResponse answer = ServerResponse::json(QJsonObject{{u"deleted"_s, true}});
    answer.userId = caller.userId;
    co_return answer;
}

} // namespace vesko
