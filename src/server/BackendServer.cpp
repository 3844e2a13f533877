/*
 * Assembles and runs the backend: the constructor wires the configuration, clock, database, crypto
 * helpers, work queue, mailer, routes and the HTTP front's hooks, then starts the Telegram bridge.
 * start() sets up listening, file permissions, the confirmation-lease and pruning timers, and
 * publishing. For each request, the HTTP front calls admitBody before reading a body, and later
 * the route's handler, which checks the API key and authorize again itself. Rate limits are
 * counted in the database per bucket and fixed window through countRateHit, and three helpers
 * shape error bodies for the auth, function and REST routes.
 */
#include "server/BackendServer.h"

#include "server/Mailer.h"
#include "server/RefreshRotation.h"
#include "server/telegram/TelegramBridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QThread>

using namespace Qt::StringLiterals;

namespace vesko {

ServerResponse authError(int status, const QString &code, const QString &message)
{
    // Auth errors carry the numeric status as code and the string code as error_code.
    return ServerResponse::json(QJsonObject{{u"code"_s, status}, {u"error_code"_s, code}, {u"msg"_s, message}}, status);
}

ServerResponse functionError(int status, const QString &code, const QString &message)
{
    return ServerResponse::json(QJsonObject{{u"error"_s, code}, {u"message"_s, message}}, status);
}

// REST errors always include details and hint, set to null.
ServerResponse restError(int status, const QString &code, const QString &message)
{
    return ServerResponse::json(QJsonObject{{u"code"_s, code},
                                            {u"details"_s, QJsonValue::Null},
                                            {u"hint"_s, QJsonValue::Null},
                                            {u"message"_s, message}},
                                status);
}

BackendServer::BackendServer(ServerConfig config, Clock clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_db(std::make_unique<Database>(m_config.database))
    , m_box(m_config.encryptionKey)
    , m_signer(m_config.jwtSecret)
    , m_queue(WorkQueue::Limits{m_config.passwordChecksPerAddress, m_config.passwordChecks})
    , m_checks(m_queue, m_config.lightPasswordHashing)
    , m_grantThread(*m_db)
    , m_slicedPruning(makePruning())
{
    // m_mail stays empty without SMTP settings; sendLink and recover test exactly that.
    if (m_config.smtp)
        m_mail = Mailer(*m_config.smtp);
    // A pool of SQLite readers is set up only for a SQLite database that can be opened a second
    // time, with at least two threads.
    if (!m_db->isPostgres() && m_db->canOpenAgain()) {
        m_readers = std::make_unique<SqliteReaders>(m_config.database.path);
        m_readerThreads.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    }
    const QString auth = u"/auth/v1/"_s;
    addRoute("POST", auth + u"signup"_s, smallBodyCap, &BackendServer::signUp);
    addRoute("POST", auth + u"token"_s, smallBodyCap, &BackendServer::token);
    // GET routes take no body, so their cap is 0.
    addRoute("GET", auth + u"user"_s, 0, &BackendServer::getUser);
    addRoute("PUT", auth + u"user"_s, smallBodyCap, &BackendServer::putUser);
    addRoute("POST", auth + u"logout"_s, smallBodyCap, &BackendServer::logout);
    addRoute("POST", auth + u"recover"_s, smallBodyCap, &BackendServer::recover);
    addRoute("GET", auth + u"verify"_s, 0, &BackendServer::verifyLink);
    addRoute("PATCH", u"/rest/v1/profiles"_s, smallBodyCap, &BackendServer::patchProfiles);
    addRoute("POST", u"/rest/v1/analytics_events"_s, smallBodyCap, &BackendServer::insertEvent);
    // Written to a file as it arrives, as a signed upload is: an upload holds disk within its account's room, never
    // the memory that bodies share.
    addRoute("POST", mediaUploadPath, directUploadCap, &BackendServer::mediaUpload, false, true);
    addRoute("POST", u"/functions/v1/feedback"_s, smallBodyCap, &BackendServer::feedback);
    addRoute("POST", u"/functions/v1/delete-account"_s, smallBodyCap, &BackendServer::deleteAccount);
    // The final true arguments make this a prefix route whose body is streamed to a file.
    addRoute("PUT", u"/storage/v1/object/upload/sign/media/"_s, signedUploadCap, &BackendServer::signedUpload, true,
             true);
    addRoute("GET", u"/storage/v1/object/public/media/"_s, 0, &BackendServer::publicObject, true);
    addHandoffRoutes();
    addCloudRoutes();
    // admitBody is given each request before its body is read, and bearerUser names the request's
    // user.
    m_http.setAdmission([this](const ServerRequest &request) { return admitBody(request); });
    m_http.setRequestUser([this](const ServerRequest &request) { return bearerUser(request); });
    m_telegram = std::make_unique<TelegramBridge>(*this);
    m_telegram->start();
}

BackendServer::~BackendServer()
{
    // Accounts still owed a confirmation mail are settled here, because their signUp coroutines
    // will not resume on a destroyed server.
    takeBackOwedConfirmations();
}

void BackendServer::addRoute(const char *method, const QString &path, qint64 cap,
                             QCoro::Task<ServerResponse> (BackendServer::*handler)(ServerRequest), bool prefix,
                             bool streamed)
{
    Route route;
    route.method = QByteArray(method);
    route.path = path;
    route.prefix = prefix;
    route.bodyCap = cap;
    route.streamed = streamed;
    // The lambda captures this, so a route is only valid while this server lives.
    route.handler = [this, handler](ServerRequest request) { return (this->*handler)(std::move(request)); };
    m_http.addRoute(std::move(route));
}

std::optional<QString> BackendServer::start()
{
    HttpServer::Options options;
    options.address = m_config.listenAddress;
    options.port = m_config.listenPort;
    options.connectionLimit = m_config.connectionLimit;
    options.connectionsPerAddress = m_config.connectionsPerAddress;
    options.headerTimeoutSeconds = m_config.headerTimeoutSeconds;
    options.bufferedBodyBudget = m_config.bufferedBodyBytes;
    options.bufferedBodyPerAddress = m_config.bufferedBodyBytesPerAddress;
    options.bufferedBodyPerAccount = m_config.bufferedBodyBytesPerAccount;
    options.smallBody = smallBodyCap;
    options.bodyGraceMs = m_config.bodyGraceMs;
    options.minimumBodyRate = m_config.minimumBodyRate;
    options.incomingFolder = QDir(m_config.storageFolder).filePath(u".incoming"_s);
    options.trustedProxies = m_config.trustedProxies;
    if (!m_config.tlsCertificateFile.isEmpty()) {
        QFile certificate(m_config.tlsCertificateFile);
        QFile key(m_config.tlsKeyFile);
        // A certificate or key that cannot be read stops start() with a message, before any folder
        // or timer is touched.
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return u"certificat TLS illisible"_s;
        options.tlsCertificate = certificate.readAll();
        options.tlsKey = key.readAll();
    }
    QDir().mkpath(mediaFolder());
    QDir().mkpath(options.incomingFolder);
    // A folder or database made before the server kept its files to its owner.
    QFile::setPermissions(m_config.storageFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!m_db->isPostgres())
        QFile::setPermissions(m_config.database.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On SQLite this server is the database's only user: no mail another run left unsent is still coming.
    if (!m_db->isPostgres())
        takeBackSignUps(u"1 = 1"_s);
    // The lease renewal runs at a third of the lease, so each lease is renewed several times
    // before it could lapse; a 600-second lease is renewed every 200 seconds.
    m_confirmationLeases.setInterval(std::chrono::seconds(confirmationLeaseSeconds) / 3);
    connect(&m_confirmationLeases, &QTimer::timeout, this, [this] { renewConfirmationLeases(); });
    m_confirmationLeases.start();
    // Pruning runs once at start and then hourly.
    pruneExpired();
    m_pruning.setInterval(std::chrono::hours(1));
    connect(&m_pruning, &QTimer::timeout, this, [this] { pruneExpired(); });
    m_pruning.start();
    // An empty result means listening succeeded, and publishing starts only then.
    const std::optional<QString> refused = m_http.listen(options);
    if (!refused)
        startPublishing();
    return refused;
}

QUrl BackendServer::publicUrl() const
{
    // A configured public URL is used only when it is valid and names a host; otherwise one is
    // built from the listen address and the bound port.
    if (m_config.publicUrl.isValid() && !m_config.publicUrl.host().isEmpty())
        return m_config.publicUrl;
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(m_config.listenAddress.toString());
    url.setPort(port());
    return url;
}

bool BackendServer::hasApiKey(const ServerRequest &request) const
{
    // A missing apikey header yields an empty value, which is compared with the configured key
    // like any other.
    return ServerCrypto::equal(request.header("apikey"_ba), m_config.publishableKey.toUtf8());
}

ServerResponse BackendServer::invalidApiKey()
{
    return ServerResponse::json(
        QJsonObject{{u"message"_s, u"Clé d'API invalide : l'application n'est pas configurée pour ce serveur."_s}},
        401);
}

std::variant<BackendServer::Caller, ServerResponse> BackendServer::authorizeFunctionCall(const ServerRequest &request)
{
    if (!hasApiKey(request))
        return invalidApiKey();
    return authorize(request, ErrorStyle::function);
}

// The bearer must carry a valid signature and an exp (in seconds) still ahead of the millisecond
// clock: exp 1700 becomes 1 700 000 ms and is refused once now reaches that value. Its sign-in
// must also be unrevoked and belong to sub; the account's e-mail is returned with both ids.
std::variant<BackendServer::Caller, ServerResponse> BackendServer::authorize(const ServerRequest &request,
                                                                             ErrorStyle style)
{
    // Only the auth style tells a missing bearer (401) from a bad one (403); the REST and function
    // styles answer 401 either way.
    const auto refuse = [style](bool missing) {
        switch (style) {
        case ErrorStyle::auth:
            return missing ? authError(401, u"no_authorization"_s, u"Connexion requise : connecte-toi à ton compte."_s)
                           : authError(403, u"bad_jwt"_s, u"Session invalide ou expirée : reconnecte-toi."_s);
        case ErrorStyle::rest:
            return restError(401, u"PGRST301"_s, u"JWT expired"_s);
        case ErrorStyle::function:
            break;
        }
        return functionError(401, u"unauthorized"_s, u"Session invalide ou expirée : reconnecte-toi."_s);
    };
    const QByteArray authorization = request.header("authorization"_ba);
    if (!authorization.startsWith("Bearer "))
        return refuse(true);
    const std::optional<QJsonObject> claims = m_signer.verify(QString::fromLatin1(authorization.mid(7)));
    if (!claims || claims->value(u"exp"_s).toDouble() * 1000 <= double(nowMs()))
        return refuse(false);
    const QString userId = claims->value(u"sub"_s).toString();
    const QString signInId = claims->value(u"sid"_s).toString();
    const std::optional<QVariant> email = m_db->scalar(
        u"SELECT u.email FROM sign_ins s JOIN users u ON u.id = s.user_id "
        u"WHERE s.id = ? AND s.user_id = ? AND s.revoked = 0"_s,
        {signInId, userId});
    if (!email)
        return refuse(false);
    return Caller{userId, signInId, email->toString()};
}

// Every route taking a body wants the publishable key; all but those open to anonymous callers want a live session
// too, refused in the same words as their handlers would.
BodyAdmission BackendServer::admitBody(const ServerRequest &request)
{
    if (!hasApiKey(request))
        return {invalidApiKey()};
    static const QStringList anonymous{u"/auth/v1/signup"_s,        u"/auth/v1/token"_s,
                                       u"/auth/v1/recover"_s,       u"/rest/v1/analytics_events"_s,
                                       u"/functions/v1/feedback"_s, u"/functions/v1/x-oauth/refresh"_s};
    // Signed uploads are admitted by their own rule before the anonymous list is checked.
    if (request.path.startsWith(signedUploadPrefix))
        return admitSignedUpload(request);
    // A request names its account by its bearer, whatever address it comes from: the account holds its share of
    // what the HTTP front bounds.
    BodyAdmission admitted;
    // Anonymous routes are never refused here; a live bearer merely charges the body to its
    // account.
    if (anonymous.contains(request.path) || request.path.endsWith(u"-oauth/claim"_s)) {
        // Only a live session names its account: an expired or signed-out bearer takes nothing of its share.
        const auto caller = authorize(request, ErrorStyle::auth);
        if (const auto *live = std::get_if<Caller>(&caller))
            admitted.account = live->userId;
        return admitted;
    }
    // The refusal style follows the path prefix, so the refusal here reads like the one the
    // handler itself would give.
    const ErrorStyle style = request.path.startsWith(u"/auth/v1/"_s)   ? ErrorStyle::auth
                             : request.path.startsWith(u"/rest/v1/"_s) ? ErrorStyle::rest
                                                                       : ErrorStyle::function;
    const auto authorized = authorize(request, style);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        return {*refusal};
    admitted.account = std::get<Caller>(authorized).userId;
    // The direct media upload is checked further against the account once the caller is known.
    if (request.path == mediaUploadPath)
        return admitDirectUpload(request, admitted.account);
    return admitted;
}

// Only the signature is checked here, not expiry or revocation; a missing or bad bearer gives an
// empty string.
QString BackendServer::bearerUser(const ServerRequest &request) const
{
    const QByteArray authorization = request.header("authorization"_ba);
    if (!authorization.startsWith("Bearer "))
        return {};
    const std::optional<QJsonObject> claims = m_signer.verify(QString::fromLatin1(authorization.mid(7)));
    return claims ? claims->value(u"sub"_s).toString() : QString();
}

// The window start is now minus now modulo the window: with a 60-second window, now = 125 000 ms
// gives 120 000. A request is allowed while the count countRateHit returns for that bucket and
// window is at most limit; a windowSeconds of zero or less uses the configured window.
bool BackendServer::allow(const QString &bucket, int limit, int windowSeconds)
{
    const qint64 now = nowMs();
    const qint64 window = qint64(windowSeconds > 0 ? windowSeconds : m_config.rateWindowSeconds) * 1000;
    return countRateHit(*m_db, bucket, now - now % window) <= limit;
}

qint64 BackendServer::rateWindowStart(qint64 now) const
{
    // This uses the same arithmetic as allow's default window, so the rows that passwordGrant
    // gives back are the rows allow counted.
    return now - now % (qint64(m_config.rateWindowSeconds) * 1000);
}

// A negative limit selects rateLimitPerAddress; the bucket is the scope, then ":ip:", then the
// peer's address group.
bool BackendServer::allowAddress(const ServerRequest &request, const QString &scope, int limit, int windowSeconds)
{
    // An IPv6 client usually holds a whole /64: it counts as one address.
    return allow(scope + u":ip:"_s + ConnectionWatch::addressGroup(request.peer),
                 limit < 0 ? m_config.rateLimitPerAddress : limit, windowSeconds);
}

} // namespace vesko
