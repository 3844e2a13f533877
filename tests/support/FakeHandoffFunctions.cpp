/*
 * Stands in for the backend's connection hand-off functions on a FakeBackend's server, for the
 * four functions in kFunctions plus X's token refresh. A test first calls authorise() or
 * addXRefreshToken() to store a record or reply. The app's claim or refresh request then takes
 * that entry out of m_authorised or m_xRefreshTokens, so each one is answered once. start() only
 * checks the state and redirects. claims() and refreshes() read back what the app sent from the
 * backend's request log.
 */
#include "support/FakeHandoffFunctions.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Each name here gets both a GET start route and a POST claim route; only x-oauth also gets the
// refresh route.
const QString kFunctions[] = {u"meta-oauth"_s, u"linkedin-oauth"_s, u"tiktok-oauth"_s, u"x-oauth"_s};

FakeResponse handoffError(int status, const QString &message)
{
    return FakeResponse::json(QJsonObject{{u"error"_s, message}}, status);
}

// The space keeps pairs apart: the same state authorised for "meta-oauth" and for "x-oauth" gives
// two separate keys.
QString key(const QString &function, const QString &state)
{
    return function + u' ' + state;
}

} // namespace

FakeHandoffFunctions::FakeHandoffFunctions(FakeBackend &backend)
    : m_backend(backend)
{
    for (const QString &function : kFunctions) {
        const QString base = u"/functions/v1/"_s + function;
        // The handlers capture `this`, so this object has to stay alive for as long as the server
        // can route requests to them.
        backend.server().route("GET", base + u"/start"_s).handle([this, function](const FakeRequest &r) {
            return start(function, r);
        });
        backend.server().route("POST", base + u"/claim"_s).handle([this, function](const FakeRequest &r) {
            return claim(function, r);
        });
    }
    backend.server().route("POST", u"/functions/v1/x-oauth/refresh"_s).handle([this](const FakeRequest &r) {
        return refresh(r);
    });
}

void FakeHandoffFunctions::authorise(const QString &function, const QString &state, const QJsonObject &record)
{
    m_authorised.insert(key(function, state), record);
}

QUrl FakeHandoffFunctions::callback(const QString &state, const QString &status, const std::optional<QString> &message)
{
    // State, status and message are percent-encoded one by one, so a state "a b" with the default
    // status becomes "state=a%20b&status=ok".
    QByteArray query = "state="_ba + QUrl::toPercentEncoding(state) + "&status="_ba + QUrl::toPercentEncoding(status);
    if (message)
        query += "&message="_ba + QUrl::toPercentEncoding(*message);
    QUrl url(u"vesko://oauth-callback"_s);
    // The query is already encoded, so StrictMode takes it as written.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void FakeHandoffFunctions::addXRefreshToken(const QString &refreshToken, const QJsonObject &reply)
{
    m_xRefreshTokens.insert(refreshToken, reply);
}

QList<FakeRequest> FakeHandoffFunctions::claims(const QString &function) const
{
    // For example, "meta-oauth" filters the backend's log down to the POSTs to
    // "/functions/v1/meta-oauth/claim", in the order they arrived.
    return m_backend.requestsTo("POST", u"/functions/v1/%1/claim"_s.arg(function));
}

QList<FakeRequest> FakeHandoffFunctions::refreshes() const
{
    return m_backend.requestsTo("POST", u"/functions/v1/x-oauth/refresh"_s);
}

FakeResponse FakeHandoffFunctions::start(const QString &function, const FakeRequest &request)
{
    const QString state = request.query.queryItemValue(u"state"_s);
    // A state that is absent or empty gets 400, the same as an absent one.
    if (state.isEmpty())
        return handoffError(400, u"state manquant"_s);
    // The real function keeps the state and sends the browser to the network's consent page.
    return FakeResponse::withStatus(302).withHeader(
        "Location", u"https://consent.example/%1?state=%2"_s.arg(function, state).toUtf8());
}

FakeResponse FakeHandoffFunctions::claim(const QString &function, const FakeRequest &request)
{
    // The API key is checked before anything else, and its refusal uses a "message" body rather
    // than the {"error": …} shape.
    if (!m_backend.hasApiKey(request))
        return FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
    // The whole header value must match exactly, so "application/json; charset=utf-8" gets 415.
    if (request.header("Content-Type") != "application/json")
        return handoffError(415, u"JSON attendu"_s);
    const QJsonObject body = request.json().object();
    // The body must be exactly {"state": "<string>"}; any extra key is also answered with 400.
    if (body.size() != 1 || !body.value(u"state"_s).isString())
        return handoffError(400, u"state manquant"_s);
    const auto it = m_authorised.find(key(function, body.value(u"state"_s).toString()));
    if (it == m_authorised.end())
        return handoffError(404, u"Autorisation introuvable ou déjà utilisée"_s);
    const QJsonObject record = *it;
    // Erasing the entry makes a second claim of the same state get 404.
    m_authorised.erase(it);
    return FakeResponse::json(record);
}

FakeResponse FakeHandoffFunctions::refresh(const FakeRequest &request)
{
    FakeResponse refusal;
    if (!m_backend.hasApiKey(request))
        return FakeResponse::json(QJsonObject{{u"message"_s, u"Invalid API key"_s}}, 401);
    // When authorizedUser returns false, the response it left in `refusal` is the one sent back.
    if (!m_backend.authorizedUser(request, refusal))
        return refusal;
    const QJsonObject body = request.json().object();
    const QString token = body.value(u"refreshToken"_s).toString();
    const auto it = m_xRefreshTokens.find(token);
    // An empty token is refused even if a test registered it. A known token is removed below, so
    // replaying it gets 400.
    if (token.isEmpty() || it == m_xRefreshTokens.end())
        return handoffError(400, u"invalid_request: Value passed for the token was invalid."_s);
    const QJsonObject reply = *it;
    m_xRefreshTokens.erase(it);
    return FakeResponse::json(reply);
}

} // namespace vesko
