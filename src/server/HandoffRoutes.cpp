// The connection hand-offs: "<network>-oauth/start" keeps the desktop's state (hashed, ten minutes, with a PKCE
// verifier for X and TikTok) and sends the browser to the network's consent page; "<network>-oauth/callback"
// exchanges the code with the app's secret (once, however many times the page is loaded), reads the account into the
// record the desktop decodes (stored sealed) and sends the browser back to the application; "<network>-oauth/claim"
// hands the record over once; "x-oauth/refresh" renews an X access token for a signed-in user.
#include "server/BackendServer.h"

#include "backend/http/HttpClient.h"
#include "model/store/Error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Lets the desktop connect a Facebook, LinkedIn, TikTok or X account through the browser, and
// renews X tokens for signed-in users; each network in this array gets the start, callback and
// claim routes. Start stores a row in the handoffs table, keyed by the hash of the desktop's
// state, and redirects to the consent page. Callback takes that row's exchange with a conditional
// UPDATE, waits for a work-queue turn, runs handoffRecord and writes exactly one outcome. Every
// write after the first is guarded by the same open-row conditions, so a reload or a second tab
// lands in handoffSettled, which reports whatever outcome the row holds. Claim reads and clears
// the sealed record in one transaction.
const QString handoffNetworks[] = {u"meta"_s, u"linkedin"_s, u"tiktok"_s, u"x"_s};

// X refused to renew the grant: the account must be connected again. Not the auth routes' "invalid_grant", which
// means a wrong e-mail or password to the desktop.
const QString xRenewalRefusedCode = u"x_renewal_refused"_s;

// Maps a network key to the name used in the French messages and pages; any key other than the
// first three, "x" included, gives "X".
QString handoffDisplayName(const QString &network)
{
    if (network == u"meta")
        return u"Facebook"_s;
    if (network == u"linkedin")
        return u"LinkedIn"_s;
    if (network == u"tiktok")
        return u"TikTok"_s;
    return u"X"_s;
}

// Optional Instagram fields, copied into a page's instagram object only when they are strings; the
// Instagram id is read separately and is required.
const QString handoffInstagramFields[] = {u"username"_s, u"profile_picture_url"_s};

// Only X and TikTok get a verifier; for the other two networks the verifier stays empty, no
// challenge is sent, and handoffRecord never uses it.
bool handoffUsesPkce(const QString &network)
{
    return network == u"x" || network == u"tiktok";
}

// The state must be 20 to 128 letters, digits, '_' or '-'; a 19-character state, or one containing
// '.', fails, and the route answers 400 before any hashing or database access.
bool handoffStateReadable(const QString &state)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{20,128}$"_s);
    return pattern.match(state).hasMatch();
}

// A hand-off whose state is still valid, with no exchange taken and no outcome written: the conditions of the
// statements that take it (state hash, network and now bound, in that order).
const QString handoffUntaken = u"state_hash = ? AND function = ? AND exchange_until IS NULL AND record_sealed IS NULL "
                               u"AND error IS NULL AND claimed = 0 AND expires_at > ?"_s;
// A hand-off with no outcome written yet: an outcome is never written over another.
const QString handoffOpen = u"record_sealed IS NULL AND error IS NULL AND claimed = 0"_s;

// The page a load of the return page gets while another load's exchange of the same code is under way: it loads
// itself again in a moment, and then sends the browser back to the application with that exchange's outcome.
ServerResponse handoffUnderWay(const QString &name)
{
    // The two-argument arg fills %1 with the name and %2 with the refresh delay in one pass, so a
    // '%' inside the name is never substituted again.
    const QString page =
        u"<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
        u"<meta http-equiv=\"refresh\" content=\"%2\"><title>Connexion à %1 en cours</title></head><body>"
        u"<p>La connexion à %1 est en cours : cette page se met à jour d'elle-même dans quelques secondes et te "
        u"renvoie ensuite vers l'application.</p><p>Si elle ne change pas, recharge-la.</p></body></html>"_s.arg(
            name, QString::number(BackendServer::handoffUnderWaySeconds));
    ServerResponse answer;
    answer.body = page.toUtf8();
    // no-store makes each automatic refresh reach the server and read the current outcome instead
    // of a cached copy of this page; the page loads nothing, so the policy can forbid every
    // resource.
    answer.withHeader("Content-Type"_ba, "text/html; charset=utf-8"_ba)
        .withHeader("Cache-Control"_ba, "no-store"_ba)
        .withHeader("Content-Security-Policy"_ba, "default-src 'none'"_ba);
    return answer;
}

// Sends the browser back to the application's callback with the state, status "ok" or "error", and
// a message only on error; the desktop matches the state against the one it sent to start.
ServerResponse handoffBack(const QString &state, const std::optional<QString> &failure)
{
    QUrlQuery query;
    // Values are percent-encoded here so that characters such as '&', '=' or '+' in a state or a
    // French message stay inside their value.
    query.addQueryItem(u"state"_s, QString::fromLatin1(QUrl::toPercentEncoding(state)));
    query.addQueryItem(u"status"_s, failure ? u"error"_s : u"ok"_s);
    if (failure)
        query.addQueryItem(u"message"_s, QString::fromLatin1(QUrl::toPercentEncoding(*failure)));
    QUrl target(BackendServer::handoffCallback);
    target.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // 303 makes the browser follow the Location with a GET, whatever method brought it here.
    ServerResponse answer = ServerResponse::empty(303);
    answer.withHeader("Location"_ba, target.toEncoded()).withHeader("Cache-Control"_ba, "no-store"_ba);
    return answer;
}

// Joins pairs as name=value with '&', both sides percent-encoded; an empty list gives an empty
// array. It serves as a POST body and as the consent page's query.
QByteArray handoffForm(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray form;
    for (const auto &[name, value] : fields) {
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

// Appends path to the app's API base, dropping one trailing slash first: a base path "/v19/" plus
// "/me" gives "/v19/me", not "/v19//me". A trailing slash in path itself, as in TikTok's paths, is
// kept.
QUrl handoffApi(const ServerConfig::App &app, const QString &path, const QList<std::pair<QString, QString>> &query = {})
{
    QUrl url = app.apiBase;
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto &[name, value] : query)
            items.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

// One request to a network's API; its JSON object, or a French failure naming the network (never a token).
QCoro::Task<QJsonObject> handoffFetch(QNetworkAccessManager &network, HttpRequest request, QString name)
{
    // A fixed 30-second limit per call, so a network that never answers fails the exchange instead
    // of holding the queue turn indefinitely.
    request.timeout = std::chrono::seconds(30);
    HttpClient http(network);
    HttpResponse reply;
    try {
        // A transport failure's own text is dropped and replaced by a message that names only the
        // network, because this text ends up in the browser's redirect.
        reply = co_await http.send(std::move(request));
    } catch (const std::exception &) {
        throw std::runtime_error(u"%1 ne répond pas : réessaie plus tard."_s.arg(name).toStdString());
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // A non-success status fails, and so does a success whose body is not a JSON object, such as
    // an array or an empty body.
    if (!reply.isSuccess() || !document.isObject())
        throw std::runtime_error(u"%1 a refusé l'autorisation (HTTP %2)."_s.arg(name).arg(reply.status).toStdString());
    co_return document.object();
}

// Without a bearer, no Authorization header is added; the token requests set their own
// credentials.
HttpRequest handoffGet(const QUrl &url, const QString &bearer = {})
{
    HttpRequest request;
    request.url = url;
    if (!bearer.isEmpty())
        request.withHeader("Authorization"_ba, "Bearer "_ba + bearer.toUtf8());
    return request;
}

// A form-encoded POST; callers that need another content type must replace the header, as the
// TikTok creator request does.
HttpRequest handoffPost(const QUrl &url, const QByteArray &form)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = form;
    request.withHeader("Content-Type"_ba, "application/x-www-form-urlencoded"_ba);
    return request;
}

// Reads a required identifier or token. A non-empty string is returned as is, and a JSON number is
// turned into text, so an id sent as 12345 becomes "12345". A missing key, an empty string, a bool
// or an object throws, which fails the whole exchange.
QString handoffText(const QJsonObject &object, const QString &key, const QString &name)
{
    const QJsonValue value = object.value(key);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    throw std::runtime_error(u"Réponse inattendue de %1."_s.arg(name).toStdString());
}

// The desktop's refresh answer from a stored X record: the pair and the seconds it has left.
QJsonObject handoffSharedReply(const QJsonObject &record, qint64 nowMs)
{
    // expiresIn is the time left in seconds: an expiresAt 90 s after nowMs gives 90.0, a past one
    // gives a negative value, and a missing or unparsable one gives 0.
    const QDateTime expiresAt = QDateTime::fromString(record.value(u"expiresAt"_s).toString(), Qt::ISODate);
    QJsonObject reply{
        {u"accessToken"_s, record.value(u"accessToken"_s)},
        {u"expiresIn"_s, expiresAt.isValid() ? double(expiresAt.toMSecsSinceEpoch() - nowMs) / 1000 : 0.0}};
    // The refresh token is passed on only when the stored record holds it as a string.
    if (record.value(u"refreshToken"_s).isString())
        reply.insert(u"refreshToken"_s, record.value(u"refreshToken"_s));
    return reply;
}

} // namespace

// The same URL is sent with the consent request and again with the code exchange, so both come
// from this one function and stay identical; only the path is replaced on the public URL.
QString BackendServer::handoffRedirect(const QString &network) const
{
    QUrl url = publicUrl();
    url.setPath(u"/functions/v1/%1-oauth/callback"_s.arg(network));
    return url.toString(QUrl::FullyEncoded);
}

// Registers 13 routes: start, callback and claim for each of the four networks, plus X renewal.
// The POST routes use smallBodyCap, and the GET routes declare no body.
void BackendServer::addHandoffRoutes()
{
    for (const QString &network : handoffNetworks) {
        const QString base = u"/functions/v1/%1-oauth/"_s.arg(network);
        m_http.addRoute(Route{"GET", base + u"start"_s, false, 0, false,
                              [this, network](ServerRequest r) { return handoffStart(network, std::move(r)); }});
        m_http.addRoute(Route{"GET", base + u"callback"_s, false, 0, false,
                              [this, network](ServerRequest r) { return handoffReturn(network, std::move(r)); }});
        m_http.addRoute(Route{"POST", base + u"claim"_s, false, smallBodyCap, false,
                              [this, network](ServerRequest r) { return handoffClaim(network, std::move(r)); }});
    }
    m_http.addRoute(Route{"POST", u"/functions/v1/x-oauth/refresh"_s, false, smallBodyCap, false,
                          [this](ServerRequest r) { return xRefresh(std::move(r)); }});
}

// Answers a malformed state with a JSON 400, because without a usable state nothing can be sent
// back to the application. Every later problem goes back to the application through handoffBack.
QCoro::Task<ServerResponse> BackendServer::handoffStart(QString network, ServerRequest request)
{
    const QString state = request.queryValue(u"state"_s).value_or(QString());
    if (!handoffStateReadable(state))
        co_return functionError(400, u"invalid_state"_s, u"État de sécurité manquant ou illisible."_s);
    // An app missing its client id or authorize URL is reported to the desktop through its
    // callback instead of producing a broken consent link.
    const ServerConfig::App app = m_config.apps.value(network);
    if (app.clientId.isEmpty() || !app.authorize.isValid())
        co_return handoffBack(
            state, u"La connexion à %1 n'est pas configurée sur ce serveur."_s.arg(handoffDisplayName(network)));
    // The per-address limit is checked after configuration, so an unconfigured network never uses
    // up attempts.
    if (!allowAddress(request, u"handoff"_s))
        co_return handoffBack(state, u"Trop de tentatives : réessaie dans quelques minutes."_s);
    // The verifier is made outside the transaction and stored sealed; only its SHA-256 challenge
    // leaves the server at this step.
    const QString verifier = handoffUsesPkce(network) ? ServerCrypto::randomToken(48) : QString();
    bool fresh = false;
    // Check and insert share one transaction, so two starts with the same state cannot both create
    // a row. The lookup ignores the network, so a state used once for any network is refused for
    // all of them with 409.
    m_db->transaction([&] {
        const QString hash = ServerCrypto::digest(state);
        if (m_db->scalar(u"SELECT state_hash FROM handoffs WHERE state_hash = ?"_s, {hash}))
            return;
        m_db->exec(u"INSERT INTO handoffs (state_hash, function, verifier_sealed, expires_at) VALUES (?, ?, ?, ?)"_s,
                   {hash, network, verifier.isEmpty() ? QVariant() : QVariant(m_box.seal(verifier.toUtf8())),
                    nowMs() + qint64(stateSeconds) * 1000});
        fresh = true;
    });
    if (!fresh)
        co_return functionError(409, u"state_reused"_s, u"Cet état de sécurité a déjà servi."_s);
    // The consent query: the callback URL, the state echoed back by the network, a request for a
    // code, and the client identifier.
    QList<std::pair<QString, QString>> items{
        {u"redirect_uri"_s, handoffRedirect(network)}, {u"state"_s, state}, {u"response_type"_s, u"code"_s}};
    // TikTok names the client identifier client_key; the other three networks use client_id.
    items.append({network == u"tiktok" ? u"client_key"_s : u"client_id"_s, app.clientId});
    if (network == u"meta")
        items.append({u"scope"_s, u"pages_show_list,pages_read_engagement,pages_manage_posts,business_management,"
                                  u"instagram_basic,instagram_content_publish"_s});
    else if (network == u"linkedin")
        items.append({u"scope"_s, u"openid profile w_member_social r_organization_admin w_organization_social"_s});
    else if (network == u"x")
        items.append({u"scope"_s, u"tweet.read tweet.write users.read media.write offline.access"_s});
    else
        items.append({u"scope"_s, u"user.info.basic,video.publish,video.upload"_s});
    // S256 challenge: the SHA-256 of the verifier in unpadded base64url. The network later checks
    // it against the code_verifier that handoffRecord sends.
    if (!verifier.isEmpty()) {
        const QByteArray challenge = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
        items.append({u"code_challenge"_s, QString::fromLatin1(ServerCrypto::base64Url(challenge))});
        items.append({u"code_challenge_method"_s, u"S256"_s});
    }
    QUrl consent = app.authorize;
    // The encoded form replaces any query already on the authorize URL.
    consent.setQuery(QString::fromLatin1(handoffForm(items)), QUrl::StrictMode);
    ServerResponse answer = ServerResponse::empty(302);
    answer.withHeader("Location"_ba, consent.toEncoded()).withHeader("Cache-Control"_ba, "no-store"_ba);
    co_return answer;
}

// Handles the network's return to the callback. Each branch either writes the row's outcome or
// defers to handoffSettled when another load owns the row, so a reload never starts a second
// exchange of the same code.
QCoro::Task<ServerResponse> BackendServer::handoffReturn(QString network, ServerRequest request)
{
    const QString state = request.queryValue(u"state"_s).value_or(QString());
    if (!handoffStateReadable(state))
        co_return functionError(400, u"invalid_state"_s, u"État de sécurité manquant ou illisible."_s);
    // Only the hash is ever stored or looked up; the clear state is used only to build the
    // redirect back.
    const QString hash = ServerCrypto::digest(state);
    const QString code = request.queryValue(u"code"_s).value_or(QString());
    const qint64 now = nowMs();
    // No code means the user declined or the network returned an error. The refusal is written
    // only if the row is still untaken, and its expiry is pushed forward so reloads can still
    // report it.
    if (code.isEmpty()) {
        const QString declined = u"Connexion à %1 refusée."_s.arg(handoffDisplayName(network));
        // Zero rows updated means the row is missing, expired, for another network, or already
        // taken, so the load reports whatever handoffSettled finds.
        if (m_db->run(u"UPDATE handoffs SET error = ?, verifier_sealed = NULL, expires_at = ? WHERE "_s
                          + handoffUntaken,
                      {declined, now + qint64(stateSeconds) * 1000, hash, network, now})
            != 1)
            co_return handoffSettled(network, state);
        co_return handoffBack(state, declined);
    }
    // The exchange is taken by the statement that finds it free: of the loads of this page (a reload, a second
    // tab), one exchanges the code and the others answer from its outcome.
    if (m_db->run(u"UPDATE handoffs SET exchange_until = ?, expires_at = ? WHERE "_s + handoffUntaken,
                  {now + qint64(handoffExchangeSeconds) * 1000, now + qint64(stateSeconds) * 1000, hash, network, now})
        != 1)
        co_return handoffSettled(network, state);
    // Reads the verifier back and opens it. A NULL column, as for Facebook and LinkedIn, or a seal
    // that will not open gives an empty verifier.
    const QString verifier = QString::fromUtf8(
        m_box
            .open(m_db->scalar(u"SELECT verifier_sealed FROM handoffs WHERE state_hash = ?"_s, {hash})
                      .value_or(QVariant())
                      .toString())
            .value_or(QByteArray()));
    // The exchange waits its turn; its record is kept for the claim even if the browser goes meanwhile. A refusal
    // gives the exchange back: the same page, loaded again, exchanges the code then.
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_queue.turn(
        WorkQueue::Client::of(request), WorkQueue::Kind::exchange, WorkQueue::WhenGone::keep);
    // The release is guarded by the open conditions, so a row that already has an outcome is left
    // as it is.
    if (const auto *refusal = std::get_if<ServerResponse>(&turn)) {
        m_db->run(u"UPDATE handoffs SET exchange_until = NULL WHERE state_hash = ? AND "_s + handoffOpen, {hash});
        co_return *refusal;
    }
    // The turn may have come late: the code is exchanged only if the exchange was not reported lost meanwhile.
    const qint64 turnAt = nowMs();
    // This fails if a concurrent load, seeing the earlier lease lapse, has already written the
    // "server stopped" failure through handoffSettled; then the code is never sent.
    if (m_db->run(u"UPDATE handoffs SET exchange_until = ?, expires_at = ? WHERE state_hash = ? AND "_s + handoffOpen,
                  {turnAt + qint64(handoffExchangeSeconds) * 1000, turnAt + qint64(stateSeconds) * 1000, hash})
        != 1)
        co_return handoffSettled(network, state);
    // Every exception from handoffRecord, whether a transport, status or parsing failure, becomes
    // the message shown to the user. Record stays empty in that case.
    std::optional<QString> failure;
    QJsonObject record;
    try {
        record = co_await handoffRecord(network, code, verifier);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Writes exactly one outcome, either the compact JSON record sealed or the error text, and
    // clears the verifier that is no longer needed. The expiry is reset so the desktop has
    // stateSeconds from now to claim.
    if (m_db->run(u"UPDATE handoffs SET record_sealed = ?, error = ?, verifier_sealed = NULL, expires_at = ? "
                  u"WHERE state_hash = ? AND "_s
                      + handoffOpen,
                  {failure ? QVariant() : QVariant(m_box.seal(QJsonDocument(record).toJson(QJsonDocument::Compact))),
                   failure ? QVariant(*failure) : QVariant(), nowMs() + qint64(stateSeconds) * 1000, hash})
        != 1)
        co_return handoffSettled(network, state);
    // A success redirects with status ok and no message; the record itself travels only through
    // the claim route.
    co_return handoffBack(state, failure);
}

// Decides what a load that did not perform the exchange shows. First it turns a lapsed exchange
// into a permanent failure, then it reads the row.
ServerResponse BackendServer::handoffSettled(const QString &network, const QString &state)
{
    const QString hash = ServerCrypto::digest(state);
    const qint64 now = nowMs();
    const QString name = handoffDisplayName(network);
    // An exchange whose outcome did not come in its time (its server stopped during it) is reported as failed, for
    // good: the code is never exchanged again.
    m_db->run(u"UPDATE handoffs SET error = ?, verifier_sealed = NULL, expires_at = ? WHERE state_hash = ? "
              u"AND function = ? AND exchange_until <= ? AND "_s
                  + handoffOpen,
              {u"La connexion à %1 n'a pas abouti : le serveur s'est arrêté pendant l'échange. Recommence depuis "
               u"l'application."_s.arg(name),
               now + qint64(stateSeconds) * 1000, hash, network, now});
    // Column 0 is 1 when a record is stored or was already claimed, column 1 is the error or '',
    // and column 2 is 1 while the row is unexpired.
    const std::optional<QVariantList> row = m_db->row(
        u"SELECT CASE WHEN record_sealed IS NOT NULL OR claimed <> 0 THEN 1 ELSE 0 END, COALESCE(error, ''), "
        u"CASE WHEN expires_at > ? THEN 1 ELSE 0 END FROM handoffs WHERE state_hash = ? AND function = ?"_s,
        {now, hash, network});
    // The order matters. A claimed row has its record cleared but still reports ok. An error comes
    // next. A row with no outcome that has not expired is an exchange still running or waiting in
    // the queue elsewhere. A missing or expired row reads as expired.
    if (row && row->at(0).toInt() != 0)
        return handoffBack(state, std::nullopt);
    if (row && !row->at(1).toString().isEmpty())
        return handoffBack(state, row->at(1).toString());
    // Lapsed leases were already turned into errors above, so only a live exchange reaches the
    // waiting page, which polls until an outcome appears.
    if (row && row->at(2).toInt() != 0)
        return handoffUnderWay(name);
    return handoffBack(state, u"La demande de connexion a expiré : recommence depuis l'application."_s);
}

// Parameters after ';' are ignored, so "application/json; charset=utf-8" is accepted. The body
// must be exactly {"state": "<string>"}, and any extra key is rejected.
QCoro::Task<ServerResponse> BackendServer::handoffClaim(QString network, ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    if (QString::fromLatin1(request.header("content-type"_ba)).section(u';', 0, 0).trimmed() != u"application/json")
        co_return functionError(415, u"json_expected"_s, u"JSON attendu"_s);
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body || body->size() != 1 || !body->value(u"state"_s).isString())
        co_return functionError(400, u"missing_state"_s, u"state manquant"_s);
    // The readability check is not repeated here; an unknown or malformed state simply hashes to
    // no row and gives 404.
    const QString hash = ServerCrypto::digest(body->value(u"state"_s).toString());
    std::optional<QByteArray> record;
    // Select and update share one transaction, so of two concurrent claims only one sees claimed =
    // 0 and receives the record.
    m_db->transaction([&] {
        QSqlQuery row = m_db->exec(u"SELECT record_sealed FROM handoffs WHERE state_hash = ? AND function = ? "
                                   u"AND claimed = 0 AND record_sealed IS NOT NULL AND expires_at > ?"_s,
                                   {hash, network, nowMs()});
        if (!row.next())
            return;
        record = m_box.open(row.value(0).toString());
        // The sealed record is erased when claimed. Later claims get 404, while reloads of the
        // callback still report ok through the claimed flag.
        m_db->exec(u"UPDATE handoffs SET claimed = 1, record_sealed = NULL WHERE state_hash = ?"_s, {hash});
    });
    if (!record)
        co_return functionError(404, u"not_found"_s, u"Autorisation introuvable ou déjà utilisée"_s);
    ServerResponse answer;
    // The body is the stored compact JSON, opened but not parsed again.
    answer.body = *record;
    answer.withHeader("Content-Type"_ba, "application/json"_ba).withHeader("Cache-Control"_ba, "no-store"_ba);
    co_return answer;
}

// Exchanges the code and builds the network's record, using the client secret from configuration.
// Every call goes through handoffFetch, so the first failure throws and ends the exchange, except
// TikTok's optional creator limits. Any network other than the first three follows the TikTok
// flow.
QCoro::Task<QJsonObject> BackendServer::handoffRecord(QString network, QString code, QString verifier)
{
    const ServerConfig::App app = m_config.apps.value(network);
    const QString name = handoffDisplayName(network);
    const QString redirect = handoffRedirect(network);
    // Facebook takes the code in a GET query along with the client secret, then reads the user and
    // up to 100 managed pages with their own page tokens.
    if (network == u"meta") {
        HttpRequest grantRequest = handoffGet(handoffApi(app, u"/oauth/access_token"_s,
                                                         {{u"client_id"_s, app.clientId},
                                                          {u"client_secret"_s, app.clientSecret},
                                                          {u"redirect_uri"_s, redirect},
                                                          {u"code"_s, code}}));
        const QJsonObject grant = co_await handoffFetch(m_network, grantRequest, name);
        const QString token = handoffText(grant, u"access_token"_s, name);
        HttpRequest meRequest = handoffGet(handoffApi(app, u"/me"_s, {{u"fields"_s, u"id,name"_s}}), token);
        const QJsonObject me = co_await handoffFetch(m_network, meRequest, name);
        HttpRequest accountsRequest = handoffGet(
            handoffApi(app, u"/me/accounts"_s,
                       {{u"fields"_s, u"id,name,access_token,picture{url},"
                                      u"instagram_business_account{id,username,profile_picture_url}"_s},
                        {u"limit"_s, u"100"_s}}),
            token);
        const QJsonObject accounts = co_await handoffFetch(m_network, accountsRequest, name);
        QJsonArray pages;
        // Each page needs an id and a page access token, or the whole exchange fails; a missing
        // name becomes an empty string.
        for (const QJsonValue &value : accounts.value(u"data"_s).toArray()) {
            const QJsonObject page = value.toObject();
            QJsonObject entry{{u"id"_s, handoffText(page, u"id"_s, name)},
                              {u"name"_s, page.value(u"name"_s).toString()},
                              {u"access_token"_s, handoffText(page, u"access_token"_s, name)}};
            const QString picture =
                page.value(u"picture"_s).toObject().value(u"data"_s).toObject().value(u"url"_s).toString();
            if (!picture.isEmpty())
                entry.insert(u"picture_url"_s, picture);
            const QJsonObject instagram = page.value(u"instagram_business_account"_s).toObject();
            // An instagram entry appears only for pages with a linked Instagram business account,
            // and its id is required.
            if (!instagram.isEmpty()) {
                QJsonObject account{{u"id"_s, handoffText(instagram, u"id"_s, name)}};
                for (const QString &key : handoffInstagramFields) {
                    if (instagram.value(key).isString())
                        account.insert(key, instagram.value(key));
                }
                entry.insert(u"instagram"_s, account);
            }
            pages.append(entry);
        }
        co_return QJsonObject{{u"user"_s, QJsonObject{{u"id"_s, handoffText(me, u"id"_s, name)},
                                                      {u"name"_s, me.value(u"name"_s).toString()}}},
                              {u"pages"_s, pages}};
    }
    // LinkedIn: a form POST with the secret in the body, then the member's userinfo and the
    // organizations the member administers with approved status.
    if (network == u"linkedin") {
        HttpRequest grantRequest = handoffPost(handoffApi(app, u"/oauth/v2/accessToken"_s),
                                               handoffForm({{u"grant_type"_s, u"authorization_code"_s},
                                                            {u"code"_s, code},
                                                            {u"redirect_uri"_s, redirect},
                                                            {u"client_id"_s, app.clientId},
                                                            {u"client_secret"_s, app.clientSecret}}));
        const QJsonObject grant = co_await handoffFetch(m_network, grantRequest, name);
        const QString token = handoffText(grant, u"access_token"_s, name);
        HttpRequest memberRequest = handoffGet(handoffApi(app, u"/v2/userinfo"_s), token);
        const QJsonObject member = co_await handoffFetch(m_network, memberRequest, name);
        HttpRequest aclRequest = handoffGet(
            handoffApi(app, u"/rest/organizationAcls"_s,
                       {{u"q"_s, u"roleAssignee"_s}, {u"role"_s, u"ADMINISTRATOR"_s}, {u"state"_s, u"APPROVED"_s}}),
            token);
        // The rest endpoints are sent with explicit version headers, which the userinfo call does
        // without.
        aclRequest.withHeader("LinkedIn-Version"_ba, "202405"_ba)
            .withHeader("X-Restli-Protocol-Version"_ba, "2.0.0"_ba);
        const QJsonObject acls = co_await handoffFetch(m_network, aclRequest, name);
        QJsonArray organizations;
        // Each ACL element carries an organization URN, and its id is the last ':' segment, so
        // "urn:li:organization:123" gives "123". Elements without one are skipped. Each
        // organization costs one further request, made in sequence.
        for (const QJsonValue &value : acls.value(u"elements"_s).toArray()) {
            const QString urn = value.toObject().value(u"organization"_s).toString();
            const QString id = urn.section(u':', -1);
            if (id.isEmpty())
                continue;
            HttpRequest orgRequest = handoffGet(handoffApi(app, u"/rest/organizations/"_s + id), token);
            orgRequest.withHeader("LinkedIn-Version"_ba, "202405"_ba);
            const QJsonObject organization = co_await handoffFetch(m_network, orgRequest, name);
            // An organization without localizedName is listed under its id.
            organizations.append(
                QJsonObject{{u"id"_s, id}, {u"name"_s, organization.value(u"localizedName"_s).toString(id)}});
        }
        // A grant without expires_in gets a fixed default; the refresh token is stored only when
        // the grant includes one.
        QJsonObject record{{u"accessToken"_s, token},
                           {u"expiresIn"_s, grant.value(u"expires_in"_s).toInteger(5184000)},
                           {u"member"_s, QJsonObject{{u"id"_s, handoffText(member, u"sub"_s, name)},
                                                     {u"name"_s, member.value(u"name"_s).toString()}}},
                           {u"organizations"_s, organizations}};
        if (grant.value(u"refresh_token"_s).isString())
            record.insert(u"refreshToken"_s, grant.value(u"refresh_token"_s));
        // The picture is added afterwards because member is a nested object that QJsonObject holds
        // by value: it is copied out, changed and written back.
        if (member.value(u"picture"_s).isString()) {
            QJsonObject withPicture = record.value(u"member"_s).toObject();
            withPicture.insert(u"pictureUrl"_s, member.value(u"picture"_s));
            record.insert(u"member"_s, withPicture);
        }
        co_return record;
    }
    // X gets the client credentials twice, in the Basic header and as client_id in the form, and
    // gets the PKCE verifier that matches the challenge sent at start.
    if (network == u"x") {
        HttpRequest exchange = handoffPost(handoffApi(app, u"/2/oauth2/token"_s),
                                           handoffForm({{u"grant_type"_s, u"authorization_code"_s},
                                                        {u"code"_s, code},
                                                        {u"redirect_uri"_s, redirect},
                                                        {u"code_verifier"_s, verifier},
                                                        {u"client_id"_s, app.clientId}}));
        exchange.withHeader("Authorization"_ba,
                            "Basic "_ba + (app.clientId + u':' + app.clientSecret).toUtf8().toBase64());
        const QJsonObject grant = co_await handoffFetch(m_network, exchange, name);
        const QString token = handoffText(grant, u"access_token"_s, name);
        HttpRequest meRequest = handoffGet(
            handoffApi(app, u"/2/users/me"_s, {{u"user.fields"_s, u"profile_image_url"_s}}), token);
        const QJsonObject me = co_await handoffFetch(m_network, meRequest, name);
        // The user sits under data; id and username are required, and name may be empty.
        const QJsonObject data = me.value(u"data"_s).toObject();
        QJsonObject user{{u"id"_s, handoffText(data, u"id"_s, name)},
                         {u"username"_s, handoffText(data, u"username"_s, name)},
                         {u"name"_s, data.value(u"name"_s).toString()}};
        if (data.value(u"profile_image_url"_s).isString())
            user.insert(u"profileImageUrl"_s, data.value(u"profile_image_url"_s));
        // 7200 is used when the grant gives no expires_in.
        QJsonObject record{{u"accessToken"_s, token},
                           {u"expiresIn"_s, grant.value(u"expires_in"_s).toDouble(7200)},
                           {u"user"_s, user}};
        if (grant.value(u"refresh_token"_s).isString())
            record.insert(u"refreshToken"_s, grant.value(u"refresh_token"_s));
        co_return record;
    }
    // TikTok sends client_key and secret in the form together with the PKCE verifier.
    HttpRequest grantRequest = handoffPost(handoffApi(app, u"/v2/oauth/token/"_s),
                                           handoffForm({{u"client_key"_s, app.clientId},
                                                        {u"client_secret"_s, app.clientSecret},
                                                        {u"code"_s, code},
                                                        {u"grant_type"_s, u"authorization_code"_s},
                                                        {u"redirect_uri"_s, redirect},
                                                        {u"code_verifier"_s, verifier}}));
    const QJsonObject grant = co_await handoffFetch(m_network, grantRequest, name);
    const QString token = handoffText(grant, u"access_token"_s, name);
    HttpRequest infoRequest = handoffGet(
        handoffApi(app, u"/v2/user/info/"_s, {{u"fields"_s, u"open_id,display_name,avatar_url,username"_s}}), token);
    const QJsonObject info = co_await handoffFetch(m_network, infoRequest, name);
    // Profile fields sit under data.user. Only display_name is always set, possibly empty;
    // username and avatar are added when they are strings.
    const QJsonObject tiktokUser = info.value(u"data"_s).toObject().value(u"user"_s).toObject();
    QJsonObject user{{u"displayName"_s, tiktokUser.value(u"display_name"_s).toString()}};
    if (tiktokUser.value(u"username"_s).isString())
        user.insert(u"username"_s, tiktokUser.value(u"username"_s));
    if (tiktokUser.value(u"avatar_url"_s).isString())
        user.insert(u"avatarUrl"_s, tiktokUser.value(u"avatar_url"_s));
    // handoffPost's form content type is removed by clearing the headers, then only a bearer and a
    // JSON content type are set; the body stays empty.
    HttpRequest creatorRequest = handoffPost(handoffApi(app, u"/v2/post/publish/creator_info/query/"_s), {});
    creatorRequest.headers.clear();
    creatorRequest.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8())
        .withHeader("Content-Type"_ba, "application/json; charset=UTF-8"_ba);
    // Unlike X and LinkedIn, TikTok's refresh_token and open_id are required, and a grant missing
    // either fails the exchange.
    QJsonObject record{{u"accessToken"_s, token},
                       {u"refreshToken"_s, handoffText(grant, u"refresh_token"_s, name)},
                       {u"expiresIn"_s, grant.value(u"expires_in"_s).toDouble(86400)},
                       {u"openId"_s, handoffText(grant, u"open_id"_s, name)},
                       {u"user"_s, user}};
    // The refresh token's lifetime is copied only when the grant gives it as a number.
    if (grant.value(u"refresh_expires_in"_s).isDouble())
        record.insert(u"refreshExpiresIn"_s, grant.value(u"refresh_expires_in"_s));
    // When the creator query succeeds, a creator object is inserted even if it holds neither
    // field.
    try {
        const QJsonObject creator = co_await handoffFetch(m_network, creatorRequest, name);
        const QJsonObject data = creator.value(u"data"_s).toObject();
        QJsonObject entry;
        if (data.value(u"privacy_level_options"_s).isArray())
            entry.insert(u"privacyLevelOptions"_s, data.value(u"privacy_level_options"_s));
        if (data.value(u"max_video_post_duration_sec"_s).isDouble())
            entry.insert(u"maxVideoPostDurationSec"_s, data.value(u"max_video_post_duration_sec"_s));
        record.insert(u"creator"_s, entry);
    } catch (const std::exception &) {
        // The creator's limits are optional in the record; publishing asks for them again.
    }
    co_return record;
}

// Renews an X token for the signed-in caller. A refusal of any kind is answered with
// x_renewal_refused, so the desktop knows to reconnect the account instead of retrying.
QCoro::Task<ServerResponse> BackendServer::xRefresh(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    // A missing body, a non-object body, a non-string value or an empty string all give 400.
    const QString refreshToken = request.jsonObject().value_or(QJsonObject()).value(u"refreshToken"_s).toString();
    if (refreshToken.isEmpty())
        co_return functionError(400, u"missing_refresh_token"_s, u"refreshToken manquant"_s);
    // X replaces the refresh token it renews: a renewal whose client went before its turn is never made, lest the
    // desktop lose the token it holds without learning the new one.
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_queue.turn(
        WorkQueue::Client::of(request, userId), WorkQueue::Kind::exchange, WorkQueue::WhenGone::drop);
    if (const auto *refusal = std::get_if<ServerResponse>(&turn))
        co_return *refusal;
    // sharedXRecord either returns the shared record, returns nothing, or throws a store Error.
    // Only the last two cases differ: a thrown Error becomes a refusal, while nothing falls
    // through to a direct renewal below.
    if (m_publisher) {
        // The grant this server publishes with: renewed once for both, whoever asks first.
        std::optional<QJsonObject> shared;
        std::optional<QString> refused;
        try {
            shared = co_await m_publisher->sharedXRecord(userId, refreshToken);
        } catch (const Error &error) {
            refused = error.message();
        }
        if (refused || shared) {
            ServerResponse answer = refused ? functionError(400, xRenewalRefusedCode, *refused)
                                            : ServerResponse::json(handoffSharedReply(*shared, nowMs()));
            answer.userId = userId;
            co_return answer;
        }
    }
    // A direct renewal with X's token endpoint; no PKCE verifier is involved for refresh grants.
    const ServerConfig::App app = m_config.apps.value(u"x"_s);
    HttpRequest exchange = handoffPost(handoffApi(app, u"/2/oauth2/token"_s),
                                       handoffForm({{u"grant_type"_s, u"refresh_token"_s},
                                                    {u"refresh_token"_s, refreshToken},
                                                    {u"client_id"_s, app.clientId}}));
    exchange.withHeader("Authorization"_ba, "Basic "_ba + (app.clientId + u':' + app.clientSecret).toUtf8().toBase64());
    QJsonObject grant;
    std::optional<QString> failure;
    // Any failure of the call is replaced by the publisher's reconnect text, so the desktop always
    // shows one message for a lost X grant.
    try {
        grant = co_await handoffFetch(m_network, exchange, u"X"_s);
    } catch (const std::exception &) {
        failure = CloudPublisher::reconnectText(u"X"_s);
    }
    // A successful answer without a string access_token is refused as well, with its own message.
    if (failure || !grant.value(u"access_token"_s).isString()) {
        ServerResponse refused = functionError(400, xRenewalRefusedCode,
                                               failure.value_or(u"Réponse inattendue de X."_s));
        refused.userId = userId;
        co_return refused;
    }
    // expiresIn falls back to 7200. A refresh token is returned only when X sent one, and in that
    // case it replaces the one the desktop sent.
    QJsonObject reply{{u"accessToken"_s, grant.value(u"access_token"_s)},
                      {u"expiresIn"_s, grant.value(u"expires_in"_s).toDouble(7200)}};
    if (grant.value(u"refresh_token"_s).isString())
        reply.insert(u"refreshToken"_s, grant.value(u"refresh_token"_s));
    ServerResponse answer = ServerResponse::json(reply);
    answer.userId = userId;
    co_return answer;
}

} // namespace vesko
