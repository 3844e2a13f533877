// SupabaseClient: authentication and the session (sign-up, sign-in, refresh, sign-out, user update, e-mail links,
// account deletion).
#include "backend/SupabaseClient.h"

#include "backend/BackendLog.h"
#include "backend/NetworkError.h"
#include "backend/SupabaseError.h"
#include "backend/SupabaseSessionStore.h"
#include "backend/TextRules.h"
#include "model/PreferredLanguage.h"

#include <QHash>
#include <QJsonDocument>
#include <QStringDecoder>

#include <cctype>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The backend refused the refresh token itself: the session is over.
bool isRefusedRefresh(const SupabaseError &error)
{
    return error.kind() == SupabaseError::Kind::api && (error.status() == 400 || error.status() == 401);
}

constexpr qint64 kDefaultLifetimeMs = 3600 * 1000;

// Percent-decodes `value`; keeps it as it is when a "%" is not followed by two hexadecimal digits or the bytes are
// no UTF-8.
QString percentDecodedOrSame(const QString &value)
{
    const QByteArray raw = value.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '%')
            continue;
        if (i + 2 >= raw.size() || !isxdigit(uchar(raw.at(i + 1))) || !isxdigit(uchar(raw.at(i + 2))))
            return value;
        i += 2;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(decoded);
    return utf8.hasError() ? value : text;
}

// The backend's error text from a link, which any page may have written: one line of plain text, at most 300
// characters, that no view can take for markup (angle brackets become single guillemets) and whose direction no
// control character can reverse.
QString plainDescription(const QString &raw)
{
    constexpr qsizetype kMaxLength = 300;
    QString text;
    text.reserve(qMin(raw.size(), kMaxLength + 1));
    for (const QChar c : raw) {
        if (c == u'+' || c == u'\n' || c == u'\r' || c == u'\t')
            text += u' ';
        else if (c == u'<')
            text += QChar(0x2039);
        else if (c == u'>')
            text += QChar(0x203A);
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        else
            text += c;
    }
    text = text.simplified();
    if (text.size() > kMaxLength) {
        qsizetype cut = kMaxLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    return text;
}

// The name/value pairs of an e-mail link: its fragment when it has one (even empty), else its query.
QHash<QString, QString> linkParameters(const QUrl &url)
{
    QString text;
    if (url.hasFragment())
        text = url.fragment(QUrl::FullyEncoded);
    else if (url.hasQuery())
        text = url.query(QUrl::FullyEncoded);
    QHash<QString, QString> parameters;
    for (const QString &part : text.split(u'&', Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        while (start < part.size() && part.at(start) == u'=')
            ++start;
        const qsizetype equals = part.indexOf(u'=', start);
        if (equals < 0)
            continue;
        const QString value = part.mid(equals + 1);
        if (value.isEmpty())
            continue;
        // The last of repeated names wins.
        parameters.insert(part.mid(start, equals - start), percentDecodedOrSame(value));
    }
    return parameters;
}

} // namespace

SupabaseUser SupabaseClient::parseUser(const QJsonObject &user)
{
    return SupabaseUser::fromBackend(user);
}

SupabaseSession SupabaseClient::parseSession(const QJsonObject &answer) const
{
    const QJsonValue access = answer.value(u"access_token"_s);
    const QJsonValue refresh = answer.value(u"refresh_token"_s);
    const QJsonValue user = answer.value(u"user"_s);
    if (!access.isString() || !refresh.isString() || !user.isObject())
        throw SupabaseError::invalidResponse();
    SupabaseSession session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    // The lifetime counted from this computer's clock: the absolute "expires_at" is the server's clock, and a clock
    // here minutes behind it would keep sending a token the server already finds expired.
    const QJsonValue expiresAt = answer.value(u"expires_at"_s);
    const QJsonValue expiresIn = answer.value(u"expires_in"_s);
    if (const auto lifetime = expiresIn.isDouble() ? boundedMilliseconds(expiresIn.toDouble()) : std::nullopt) {
        session.expiresAt = m_clock().addMSecs(*lifetime);
    } else if (const auto at = expiresAt.isDouble() ? boundedMilliseconds(expiresAt.toDouble()) : std::nullopt) {
        session.expiresAt = QDateTime::fromMSecsSinceEpoch(*at, Qt::UTC);
    } else {
        session.expiresAt = m_clock().addMSecs(kDefaultLifetimeMs);
    }
    session.user = parseUser(user.toObject());
    return session;
}

void SupabaseClient::hold(const std::optional<SupabaseSession> &session)
{
    m_session = session;
    m_store.save(session);
}

void SupabaseClient::holdNewSession(const SupabaseSession &session, quint64 signOutsAtStart)
{
    if (m_signOuts != signOutsAtStart)
        throw SupabaseError::notSignedIn();
    ++m_generation;
    m_refresh.reset();
    hold(session);
}

void SupabaseClient::clearSession()
{
    ++m_signOuts;
    ++m_generation;
    m_refresh.reset();
    hold(std::nullopt);
}

QCoro::Task<SupabaseClient::SignUpResult> SupabaseClient::signUp(QString email, QString password, QString displayName)
{
    const quint64 signOuts = m_signOuts;
    const QJsonObject data{{u"display_name"_s, displayName}, {u"locale"_s, preferredLanguageCode()}};
    const QJsonObject body{{u"email"_s, email}, {u"password"_s, password}, {u"data"_s, data}};
    const QUrl address = url(u"auth/v1/signup"_s, {{u"redirect_to"_s, redirectAddress}});
    const QJsonObject answer = co_await authRequest("POST"_ba, address, body, std::nullopt);
    if (!answer.contains(u"access_token"_s))
        co_return SignUpResult{std::nullopt, email};
    const SupabaseSession session = parseSession(answer);
    holdNewSession(session, signOuts);
    co_return SignUpResult{session, email};
}

QCoro::Task<SupabaseSession> SupabaseClient::signIn(QString email, QString password)
{
    const quint64 signOuts = m_signOuts;
    const QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    const QUrl address = url(u"auth/v1/token"_s, {{u"grant_type"_s, u"password"_s}});
    const QJsonObject answer = co_await authRequest("POST"_ba, address, body, std::nullopt);
    const SupabaseSession session = parseSession(answer);
    holdNewSession(session, signOuts);
    co_return session;
}

QCoro::Task<> SupabaseClient::recoverPassword(QString email)
{
    const QJsonObject body{{u"email"_s, email}};
    const QUrl address = url(u"auth/v1/recover"_s, {{u"redirect_to"_s, redirectAddress}});
    co_await authRequest("POST"_ba, address, body, std::nullopt);
}

QCoro::Task<> SupabaseClient::signOut()
{
    // Forget first, so nothing that ends while the backend is being told can use or revive the session.
    const std::optional<SupabaseSession> held = m_session;
    clearSession();
    if (!held)
        co_return;
    try {
        const QUrl address = url(u"auth/v1/logout"_s);
        co_await authRequest("POST"_ba, address, QJsonObject(), held->accessToken, cancelledAfter(signOutBound));
    } catch (const Error &error) {
        // Offline or refused: the local sign-out stands.
        qCWarning(lcBackend).noquote() << "the backend was not told of the sign-out:" << error.message();
    } catch (...) {
        qCWarning(lcBackend) << "the backend was not told of the sign-out";
    }
}

QCoro::Task<SupabaseSession> SupabaseClient::requestRefresh(QString refreshToken)
{
    const QJsonObject body{{u"refresh_token"_s, refreshToken}};
    const QUrl address = url(u"auth/v1/token"_s, {{u"grant_type"_s, u"refresh_token"_s}});
    const QJsonObject answer = co_await authRequest("POST"_ba, address, body, std::nullopt);
    co_return parseSession(answer);
}

QCoro::Task<SupabaseSession> SupabaseClient::refreshSession()
{
    if (!m_session)
        throw SupabaseError::notSignedIn();
    const SupabaseSession refreshed = co_await sharedRefresh();
    co_return refreshed;
}

QCoro::Task<SupabaseSession> SupabaseClient::runRefresh(QString refreshToken, quint64 generation)
{
    const QPointer<SupabaseClient> self(this);
    std::optional<SupabaseSession> fresh;
    std::exception_ptr failure;
    try {
        const SupabaseSession session = co_await requestRefresh(std::move(refreshToken));
        fresh = session;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw NetworkError::cancelled();
    // Signed out, or somebody signed in, while the refresh was away: its outcome belongs to a session that is gone.
    if (generation != m_generation)
        throw SupabaseError::notSignedIn();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const SupabaseError &error) {
            if (isRefusedRefresh(error)) {
                ++m_generation;
                hold(std::nullopt);
            }
            throw;
        }
    }
    hold(*fresh);
    co_return *fresh;
}

QCoro::Task<SupabaseSession> SupabaseClient::validSession()
{
    if (!m_session)
        throw SupabaseError::notSignedIn();
    const SupabaseSession current = *m_session;
    if (m_clock().msecsTo(current.expiresAt) >= 60 * 1000)
        co_return current;
    const SupabaseSession refreshed = co_await sharedRefresh();
    co_return refreshed;
}

QCoro::Task<SupabaseSession> SupabaseClient::sharedRefresh()
{
    if (!m_session)
        throw SupabaseError::notSignedIn();
    const bool joining = m_refresh && !m_refresh->isFinished();
    if (!joining)
        m_refresh.emplace(runRefresh(m_session->refreshToken, m_generation));
    const SharedTask<SupabaseSession> shared = *m_refresh;

    const QPointer<SupabaseClient> self(this);
    std::optional<SupabaseSession> refreshed;
    std::exception_ptr failure;
    try {
        const SupabaseSession session = co_await shared.result();
        refreshed = session;
    } catch (...) {
        failure = std::current_exception();
    }
    // Waiters resume from the event loop, possibly after the client has gone: a session would lead the caller to
    // send on it.
    if (!self)
        throw NetworkError::cancelled();
    if (m_refresh && *m_refresh == shared)
        m_refresh.reset();
    if (refreshed)
        co_return *refreshed;
    // The caller that started the refresh reads a refused refresh token as "signed out"; callers that joined get
    // the refresh's own error.
    if (!joining) {
        try {
            std::rethrow_exception(failure);
        } catch (const SupabaseError &error) {
            if (isRefusedRefresh(error))
                throw SupabaseError::notSignedIn();
            throw;
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<SupabaseSession> SupabaseClient::updateUser(std::optional<QString> displayName,
                                                        std::optional<QString> password)
{
    const SupabaseSession current = co_await validSession();
    const quint64 generation = m_generation;
    QJsonObject body;
    if (displayName)
        body.insert(u"data"_s, QJsonObject{{u"display_name"_s, *displayName}, {u"locale"_s, preferredLanguageCode()}});
    if (password)
        body.insert(u"password"_s, *password);
    const QUrl address = url(u"auth/v1/user"_s);
    const QJsonObject answer = co_await authRequest("PUT"_ba, address, body, current.accessToken);
    const SupabaseUser user = parseUser(answer);
    // A sign-out or another sign-in while the update was away must not be undone by it. The held session may
    // have been refreshed meanwhile: keep its tokens, change only the user.
    if (generation != m_generation || !m_session)
        throw SupabaseError::notSignedIn();
    SupabaseSession updated = *m_session;
    updated.user = user;
    hold(updated);
    if (displayName) {
        try {
            const QByteArray row =
                QJsonDocument(QJsonObject{{u"display_name"_s, *displayName}}).toJson(QJsonDocument::Compact);
            const QueryItems filter{{u"id"_s, u"eq."_s + user.id}};
            co_await restRequest(u"profiles"_s, "PATCH"_ba, filter, row);
        } catch (const Error &error) {
            // The profile row is a copy; the name stays in the authentication user.
            qCWarning(lcBackend).noquote() << "the profile row keeps its old name:" << error.message();
        } catch (...) {
            qCWarning(lcBackend) << "the profile row keeps its old name";
        }
    }
    co_return updated;
}

QCoro::Task<std::optional<SupabaseSession>> SupabaseClient::completeAuth(QUrl link)
{
    const QHash<QString, QString> parameters = linkParameters(link);
    if (parameters.contains(u"error_description"_s)) {
        const QString description = plainDescription(parameters.value(u"error_description"_s));
        const auto code = parameters.contains(u"error_code"_s)
                              ? std::optional<QString>(parameters.value(u"error_code"_s))
                              : std::nullopt;
        throw SupabaseError::api(400, code, description, SupabaseError::Route::auth);
    }
    if (!parameters.contains(u"access_token"_s) || !parameters.contains(u"refresh_token"_s))
        co_return std::nullopt;

    const quint64 signOuts = m_signOuts;
    const QString accessToken = parameters.value(u"access_token"_s);
    const QUrl address = url(u"auth/v1/user"_s);
    const QJsonObject answer = co_await authRequest("GET"_ba, address, std::nullopt, accessToken);
    SupabaseSession session;
    session.accessToken = accessToken;
    session.refreshToken = parameters.value(u"refresh_token"_s);
    session.user = parseUser(answer);
    bool readable = false;
    const double expiresIn = parameters.value(u"expires_in"_s).toDouble(&readable);
    const std::optional<qint64> lifetime = readable ? boundedMilliseconds(expiresIn) : std::nullopt;
    session.expiresAt = m_clock().addMSecs(lifetime.value_or(kDefaultLifetimeMs));
    // A link of another account must not silently replace the one signed in.
    if (m_session && m_session->user.id != session.user.id)
        throw SupabaseError::otherAccountLink();
    holdNewSession(session, signOuts);
    co_return session;
}

QCoro::Task<> SupabaseClient::deleteAccount(QString confirmation)
{
    FunctionCall call;
    call.function = u"delete-account"_s;
    call.body =
        QJsonDocument(QJsonObject{{u"confirm"_s, trimmedSpacesAndTabs(confirmation)}}).toJson(QJsonDocument::Compact);
    co_await functionRequest(std::move(call));
    co_await signOut();
}

} // namespace vesko
