/*
 * Answers a test server's auth, REST, functions and storage requests from in-memory maps of users,
 * profiles, tokens and stored objects. The constructor binds each method and path on m_server to
 * one handler. Handlers first check the API key or a bearer access token, through hasApiKey or
 * authorizedUser, then read and change the shared maps. issueSession records an access token with
 * an expiry taken from m_clock, plus a refresh token. Refresh tokens are used once and are dropped
 * on logout, on account deletion or by revokeRefreshTokens. A media upload either stores its body
 * at once or hands out an upload token that storageUpload spends on one path.
 */
#include "support/FakeBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The status goes both into the body's numeric code and into the HTTP status, beside a textual
// error_code and the msg.
FakeResponse authError(int status, const QString &code, const QString &message)
{
    return FakeResponse::json(QJsonObject{{u"code"_s, status}, {u"error_code"_s, code}, {u"msg"_s, message}}, status);
}

// Function errors carry only an error field, so their shape differs from auth errors.
FakeResponse functionError(int status, const QString &message)
{
    return FakeResponse::json(QJsonObject{{u"error"_s, message}}, status);
}

// Converting to UTC first gives every timestamp the same zone and millisecond precision, whatever
// zone the clock returns.
QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// Without a clock, the current UTC time is used. The clock sets creation dates, session expiry and
// confirmation times. The storage route matches by prefix so that the object path after sign/
// reaches storageUpload.
FakeBackend::FakeBackend(std::function<QDateTime()> clock)
    : m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
{
    m_server.route("POST", u"/auth/v1/signup"_s).handle([this](const FakeRequest &r) { return signUp(r); });
    m_server.route("POST", u"/auth/v1/token"_s).handle([this](const FakeRequest &r) { return token(r); });
    m_server.route("GET", u"/auth/v1/user"_s).handle([this](const FakeRequest &r) { return getUser(r); });
    m_server.route("PUT", u"/auth/v1/user"_s).handle([this](const FakeRequest &r) { return putUser(r); });
    m_server.route("POST", u"/auth/v1/logout"_s).handle([this](const FakeRequest &r) { return logout(r); });
    m_server.route("POST", u"/auth/v1/recover"_s).handle([this](const FakeRequest &r) { return recover(r); });
    m_server.route("PATCH", u"/rest/v1/profiles"_s).handle([this](const FakeRequest &r) { return patchProfiles(r); });
    m_server.route("POST", u"/rest/v1/analytics_events"_s).handle([this](const FakeRequest &r) {
        return insertEvent(r);
    });
    m_server.route("POST", u"/functions/v1/media-upload"_s).handle([this](const FakeRequest &r) {
        return mediaUpload(r);
    });
    m_server.route("POST", u"/functions/v1/delete-account"_s).handle([this](const FakeRequest &r) {
        return deleteAccount(r);
    });
    m_server.routePrefix("PUT", u"/storage/v1/object/upload/sign/"_s).handle([this](const FakeRequest &r) {
        return storageUpload(r);
    });
}

// The result is the kind, the shared counter and eight characters of a random UUID, such as
// access-3- followed by those characters. The counter also numbers media paths, so one kind's
// numbers need not be consecutive.
QString FakeBackend::newToken(const char *kind)
{
    return QString::fromLatin1(kind) + u'-' + QString::number(++m_counter) + u'-'
           + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// The email is lowercased so lookups in any case match it, while the password is kept as given. A
// profile row with the id and display name is created beside the user. Nothing here checks for an
// existing email; signUp does that before calling.
QString FakeBackend::addUser(const QString &email, const QString &password, const QString &displayName, bool confirmed)
{
    User user{QUuid::createUuid().toString(QUuid::WithoutBraces),
              email.toLower(),
              password,
              displayName,
              confirmed,
              m_clock()};
    m_users.insert(user.id, user);
    m_profiles.insert(user.id, QJsonObject{{u"id"_s, user.id}, {u"display_name"_s, displayName}});
    return user.id;
}

// Returns a copy of the user, or nullopt for an unknown id.
std::optional<FakeBackend::User> FakeBackend::user(const QString &id) const
{
    const auto it = m_users.constFind(id);
    return it == m_users.constEnd() ? std::nullopt : std::optional<User>(*it);
}

// Scans every user and compares lowercased emails, so lookups ignore case.
std::optional<FakeBackend::User> FakeBackend::userByEmail(const QString &email) const
{
    for (const User &user : m_users) {
        if (user.email == email.toLower())
            return user;
    }
    return std::nullopt;
}

// The display name is nested under user_metadata; the password never appears in the answer.
QJsonObject FakeBackend::userJson(const User &user) const
{
    return QJsonObject{{u"id"_s, user.id},
                       {u"aud"_s, u"authenticated"_s},
                       {u"role"_s, u"authenticated"_s},
                       {u"email"_s, user.email},
                       {u"created_at"_s, isoDate(user.createdAt)},
                       {u"user_metadata"_s, QJsonObject{{u"display_name"_s, user.displayName}}}};
}

// The expiry is the clock plus m_lifetime seconds. With a lifetime of 3600 and a clock at 12:00,
// the token expires at 13:00, and expires_at holds those epoch seconds as a JSON number.
QJsonObject FakeBackend::issueSession(const QString &userId)
{
    const QString access = newToken("access");
    const QString refresh = newToken("refresh");
    const QDateTime expiry = m_clock().addSecs(m_lifetime);
    m_accessTokens.insert(access, {userId, expiry});
    m_refreshTokens.insert(refresh, userId);
    return QJsonObject{{u"access_token"_s, access},   {u"token_type"_s, u"bearer"_s},
                       {u"expires_in"_s, m_lifetime}, {u"expires_at"_s, double(expiry.toSecsSinceEpoch())},
                       {u"refresh_token"_s, refresh}, {u"user"_s, userJson(m_users.value(userId))}};
}

// Only refresh tokens go; access tokens already issued stay valid until they expire.
void FakeBackend::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

std::optional<QByteArray> FakeBackend::storedObject(const QString &path) const
{
    const auto it = m_objects.constFind(path);
    return it == m_objects.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
}

// The path is compared exactly, without its query, and matches keep the order in which m_server
// recorded them.
QList<FakeRequest> FakeBackend::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_server.requests()) {
        if (request.method == method && request.path == path)
            found << request;
    }
    return found;
}

// The apikey header must equal publishableKey byte for byte.
bool FakeBackend::hasApiKey(const FakeRequest &request) const
{
    return request.header("apikey") == publishableKey;
}

// Without a "Bearer " prefix the answer is 401. An unknown token, or one whose user was deleted,
// gets 403. An expired token also gets 403, and a token whose expiry equals the clock already
// counts as expired. On refusal, only `refusal` is set.
std::optional<QString> FakeBackend::authorizedUser(const FakeRequest &request, FakeResponse &refusal) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ")) {
        refusal = authError(401, u"no_authorization"_s, u"This endpoint requires a Bearer token"_s);
        return std::nullopt;
    }
    // Seven bytes skip the "Bearer " prefix.
    const QString token = QString::fromUtf8(authorization.mid(7));
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.constEnd() || !m_users.contains(it->first)) {
        refusal = authError(403, u"bad_jwt"_s,
                            u"invalid JWT: unable to parse or verify signature, token is malformed"_s);
        return std::nullopt;
    }
    if (it->second <= m_clock()) {
        refusal = authError(403, u"bad_jwt"_s,
                            u"invalid JWT: unable to parse or verify signature, token has invalid "
                            u"claims: token is expired"_s);
        return std::nullopt;
    }
    return it->first;
}

// The checks run in order: API key, then an @ in the email, then an existing account, then a
// password of at least six characters. When confirmation is required, the user is stored
// unconfirmed and answered without a session.
FakeResponse FakeBackend::signUp(const FakeRequest &request)
{
    if (!hasApiKey(request))
        return FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
    const QJsonObject body = request.json().object();
    const QString email = body.value(u"email"_s).toString().toLower();
    const QString password = body.value(u"password"_s).toString();
    if (!email.contains(u'@'))
        return authError(400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s);
    if (userByEmail(email))
        return authError(422, u"user_already_exists"_s, u"User already registered"_s);
    if (password.size() < 6)
        return authError(422, u"weak_password"_s, u"Password should be at least 6 characters."_s);
    const QString displayName = body.value(u"data"_s).toObject().value(u"display_name"_s).toString();
    const QString id = addUser(email, password, displayName, !m_confirmationRequired);
    if (m_confirmationRequired) {
        QJsonObject pending = userJson(m_users.value(id));
        pending.insert(u"confirmation_sent_at"_s, isoDate(m_clock()));
        return FakeResponse::json(pending);
    }
    return FakeResponse::json(issueSession(id));
}

// The grant comes from the query string, the credentials from the JSON body. m_oauthErrors
// switches failures to the OAuth error shape.
FakeResponse FakeBackend::token(const FakeRequest &request)
{
    if (!hasApiKey(request))
        return FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
    const QString grant = request.query.queryItemValue(u"grant_type"_s);
    const QJsonObject body = request.json().object();
    if (grant == u"password") {
        const std::optional<User> user = userByEmail(body.value(u"email"_s).toString());
        // The email matches in any case, but the password must match exactly.
        if (!user || user->password != body.value(u"password"_s).toString()) {
            if (m_oauthErrors)
                return FakeResponse::json(QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                                      {u"error_description"_s, u"Invalid login credentials"_s}},
                                          400);
            return authError(400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
        }
        // An unconfirmed user is refused only after the password has matched.
        if (!user->confirmed)
            return authError(400, u"email_not_confirmed"_s, u"Email not confirmed"_s);
        return FakeResponse::json(issueSession(user->id));
    }
    if (grant == u"refresh_token") {
        const QString refresh = body.value(u"refresh_token"_s).toString();
        const auto it = m_refreshTokens.constFind(refresh);
        if (it == m_refreshTokens.constEnd() || !m_users.contains(*it)) {
            if (m_oauthErrors)
                return FakeResponse::json(
                    QJsonObject{{u"error"_s, u"invalid_grant"_s}, {u"error_description"_s, u"Invalid Refresh Token"_s}},
                    400);
            return authError(400, u"refresh_token_not_found"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s);
        }
        // The user id is copied before removal, because `it` points into the map being changed.
        const QString userId = *it;
        m_refreshTokens.remove(refresh); // used once
        return FakeResponse::json(issueSession(userId));
    }
    // Any grant other than password or refresh_token ends here.
    return authError(400, u"unsupported_grant_type"_s, u"unsupported_grant_type"_s);
}

FakeResponse FakeBackend::getUser(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> id = authorizedUser(request, refusal);
    if (!id)
        return refusal;
    return FakeResponse::json(userJson(m_users.value(*id)));
}

// Either a weak password or an unchanged one gets 422 before anything is written, so the display
// name is left untouched too. If data is present without display_name, the name becomes empty.
FakeResponse FakeBackend::putUser(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> id = authorizedUser(request, refusal);
    if (!id)
        return refusal;
    User &user = m_users[*id];
    const QJsonObject body = request.json().object();
    if (body.contains(u"password"_s)) {
        const QString password = body.value(u"password"_s).toString();
        if (password.size() < 6)
            return authError(422, u"weak_password"_s, u"Password should be at least 6 characters."_s);
        if (password == user.password)
            return authError(422, u"same_password"_s, u"New password should be different from the old password."_s);
        user.password = password;
    }
    if (body.contains(u"data"_s))
        user.displayName = body.value(u"data"_s).toObject().value(u"display_name"_s).toString();
    return FakeResponse::json(userJson(user));
}

// Every refresh token of the user goes, not just the one behind the session. The access token used
// here stays valid until it expires.
FakeResponse FakeBackend::logout(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> id = authorizedUser(request, refusal);
    if (!id)
        return refusal;
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
        if (*it == *id)
            it = m_refreshTokens.erase(it);
        else
            ++it;
    }
    return FakeResponse::withStatus(204);
}

// Only the key and an @ are checked, and nothing is stored, so any well-formed email gets an empty
// object.
FakeResponse FakeBackend::recover(const FakeRequest &request)
{
    if (!hasApiKey(request))
        return FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
    if (!request.json().object().value(u"email"_s).toString().contains(u'@'))
        return authError(400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s);
    return FakeResponse::json(QJsonObject());
}

// Any auth failure gets one PostgREST-style 401 reading "JWT expired", whatever the reason.
FakeResponse FakeBackend::patchProfiles(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> id = authorizedUser(request, refusal);
    if (!id)
        return FakeResponse::json(QJsonObject{{u"code"_s, u"PGRST301"_s},
                                              {u"details"_s, QJsonValue::Null},
                                              {u"hint"_s, QJsonValue::Null},
                                              {u"message"_s, u"JWT expired"_s}},
                                  401);
    // The filter must be exactly eq. plus the caller's own id. Any other filter gets an empty
    // array, as if no row matched.
    const QString filter = request.query.queryItemValue(u"id"_s, QUrl::FullyDecoded);
    // Row-level security: a user sees and changes only their own row.
    if (filter != u"eq."_s + *id || !m_profiles.contains(*id))
        return FakeResponse::json(QJsonArray());
    QJsonObject row = m_profiles.value(*id);
    const QJsonObject changes = request.json().object();
    // Changed keys overwrite the row and other keys stay, so only the fields sent change.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        row.insert(it.key(), it.value());
    m_profiles.insert(*id, row);
    return FakeResponse::json(QJsonArray{row});
}

// A body that is not a JSON object, such as an array or unparseable text, gets 400. Events are
// kept in arrival order.
FakeResponse FakeBackend::insertEvent(const FakeRequest &request)
{
    if (!hasApiKey(request))
        return FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
    const QJsonDocument row = request.json();
    if (!row.isObject())
        return FakeResponse::json(QJsonObject{{u"code"_s, u"PGRST102"_s}, {u"message"_s, u"Empty or invalid json"_s}},
                                  400);
    m_events << row.object();
    return FakeResponse::withStatus(201);
}

FakeResponse FakeBackend::mediaUpload(const FakeRequest &request)
{
    // A missing header is checked first, so it gets its own body, apart from that of an invalid
    // token.
    if (!request.hasHeader("Authorization"))
        return FakeResponse::json(QJsonObject{{u"code"_s, 401}, {u"message"_s, u"Missing authorization header"_s}},
                                  401);
    FakeResponse refusal;
    const std::optional<QString> id = authorizedUser(request, refusal);
    if (!id)
        return functionError(401, u"Unauthorized"_s);
    const QByteArray type = request.header("Content-Type");
    const QString base = baseUrl().toString();
    // The JSON form only reserves a path and returns a signed URL; nothing is stored until
    // storageUpload spends the token. With image/png and a counter of 6, the path becomes the user
    // id followed by /7.png.
    if (type == "application/json") {
        const QString contentType = request.json().object().value(u"contentType"_s).toString();
        if (contentType.isEmpty())
            return functionError(400, u"contentType manquant"_s);
        const QString path = *id + u'/' + QString::number(++m_counter) + u'.' + contentType.section(u'/', 1);
        const QString uploadToken = newToken("upload");
        m_uploadTokens.insert(uploadToken, path);
        m_objectTypes.insert(path, contentType);
        return FakeResponse::json(QJsonObject{
            {u"path"_s, path},
            {u"publicUrl"_s, base + u"/storage/v1/object/public/media/"_s + path},
            {u"signedUrl"_s, base + u"/storage/v1/object/upload/sign/media/"_s + path + u"?token="_s + uploadToken}});
    }
    // Any other form stores the raw body at once, under a suffix taken from the Content-Type's
    // subtype.
    if (request.body.isEmpty())
        return functionError(400, u"Fichier vide"_s);
    const QString path = *id + u'/' + QString::number(++m_counter) + u'.' + QString::fromUtf8(type).section(u'/', 1);
    m_objects.insert(path, request.body);
    m_objectTypes.insert(path, QString::fromUtf8(type));
    return FakeResponse::json(
        QJsonObject{{u"path"_s, path}, {u"publicUrl"_s, base + u"/storage/v1/object/public/media/"_s + path}});
}

// The path after the media prefix must equal the path the token was issued for.
FakeResponse FakeBackend::storageUpload(const FakeRequest &request)
{
    const QString uploadToken = request.query.queryItemValue(u"token"_s);
    const QString path = request.path.mid(QStringLiteral("/storage/v1/object/upload/sign/media/").size());
    if (m_uploadTokens.value(uploadToken) != path)
        return FakeResponse::json(QJsonObject{{u"statusCode"_s, u"400"_s},
                                              {u"error"_s, u"InvalidSignature"_s},
                                              {u"message"_s, u"The signature is invalid"_s}},
                                  400);
    // Removing the token makes it single-use, so a second upload with it is refused.
    m_uploadTokens.remove(uploadToken);
    m_objects.insert(path, request.body);
    m_objectTypes.insert(path, QString::fromUtf8(request.header("Content-Type")));
    return FakeResponse::json(QJsonObject{{u"Key"_s, u"media/"_s + path}});
}

// The confirmation is lowercased before being compared with the stored email, which addUser
// already lowercased.
FakeResponse FakeBackend::deleteAccount(const FakeRequest &request)
{
    FakeResponse refusal;
    const std::optional<QString> id = authorizedUser(request, refusal);
    if (!id)
        return functionError(401, u"Unauthorized"_s);
    const QString confirmation = request.json().object().value(u"confirm"_s).toString();
    if (confirmation.toLower() != m_users.value(*id).email)
        return functionError(400, u"La confirmation ne correspond pas à l'adresse du compte."_s);
    // Access tokens stay in their map, but authorizedUser refuses them once the user is gone.
    m_users.remove(*id);
    m_profiles.remove(*id);
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
        if (*it == *id)
            it = m_refreshTokens.erase(it);
        else
            ++it;
    }
    return FakeResponse::json(QJsonObject{{u"deleted"_s, true}});
}

} // namespace vesko
