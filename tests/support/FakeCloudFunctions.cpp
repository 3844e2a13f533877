/*
 * Serves the fake backend's cloud functions under "/functions/v1/". The constructor mounts one
 * handler per function and method on the backend's server. Each handler first passes through
 * caller(), which checks the API key, the JSON content type and the session before it touches any
 * state. Connections, projects, posts and remote states are keyed by the user that caller()
 * returns, so one user's data stays apart from another's. The Telegram status, messages, proposals
 * and claims are not keyed by user. Tests seed states and Telegram data through the header's
 * setters and read back what was pushed.
 */
#include "support/FakeCloudFunctions.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Builds the functions' error shape {"error": code} with the given HTTP status; clients match on
// the code text, e.g. 404 with "not_found".
FakeResponse cloudFunctionError(int status, const QString &code)
{
    return FakeResponse::json(QJsonObject{{u"error"_s, code}}, status);
}

// Every route here hangs under this prefix; requests() and telegram() both rely on it to build or
// strip full paths.
const QString kCloudFunctionsBase = u"/functions/v1/"_s;

} // namespace

FakeCloudFunctions::FakeCloudFunctions(FakeBackend &backend)
    : m_backend(backend)
{
    FakeServer &server = backend.server();
    // Both methods reach the same handler, which tells them apart by request.method.
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("DELETE")}) {
        server.route(method, kCloudFunctionsBase + u"cloud-sync/connections"_s).handle([this](const FakeRequest &r) {
            return connectionsRoute(r);
        });
    }
    server.route("POST", kCloudFunctionsBase + u"project-sync"_s).handle([this](const FakeRequest &r) {
        return projectSync(r);
    });
    // GET lists posts, POST pushes one and DELETE withdraws one, all in postsRoute().
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("DELETE"), QByteArray("GET")}) {
        server.route(method, kCloudFunctionsBase + u"cloud-sync/posts"_s).handle([this](const FakeRequest &r) {
            return postsRoute(r);
        });
    }
    // Exact routes, so that a test queueing answers on one finds the fake's own answers after its queue.
    const QList<std::pair<QByteArray, QString>> actions{
        {"GET", u"status"_s},   {"POST", u"connect"_s},  {"DELETE", u"connect"_s}, {"POST", u"pairing"_s},
        {"POST", u"ai"_s},      {"DELETE", u"ai"_s},     {"POST", u"settings"_s},  {"POST", u"send-test"_s},
        {"GET", u"messages"_s}, {"GET", u"proposals"_s}, {"POST", u"imported"_s},
    };
    // Each action gets its own exact route, and all of them land in telegram(), which reads the
    // action back from the path.
    for (const auto &[method, action] : actions) {
        server.route(method, kCloudFunctionsBase + u"telegram-setup/"_s + action).handle([this](const FakeRequest &r) {
            return telegram(r);
        });
    }
}

QList<QJsonObject> FakeCloudFunctions::connections(const QString &userID) const
{
    // Records come out ordered by their "platform externalId" key, since the inner map is a QMap;
    // an unknown user gives an empty list.
    return m_connections.value(userID).values();
}

void FakeCloudFunctions::setRemoteState(const QString &userID, const QString &id, const QString &status,
                                        const QJsonArray &variants)
{
    // Replaces any earlier state for this post; postsRoute() then reports it instead of the
    // pending default until the post is deleted.
    m_states[userID].insert(id, QJsonObject{{u"status"_s, status}, {u"variants"_s, variants}});
}

QList<FakeRequest> FakeCloudFunctions::requests(const QByteArray &method, const QString &function) const
{
    // The log is looked up by full path, so the function is given without the prefix, e.g.
    // "project-sync".
    return m_backend.requestsTo(method, kCloudFunctionsBase + function);
}

std::optional<QString> FakeCloudFunctions::caller(const FakeRequest &request, FakeResponse &refusal) const
{
    // The checks run in this order, so a call lacking both key and session gets the 401 about the
    // key, whose body uses "message" rather than the functions' "error".
    if (!m_backend.hasApiKey(request)) {
        refusal = FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
        return std::nullopt;
    }
    // The header is compared exactly, so "application/json; charset=utf-8" is refused with 415,
    // and GET calls must carry the header too, since every route goes through here.
    if (request.header("Content-Type") != "application/json") {
        refusal = cloudFunctionError(415, u"JSON attendu"_s);
        return std::nullopt;
    }
    // Leaves the session check, and any refusal it fills in, to the backend.
    return m_backend.authorizedUser(request, refusal);
}

FakeResponse FakeCloudFunctions::connectionsRoute(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> user = caller(request, refusal);
    if (!user)
        return refusal;
    const QJsonObject body = request.json().object();
    // A connection is identified by its platform and external id joined by a space, so pushing the
    // same pair again replaces the record.
    const QString key = body.value(u"platform"_s).toString() + u' ' + body.value(u"externalId"_s).toString();
    // A DELETE answers removed:true even when nothing matched the key.
    if (request.method == "DELETE") {
        m_connections[*user].remove(key);
        return FakeResponse::json(QJsonObject{{u"removed"_s, true}});
    }
    // Only a POST needs the token; the whole body, token included, becomes the stored record.
    if (body.value(u"token"_s).toString().isEmpty())
        return cloudFunctionError(400, u"token manquant"_s);
    m_connections[*user].insert(key, body);
    return FakeResponse::json(QJsonObject{{u"ok"_s, true}});
}

FakeResponse FakeCloudFunctions::projectSync(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> user = caller(request, refusal);
    if (!user)
        return refusal;
    const QJsonObject body = request.json().object();
    // Only the presence of a "projects" array is checked; the whole body replaces what the user
    // synced before.
    if (!body.value(u"projects"_s).isArray())
        return cloudFunctionError(400, u"projects manquant"_s);
    m_projects.insert(*user, body);
    return FakeResponse::json(QJsonObject{{u"ok"_s, true}});
}

FakeResponse FakeCloudFunctions::postsRoute(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> user = caller(request, refusal);
    if (!user)
        return refusal;
    // Taken by reference, so DELETE and POST change the stored map directly.
    QMap<QString, QJsonObject> &posts = m_posts[*user];
    if (request.method == "GET") {
        QJsonArray list;
        // Ids come out sorted, in the order of the QMap.
        for (auto it = posts.cbegin(); it != posts.cend(); ++it) {
            const QJsonObject state = m_states.value(*user).value(it.key());
            QJsonArray variants = state.value(u"variants"_s).toArray();
            // With no scripted state, each pushed variant is reported as pending on its platform;
            // a scripted state's variants are used as given, even if empty.
            if (state.isEmpty()) {
                for (const QJsonValue &variant : it->value(u"variants"_s).toArray())
                    variants.append(QJsonObject{{u"platform"_s, variant[u"platform"_s]}, {u"state"_s, u"pending"_s}});
            }
            // The status defaults to "scheduled" when no state was scripted, and last_error is
            // always null.
            list.append(QJsonObject{{u"id"_s, it.key()},
                                    {u"status"_s, state.value(u"status"_s).toString(u"scheduled"_s)},
                                    {u"variants"_s, variants},
                                    {u"last_error"_s, QJsonValue::Null}});
        }
        return FakeResponse::json(QJsonObject{{u"posts"_s, list}});
    }
    const QJsonObject body = request.json().object();
    const QString id = body.value(u"id"_s).toString();
    // DELETE and POST both need the id in a JSON body.
    if (id.isEmpty())
        return cloudFunctionError(400, u"id manquant"_s);
    if (request.method == "DELETE") {
        // Deleting drops the scripted state as well, so a post pushed again under the same id
        // starts out pending.
        if (posts.remove(id) == 0)
            return cloudFunctionError(404, u"not_found"_s);
        m_states[*user].remove(id);
        return FakeResponse::json(QJsonObject{{u"deleted"_s, true}});
    }
    // Every media entry must carry a non-empty url before anything is stored.
    for (const QJsonValue &medium : body.value(u"media"_s).toArray()) {
        if (medium[u"url"_s].toString().isEmpty())
            return cloudFunctionError(400, u"media sans adresse"_s);
    }
    // Pushing an existing id replaces the post but keeps any scripted state.
    posts.insert(id, body);
    return FakeResponse::json(QJsonObject{{u"ok"_s, true}});
}

FakeResponse FakeCloudFunctions::telegram(const FakeRequest &request)
{
    FakeResponse refusal;
    // Only the checks matter here; the Telegram data is shared by all users.
    if (!caller(request, refusal))
        return refusal;
    // Strips "/functions/v1/telegram-setup/", so "/functions/v1/telegram-setup/status" gives
    // "status".
    const QString action = request.path.mid(kCloudFunctionsBase.size() + QStringLiteral("telegram-setup/").size());
    const QJsonObject body = request.json().object();
    // Answers the scripted status as set, which is an empty object until setTelegramStatus() is
    // called.
    if (action == u"status" && request.method == "GET")
        return FakeResponse::json(m_telegramStatus);
    // Connecting needs a bot token, marks the status connected and then falls through to the
    // pairing answer below.
    if (action == u"connect" && request.method == "POST") {
        if (body.value(u"botToken"_s).toString().isEmpty())
            return cloudFunctionError(400, u"invalid_token"_s);
        m_telegramStatus.insert(u"connected"_s, true);
        ++m_pairings;
    }
    if ((action == u"connect" || action == u"pairing") && request.method == "POST") {
        ++m_pairings;
        // The code and the link carry the running m_pairings count, so successive answers differ.
        return FakeResponse::json(QJsonObject{{u"botUsername"_s, u"nova_bot"_s},
                                              {u"pairingCode"_s, u"code-%1"_s.arg(m_pairings)},
                                              {u"deepLink"_s, u"https://t.me/nova_bot?start=code-%1"_s.arg(m_pairings)},
                                              {u"expiresAt"_s, u"2026-05-04T16:10:00Z"_s}});
    }
    if (action == u"connect" && request.method == "DELETE") {
        m_telegramStatus.insert(u"connected"_s, false);
        return FakeResponse::json(QJsonObject{{u"disconnected"_s, true}});
    }
    // These actions only acknowledge, whatever the method.
    if (action == u"ai" || action == u"settings" || action == u"send-test")
        return FakeResponse::json(QJsonObject{{u"ok"_s, true}});
    if (action == u"messages" && request.method == "GET")
        return telegramMessages(request);
    if (action == u"proposals" && request.method == "GET")
        return telegramProposals(request);
    if (action == u"imported" && request.method == "POST")
        return telegramImported(request);
    return cloudFunctionError(404, u"unknown_action"_s);
}

FakeResponse FakeCloudFunctions::telegramMessages(const FakeRequest &request)
{
    // With no limit in the query, the value reads 0 and the page is empty.
    const int limit = request.query.queryItemValue(u"limit"_s).toInt();
    const bool hasBefore = request.query.hasQueryItem(u"before"_s);
    const qint64 before = request.query.queryItemValue(u"before"_s).toLongLong();
    QJsonArray page;
    // Messages are taken in the order the test set them; with before, only those whose id is
    // smaller count. Example: ids 9, 7, 5 with limit 2 and before 9 give 7 and 5.
    for (const QJsonObject &message : m_messages) {
        if (page.size() >= limit)
            break;
        if (!hasBefore || message.value(u"id"_s).toInteger() < before)
            page.append(message);
    }
    return FakeResponse::json(QJsonObject{{u"messages"_s, page}});
}

FakeResponse FakeCloudFunctions::telegramProposals(const FakeRequest &request)
{
    const int limit = request.query.queryItemValue(u"limit"_s).toInt();
    QJsonArray list;
    // Returns the first limit proposals that no claim has taken yet; the list itself is left
    // unchanged.
    for (const QJsonObject &proposal : std::as_const(m_proposals)) {
        if (list.size() < limit)
            list.append(proposal);
    }
    return FakeResponse::json(QJsonObject{{u"proposals"_s, list}});
}

FakeResponse FakeCloudFunctions::telegramImported(const FakeRequest &request)
{
    // A claim takes the named proposals nobody took yet, and those it took already when it is sent again; a caller
    // that names no claim claims for itself alone.
    const QJsonObject body = request.json().object();
    QString claim = body.value(u"claim"_s).toString();
    // The fallback name comes from the claimed count, so an unnamed call that takes nothing leaves
    // the next unnamed call the same name.
    if (claim.isEmpty())
        claim = u"unnamed-"_s + QString::number(m_claimed.size());
    QJsonArray taken;
    QJsonArray records;
    int updated = 0;
    QStringList named;
    for (const QJsonValue &id : body.value(u"ids"_s).toArray()) {
        // Non-text ids and ids repeated within one call are skipped.
        if (!id.isString() || named.contains(id.toString()))
            continue;
        named.append(id.toString());
        // Moves the first free proposal with this id into m_claimed under this claim.
        for (qsizetype i = 0; i < m_proposals.size(); ++i) {
            if (m_proposals.at(i).value(u"id"_s) == id) {
                m_claimed.append({claim, m_proposals.takeAt(i)});
                break;
            }
        }
        // updated counts the id once for each claimed entry, whoever owns it, while taken and
        // proposals keep only this claim's entries. Example: ids [a, b], with a held by claim x
        // and b free, sent as claim y: b moves to y, updated is 2 and taken is [b].
        for (const auto &[owner, proposal] : std::as_const(m_claimed)) {
            if (proposal.value(u"id"_s) != id)
                continue;
            ++updated;
            if (owner == claim) {
                taken.append(id);
                records.append(proposal);
            }
        }
    }
    return FakeResponse::json(QJsonObject{{u"updated"_s, updated}, {u"taken"_s, taken}, {u"proposals"_s, records}});
}

} // namespace vesko
