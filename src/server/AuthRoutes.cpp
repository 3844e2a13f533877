// Accounts and sessions: sign-up, the password and refresh-token grants, the user, sign-out, password recovery
// and the landing of e-mail links.
#include "server/BackendServer.h"
#include "server/JsonBytes.h"
#include "server/RefreshRotation.h"

#include "backend/AccountError.h"
#include "backend/AccountService.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr qsizetype authRoutesPasswordBytes = 1024;

QString authRoutesIso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString authRoutesNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ServerResponse authRoutesRateLimited()
{
    return authError(429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
}

// A refusal of the credentials' shape, or nothing when they pass the desktop's own rule.
std::optional<ServerResponse> authRoutesCheckCredentials(const QString &email, const QString &password)
{
    if (password.toUtf8().size() > authRoutesPasswordBytes)
        return authError(422, u"weak_password"_s, u"Password should be at most 1024 bytes."_s);
    try {
        validateCredentials(email, password);
    } catch (const AccountError &error) {
        if (error.kind() == AccountError::Kind::invalidEmail)
            return authError(400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s);
        return authError(422, u"weak_password"_s, u"Password should be at least 8 characters."_s);
    }
    return std::nullopt;
}

// An absent redirect_to passes, while a present one must equal authCallback exactly, so any other
// value, an empty one included, is refused before the route does any work.
bool authRoutesRedirectAllowed(const ServerRequest &request)
{
    const std::optional<QString> redirect = request.queryValue(u"redirect_to"_s);
    return !redirect || *redirect == BackendServer::authCallback;
}

} // namespace

// Reads the user's row and builds the public user object from it; an empty object comes back when
// no row exists.
QJsonObject BackendServer::userJson(const QString &userId)
{
    return userJson(userId, readUserRecord(*m_db, userId));
}

// The record is read by position: 0 is the e-mail, 1 the display name, 2 the locale, 3 the
// confirmed flag and 4 the creation time in epoch milliseconds. A missing record gives an empty
// object, so a session built for a deleted user carries an empty user.
QJsonObject BackendServer::userJson(const QString &userId, const std::optional<QVariantList> &record)
{
    if (!record)
        return {};
    const QVariantList &values = *record;
    QJsonObject user{{u"id"_s, userId},
                     {u"aud"_s, u"authenticated"_s},
                     {u"role"_s, u"authenticated"_s},
                     {u"email"_s, values[0].toString()},
                     {u"created_at"_s, authRoutesIso(values[4].toLongLong())},
                     {u"user_metadata"_s,
                      QJsonObject{{u"display_name"_s, values[1].toString()}, {u"locale"_s, values[2].toString()}}}};
    // email_confirmed_at appears only on confirmed accounts, and it carries the creation time,
    // since no separate confirmation time is read.
    if (values[3].toInt() != 0)
        user.insert(u"email_confirmed_at"_s, authRoutesIso(values[4].toLongLong()));
    return user;
}

// iat and exp are whole seconds, from integer division of the millisecond clock: now = 1 234 567
// ms gives iat 1234 and exp 1234 + accessTokenSeconds. sid names the sign_ins row that authorize
// checks for revocation on each later request.
QString BackendServer::accessToken(const QString &userId, const QString &signInId, qint64 now) const
{
    return m_signer.sign(QJsonObject{{u"sub"_s, userId},
                                     {u"sid"_s, signInId},
                                     {u"iat"_s, double(now / 1000)},
                                     {u"exp"_s, double(now / 1000 + accessTokenSeconds)},
                                     {u"aud"_s, u"authenticated"_s},
                                     {u"role"_s, u"authenticated"_s}});
}

// The refresh token is random and only its digest is stored, so the plain value exists only in the
// returned session. expiresAt comes from the same now as the access token's exp, so the two always
// agree.
BackendServer::IssuedSession BackendServer::issueTokens(const QString &userId, const QString &signInId)
{
    const qint64 now = nowMs();
    IssuedSession session{userId, accessToken(userId, signInId, now), ServerCrypto::randomToken(),
                          now / 1000 + accessTokenSeconds};
    m_db->run(u"INSERT INTO refresh_tokens (token_hash, user_id, sign_in_id, created_at) VALUES (?, ?, ?, ?)"_s,
              {ServerCrypto::digest(session.refreshToken), userId, signInId, now});
    return session;
}

// Builds the same members that sessionBytes writes by hand, with the user read again from the
// database.
QJsonObject BackendServer::sessionJson(const IssuedSession &session)
{
    return QJsonObject{{u"access_token"_s, session.accessToken},   {u"token_type"_s, u"bearer"_s},
                       {u"expires_in"_s, accessTokenSeconds},      {u"expires_at"_s, double(session.expiresAt)},
                       {u"refresh_token"_s, session.refreshToken}, {u"user"_s, userJson(session.userId)}};
}

// The members in QJsonObject's order (sorted keys), whole seconds written as integers as Qt writes them.
QByteArray BackendServer::sessionBytes(const IssuedSession &session, const QJsonObject &userRecord)
{
    // The user object is serialized once and spliced in verbatim, so its bytes match what
    // QJsonDocument would write for it.
    const QByteArray user = QJsonDocument(userRecord).toJson(QJsonDocument::Compact);
    QByteArray out;
    // The extra 128 bytes are headroom for the fixed keys, quotes and two numbers; if it falls
    // short, the appends below simply grow the array.
    out.reserve(session.accessToken.size() + session.refreshToken.size() + user.size() + 128);
    out.append("{\"access_token\":");
    appendJsonString(out, QStringView(session.accessToken));
    // expires_at and expires_in go out as plain integers, the form Qt gives whole-valued doubles,
    // so both session builders produce equal text.
    out.append(",\"expires_at\":").append(QByteArray::number(session.expiresAt));
    out.append(",\"expires_in\":").append(QByteArray::number(accessTokenSeconds));
    out.append(",\"refresh_token\":");
    appendJsonString(out, QStringView(session.refreshToken));
    out.append(",\"token_type\":\"bearer\",\"user\":").append(user).append('}');
    return out;
}

QJsonObject BackendServer::issueSession(const QString &userId, const QString &signInId)
{
    return sessionJson(issueTokens(userId, signInId));
}

// The sign-in row and its refresh token are written in one transaction, so both are kept together
// and the refresh token always refers to an existing sign-in.
QJsonObject BackendServer::newSignIn(const QString &userId)
{
    QJsonObject session;
    m_db->transaction([&] {
        const QString signInId = authRoutesNewId();
        m_db->exec(u"INSERT INTO sign_ins (id, user_id, created_at) VALUES (?, ?, ?)"_s, {signInId, userId, nowMs()});
        session = issueSession(userId, signInId);
    });
    return session;
}

// The steps run in a fixed order: the API key, redirect_to, the credentials' shape, the
// per-address and per-e-mail rate limits, a check for a live account, the password hash (which may
// wait in the work queue), then the account's insertion. After that, either an immediate session
// is returned or the confirmation mail is sent under a renewable lease.
QCoro::Task<ServerResponse> BackendServer::signUp(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    if (!authRoutesRedirectAllowed(request))
        co_return authError(400, u"validation_failed"_s, u"redirect_to is not allowed"_s);
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    // The address is trimmed and lowercased, so differently cased spellings map to one account and
    // one rate bucket.
    const QString email = body.value(u"email"_s).toString().trimmed().toLower();
    const QString password = body.value(u"password"_s).toString();
    if (const auto refusal = authRoutesCheckCredentials(email, password))
        co_return *refusal;
    // The per-e-mail bucket is counted only when the address limit passes, because || stops at the
    // first refusal.
    if (!allowAddress(request, u"auth"_s) || !allow(u"signup:email:"_s + email, m_config.rateLimitPerEmail))
        co_return authRoutesRateLimited();
    // Checked again inside the transaction: hashing awaits, so another sign-up for the same
    // address may have committed meanwhile.
    const auto exists = [this, &email] {
        return m_db->scalar(u"SELECT id FROM users WHERE email = ?"_s, {email}).has_value();
    };
    // An unconfirmed account whose confirmation mail never left, past the time its sign-up was kept for, is no
    // account: its place is taken below.
    if (m_db->scalar(u"SELECT id FROM users WHERE email = ? AND (confirmed <> 0 OR confirmation_due IS NULL "
                     u"OR confirmation_due > ?)"_s,
                     {email, nowMs()}))
        co_return authError(422, u"user_already_exists"_s, u"User already registered"_s);
    // The hash's turn, kept for the confirmation mail: the sign-up does not queue again for it.
    WorkQueue::Turn place;
    // A refusal from the queue is returned unchanged. On success, place keeps the turn so that the
    // confirmation mail can reuse it further down.
    const std::variant<QString, ServerResponse> made = co_await m_checks.hash(WorkQueue::Client::of(request), password,
                                                                              &place);
    if (const auto *refusal = std::get_if<ServerResponse>(&made))
        co_return *refusal;
    const QString hash = std::get<QString>(made);
    const QJsonObject data = body.value(u"data"_s).toObject();
    // The display name is trimmed and cut to 200 characters and the locale to 20; a missing data
    // object yields empty strings for both.
    const QString displayName = data.value(u"display_name"_s).toString().trimmed().left(200);
    const QString locale = data.value(u"locale"_s).toString().left(20);
    const QString userId = authRoutesNewId();
    bool created = false;
    m_db->transaction([&] {
        const qint64 now = nowMs();
        // Unconfirmed accounts for this address whose lease has lapsed are removed first, the same
        // ones the check above ignored, so the insert below can take their place.
        takeBackSignUps(u"email = ? AND confirmation_due <= ?"_s, {email, now});
        if (exists())
            return;
        // With confirmation on, the account gets a lease and confirmed 0; otherwise the due time
        // is NULL and confirmed is 1. For example, a 600-second lease gives a due time of now +
        // 600 000 ms.
        const QVariant due = m_config.confirmEmail ? QVariant(now + qint64(confirmationLeaseSeconds) * 1000)
                                                   : QVariant();
        m_db->exec(u"INSERT INTO users (id, email, password_hash, display_name, locale, confirmed, created_at, "
                   u"confirmation_due) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                   {userId, email, hash, displayName, locale, m_config.confirmEmail ? 0 : 1, now, due});
        m_db->exec(u"INSERT INTO profiles (user_id, display_name, updated_at) VALUES (?, ?, ?)"_s,
                   {userId, displayName, now});
        created = true;
    });
    // created stays false only when exists() found the address inside the transaction, that is, a
    // concurrent sign-up won the race.
    if (!created)
        co_return authError(422, u"user_already_exists"_s, u"User already registered"_s);
    // Without e-mail confirmation, the new account is signed in at once and its session is
    // returned.
    if (!m_config.confirmEmail) {
        ServerResponse answer = ServerResponse::json(newSignIn(userId));
        answer.userId = userId;
        co_return answer;
    }
    // The account is written: its confirmation mail is sent even if the client goes while the mail waits its turn.
    // Whatever keeps the mail from leaving takes the account back (see PendingConfirmations), so that the same
    // sign-up can be made again.
    m_owedConfirmations.insert(userId, false);
    // WhenGone::keep lets the mail wait on after the client disconnects, and the turn kept from
    // hashing is passed on. If the queue refuses, the account is deleted so the address can sign
    // up again.
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_queue.turn(
        WorkQueue::Client::of(request), WorkQueue::Kind::mail, WorkQueue::WhenGone::keep, std::move(place));
    if (const auto *refusal = std::get_if<ServerResponse>(&turn)) {
        m_owedConfirmations.remove(userId);
        takeBackSignUps(u"id = ?"_s, {userId});
        co_return *refusal;
    }
    // Kept for the relay's answer; gone if its time passed and the address signed up again meanwhile.
    if (m_db->run(u"UPDATE users SET confirmation_due = ? WHERE id = ? AND confirmation_due IS NOT NULL"_s,
                  {nowMs() + qint64(confirmationLeaseSeconds) * 1000, userId})
        != 1) {
        // When no row was updated, the lease had lapsed and the account was removed, possibly
        // replaced by a newer sign-up, so this request answers as a duplicate.
        m_owedConfirmations.remove(userId);
        co_return authError(422, u"user_already_exists"_s, u"User already registered"_s);
    }
    // The flag turns true once the lease is renewed and the send is about to begin.
    m_owedConfirmations.insert(userId, true);
    // QPointer becomes null if the server is destroyed during the await, after which no member may
    // be touched.
    const QPointer<BackendServer> alive(this);
    const bool sent = co_await sendLink(userId, email, u"signup"_s);
    if (!alive) // stopped while the relay answered: the next start settles the account
        co_return ServerResponse::busy();
    // The entry is dropped as soon as the send has an outcome, whichever way it went.
    m_owedConfirmations.remove(userId);
    if (!sent) {
        // A failed send deletes the account, so the same sign-up can be tried again.
        takeBackSignUps(u"id = ?"_s, {userId});
        co_return authError(500, u"email_send_failed"_s, u"Error sending confirmation email"_s);
    }
    // A NULL due time makes the account count as live in the check at the top, and no lease expiry
    // can take it back.
    m_db->run(u"UPDATE users SET confirmation_due = NULL WHERE id = ?"_s, {userId});
    QJsonObject pending = userJson(userId);
    // No session is returned here: the client gets the unconfirmed user and the time the mail was
    // sent.
    pending.insert(u"confirmation_sent_at"_s, authRoutesIso(nowMs()));
    co_return ServerResponse::json(pending);
}

// The grant is chosen from the query string, not the body; a missing or unknown grant_type gets
// 400 unsupported_grant_type.
QCoro::Task<ServerResponse> BackendServer::token(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    const QString grant = request.queryValue(u"grant_type"_s).value_or(QString());
    if (grant == u"password")
        co_return co_await passwordGrant(std::move(request));
    if (grant == u"refresh_token") {
        co_return co_await refreshGrant(std::move(request));
    }
    co_return authError(400, u"unsupported_grant_type"_s, u"unsupported_grant_type"_s);
}

QCoro::Task<ServerResponse> BackendServer::passwordGrant(ServerRequest request)
{
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    const QString email = body.value(u"email"_s).toString().trimmed().toLower();
    const QString password = body.value(u"password"_s).toString();
    // Only failed passwords count, per address and e-mail: others' wrong guesses never lock the owner out. Each
    // attempt is counted before its hash is checked, so that guesses sent at once are held to the limit too (by
    // every instance sharing the database); the right password gives its count back.
    const QString failures = u"auth:failed:"_s + ConnectionWatch::addressGroup(request.peer) + u':' + email;
    // The window is fixed at counting time, so giveBack decrements the row this attempt was
    // counted in, even if hashing outlasts the window.
    const qint64 window = rateWindowStart(nowMs());
    if (!allowAddress(request, u"auth"_s) || !allow(failures, m_config.rateLimitPerEmail))
        co_return authRoutesRateLimited();
    const auto giveBack = [this, &failures, window] {
        // The hits > 0 guard keeps a count from going below zero when it is given back.
        m_db->exec(u"UPDATE rate_limits SET hits = hits - 1 WHERE bucket = ? AND window_start = ? AND hits > 0"_s,
                   {failures, window});
    };
    const ServerResponse invalid = authError(400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
    // Empty or overlong input is refused without hashing, and its count is kept as a failed guess.
    if (email.isEmpty() || password.isEmpty() || password.toUtf8().size() > authRoutesPasswordBytes)
        co_return invalid;
    // An unknown address gives the same answer as a wrong password, and its count is kept.
    QSqlQuery query = m_db->exec(u"SELECT id, password_hash, confirmed FROM users WHERE email = ?"_s, {email});
    if (!query.next())
        co_return invalid;
    const QString userId = query.value(0).toString();
    const QString hash = query.value(1).toString();
    const bool confirmed = query.value(2).toInt() != 0;
    // The statement is released before the await, so it is not held open while the hash is
    // checked.
    query.finish();
    const std::variant<bool, ServerResponse> checked = co_await m_checks.verify(WorkQueue::Client::of(request), hash,
                                                                                password);
    // A check the queue refused was no guess: its count is given back, as the right password's is.
    if (const auto *refusal = std::get_if<ServerResponse>(&checked)) {
        giveBack();
        co_return *refusal;
    }
    // A wrong password keeps its count in the failures bucket.
    if (!std::get<bool>(checked))
        co_return invalid;
    giveBack();
    // The password was right, so its count has already been returned; an unconfirmed account still
    // gets no session.
    if (!confirmed)
        co_return authError(400, u"email_not_confirmed"_s, u"Email not confirmed"_s);
    if (!m_db->scalar(u"SELECT id FROM users WHERE id = ?"_s, {userId})) // deleted while hashing
        co_return invalid;
    ServerResponse answer = ServerResponse::json(newSignIn(userId));
    answer.userId = userId;
    co_return answer;
}

// The grant's statements run on a connection and thread of their own (see RefreshRotation): while they run, the Qt
// thread reads and answers the next requests.
QCoro::Task<ServerResponse> BackendServer::refreshGrant(ServerRequest request)
{
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    // The successor token is made here, and only its digest and a sealed copy cross to the grant
    // thread.
    const QString token = body.value(u"refresh_token"_s).toString();
    const QString successor = ServerCrypto::randomToken();
    RefreshRequest rotation;
    rotation.now = nowMs();
    rotation.rateBucket = u"refresh:ip:"_s + ConnectionWatch::addressGroup(request.peer);
    rotation.rateWindowStart = rateWindowStart(rotation.now);
    rotation.rateLimit = m_config.rateLimitPerAddress;
    // An empty token leaves tokenHash unset in the request passed to rotateRefreshToken.
    if (!token.isEmpty())
        rotation.tokenHash = ServerCrypto::digest(token);
    rotation.successorHash = ServerCrypto::digest(successor);
    rotation.successorSealed = m_box.seal(successor.toUtf8());
    rotation.graceMs = qint64(refreshGraceSeconds) * 1000;
    // Made in a statement of its own, never inside the co_await expression: GCC 12 destroys such temporaries of a
    // coroutine twice.
    DatabaseCall<RefreshOutcome> work = m_grantThread.call(
        [box = &m_box, rotation](Database &db) { return rotateRefreshToken(db, *box, rotation); });
    const RefreshOutcome outcome = co_await work;
    // Each refusal kind maps to its own error; rotated and successorAgain both go on to issue a
    // session.
    switch (outcome.kind) {
    case RefreshOutcome::Kind::rateLimited:
        co_return authRoutesRateLimited();
    case RefreshOutcome::Kind::notFound:
        co_return authError(400, u"refresh_token_not_found"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s);
    case RefreshOutcome::Kind::reused:
        co_return authError(400, u"refresh_token_already_used"_s, u"Invalid Refresh Token: Already Used"_s);
    case RefreshOutcome::Kind::rotated:
    case RefreshOutcome::Kind::successorAgain:
        break;
    }
    // After a plain rotation the new token is the one made above; for successorAgain the outcome
    // supplies the token that was issued earlier.
    const QString live = outcome.kind == RefreshOutcome::Kind::rotated ? successor
                                                                       : QString::fromUtf8(outcome.successor);
    // The access token uses rotation.now, the same instant the rotation ran with. No refresh row
    // is written here, because rotateRefreshToken already stored the successor's digest.
    const IssuedSession session{outcome.userId, accessToken(outcome.userId, outcome.signInId, rotation.now), live,
                                rotation.now / 1000 + accessTokenSeconds};
    // The user comes from the outcome's record, so the Qt thread makes no further database read
    // for it.
    ServerResponse answer = ServerResponse::jsonText(sessionBytes(session, userJson(outcome.userId, outcome.user)));
    answer.userId = outcome.userId;
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::getUser(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    const auto caller = authorize(request, ErrorStyle::auth);
    if (const auto *refusal = std::get_if<ServerResponse>(&caller))
        co_return *refusal;
    const QString userId = std::get<Caller>(caller).userId;
    ServerResponse answer = ServerResponse::json(userJson(userId));
    answer.userId = userId;
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::putUser(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    const auto authorized = authorize(request, ErrorStyle::auth);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const Caller caller = std::get<Caller>(authorized);
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    std::optional<QString> newHash;
    // The password is handled only when the key is present; a body carrying only data skips
    // hashing entirely.
    if (body.contains(u"password"_s)) {
        const QString password = body.value(u"password"_s).toString();
        // The credentials are checked against the e-mail that authorize read from the database,
        // not anything in the body.
        if (const auto refusal = authRoutesCheckCredentials(caller.email, password))
            co_return *refusal;
        const std::optional<QVariant> current = m_db->scalar(u"SELECT password_hash FROM users WHERE id = ?"_s,
                                                             {caller.userId});
        // The row may have been deleted since authorize read it; that case gets 404.
        if (!current)
            co_return authError(404, u"user_not_found"_s, u"User not found"_s);
        const WorkQueue::Client client = WorkQueue::Client::of(request, caller.userId);
        // The check's turn, kept for the new hash: the change does not queue again for its second half.
        WorkQueue::Turn place;
        // Verifying the new password against the stored hash detects reuse of the current password
        // before a new hash is made.
        const std::variant<bool, ServerResponse> same = co_await m_checks.verify(client, current->toString(), password,
                                                                                 &place);
        if (const auto *refusal = std::get_if<ServerResponse>(&same))
            co_return *refusal;
        if (std::get<bool>(same))
            co_return authError(422, u"same_password"_s, u"Le nouveau mot de passe doit être différent de l’ancien."_s);
        // Hashing reuses the turn taken by the verification above.
        const std::variant<QString, ServerResponse> made = co_await m_checks.hash(client, password, &place);
        if (const auto *refusal = std::get_if<ServerResponse>(&made))
            co_return *refusal;
        newHash = std::get<QString>(made);
    }
    // The password and profile changes are committed together; any other sign-in of the account is
    // revoked, while the caller's own stays live.
    m_db->transaction([&] {
        const qint64 now = nowMs();
        if (newHash) {
            m_db->exec(u"UPDATE users SET password_hash = ? WHERE id = ?"_s, {*newHash, caller.userId});
            // A new password ends the other sign-ins.
            m_db->exec(u"UPDATE sign_ins SET revoked = 1 WHERE user_id = ? AND id <> ?"_s,
                       {caller.userId, caller.signInId});
        }
        if (body.contains(u"data"_s)) {
            const QJsonObject data = body.value(u"data"_s).toObject();
            // The display name is kept in both users and profiles, so both are updated in the same
            // transaction.
            if (data.contains(u"display_name"_s)) {
                const QString name = data.value(u"display_name"_s).toString().trimmed().left(200);
                m_db->exec(u"UPDATE users SET display_name = ? WHERE id = ?"_s, {name, caller.userId});
                m_db->exec(u"UPDATE profiles SET display_name = ?, updated_at = ? WHERE user_id = ?"_s,
                           {name, now, caller.userId});
            }
            if (data.contains(u"locale"_s))
                m_db->exec(u"UPDATE users SET locale = ? WHERE id = ?"_s,
                           {data.value(u"locale"_s).toString().left(20), caller.userId});
        }
    });
    ServerResponse answer = ServerResponse::json(userJson(caller.userId));
    answer.userId = caller.userId;
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::logout(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    const auto authorized = authorize(request, ErrorStyle::auth);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const Caller caller = std::get<Caller>(authorized);
    // Only scope=local revokes just this sign-in; any other or absent scope revokes every sign-in
    // of the user, so authorize refuses their access tokens from then on.
    if (request.queryValue(u"scope"_s) == u"local"_s)
        m_db->exec(u"UPDATE sign_ins SET revoked = 1 WHERE id = ?"_s, {caller.signInId});
    else
        m_db->exec(u"UPDATE sign_ins SET revoked = 1 WHERE user_id = ?"_s, {caller.userId});
    ServerResponse answer = ServerResponse::empty(204);
    answer.userId = caller.userId;
    co_return answer;
}

QCoro::Task<bool> BackendServer::sendLink(QString userId, QString email, QString kind)
{
    // With no mailer configured, no link row is written and false is returned.
    if (!m_mail)
        co_return false;
    const QString token = ServerCrypto::randomToken();
    // Only the digest of the link token is stored, with its kind and an expiry emailLinkSeconds
    // ahead; verifyLink looks the link up by the same digest.
    m_db->exec(u"INSERT INTO email_links (token_hash, user_id, kind, expires_at) VALUES (?, ?, ?, ?)"_s,
               {ServerCrypto::digest(token), userId, kind, nowMs() + qint64(emailLinkSeconds) * 1000});
    QUrl link = publicUrl();
    link.setPath(u"/auth/v1/verify"_s);
    QUrlQuery query;
    query.addQueryItem(u"token"_s, token);
    query.addQueryItem(u"type"_s, kind);
    // authCallback is percent-encoded before being added as the redirect_to item.
    query.addQueryItem(u"redirect_to"_s, QString::fromLatin1(QUrl::toPercentEncoding(authCallback)));
    link.setQuery(query);
    const bool signup = kind == u"signup";
    const QString subject = signup ? u"Confirme ton adresse e-mail"_s : u"Réinitialise ton mot de passe"_s;
    const QString text = (signup ? u"Bienvenue ! Pour confirmer ton adresse, ouvre ce lien :\n\n"_s
                                 : u"Pour choisir un nouveau mot de passe, ouvre ce lien :\n\n"_s)
                         + link.toString(QUrl::FullyEncoded)
                         + u"\n\nSi tu n'es pas à l'origine de cette demande, ignore ce message."_s;
    // A copy: the server may go while the relay answers.
    const MailSender send = m_mail;
    co_return co_await send(email, subject, text);
}

QCoro::Task<ServerResponse> BackendServer::recover(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    if (!authRoutesRedirectAllowed(request))
        co_return authError(400, u"validation_failed"_s, u"redirect_to is not allowed"_s);
    const QString email = request.jsonObject().value_or(QJsonObject()).value(u"email"_s).toString().trimmed().toLower();
    // Only the presence of '@' is checked here, a looser test than sign-up's validateCredentials.
    if (!email.contains(u'@'))
        co_return authError(400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s);
    if (!allowAddress(request, u"auth"_s) || !allow(u"recover:email:"_s + email, m_config.rateLimitPerEmail))
        co_return authRoutesRateLimited();
    // Without SMTP the route answers 503 before queueing, for known and unknown addresses alike.
    if (!m_mail)
        co_return authError(503, u"email_unavailable"_s,
                            u"Ce serveur n'envoie pas d'e-mails : demande à son administrateur de configurer SMTP."_s);
    // The mail's turn first, for any address, so that the queue's answers do not tell which have an account. Nothing
    // is written before it comes: a client gone meanwhile takes its request with it.
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_queue.turn(
        WorkQueue::Client::of(request), WorkQueue::Kind::mail, WorkQueue::WhenGone::drop);
    if (const auto *refusal = std::get_if<ServerResponse>(&turn))
        co_return *refusal;
    // The account is looked up only after the turn has come, so queue refusals and delays are the
    // same whether or not the address exists.
    const std::optional<QVariant> userId = m_db->scalar(u"SELECT id FROM users WHERE email = ?"_s, {email});
    // Whether or not the account exists, a successful request ends in the same empty JSON object.
    if (!userId) // an unknown address is not revealed
        co_return ServerResponse::json(QJsonObject());
    const bool sent = co_await sendLink(userId->toString(), email, u"recovery"_s);
    if (!sent)
        co_return authError(502, u"email_send_failed"_s, u"Error sending recovery email"_s);
    co_return ServerResponse::json(QJsonObject());
}

QCoro::Task<ServerResponse> BackendServer::verifyLink(ServerRequest request)
{
    // No API key is required here, unlike the other routes in this file.
    if (!authRoutesRedirectAllowed(request))
        co_return authError(400, u"validation_failed"_s, u"redirect_to is not allowed"_s);
    const QString token = request.queryValue(u"token"_s).value_or(QString());
    const QString kind = request.queryValue(u"type"_s).value_or(QString());
    std::optional<QString> userId;
    QJsonObject session;
    m_db->transaction([&] {
        // The link must match the kind from the query, be unused and be unexpired; an empty token
        // is refused whatever the lookup finds.
        QSqlQuery row = m_db->exec(u"SELECT user_id FROM email_links WHERE token_hash = ? AND kind = ? AND used = 0 "
                                   u"AND expires_at > ?"_s,
                                   {ServerCrypto::digest(token), kind, nowMs()});
        if (token.isEmpty() || !row.next())
            return;
        userId = row.value(0).toString();
        // Marking the link used makes a second click fail with the otp_expired redirect.
        m_db->exec(u"UPDATE email_links SET used = 1 WHERE token_hash = ?"_s, {ServerCrypto::digest(token)});
        // Any accepted link, whether signup or recovery, marks the account confirmed.
        m_db->exec(u"UPDATE users SET confirmed = 1 WHERE id = ?"_s, {*userId});
        const QString signInId = authRoutesNewId();
        m_db->exec(u"INSERT INTO sign_ins (id, user_id, created_at) VALUES (?, ?, ?)"_s, {signInId, *userId, nowMs()});
        session = issueSession(*userId, signInId);
    });
    // The tokens travel in the URL fragment after '#', not in the query string.
    QUrlQuery fragment;
    if (userId) {
        for (const QString &key : {u"access_token"_s, u"refresh_token"_s, u"token_type"_s})
            fragment.addQueryItem(key, session.value(key).toString());
        fragment.addQueryItem(u"expires_in"_s, QString::number(accessTokenSeconds));
        // expires_at is held as a double in the session object and turned back into an integer for
        // the URL.
        fragment.addQueryItem(u"expires_at"_s, QString::number(qint64(session.value(u"expires_at"_s).toDouble())));
        fragment.addQueryItem(u"type"_s, kind);
    } else {
        fragment.addQueryItem(u"error"_s, u"access_denied"_s);
        fragment.addQueryItem(u"error_code"_s, u"otp_expired"_s);
        fragment.addQueryItem(u"error_description"_s, u"Email+link+is+invalid+or+has+expired"_s);
    }
    // Both outcomes redirect with 303 to authCallback, and no-store keeps the token-bearing
    // Location out of caches.
    ServerResponse answer = ServerResponse::empty(303);
    answer.withHeader("Location"_ba, (authCallback + u'#' + fragment.toString(QUrl::FullyEncoded)).toUtf8());
    answer.withHeader("Cache-Control"_ba, "no-store"_ba);
    answer.userId = userId.value_or(QString());
    co_return answer;
}

} // namespace vesko
