/*
 * Runs an HTTP server on libmicrohttpd from the Qt event loop. The daemon runs in epoll mode, and
 * pump() drives it whenever its epoll descriptor turns readable or a timer fires, the timer being
 * set from the daemon's time-out and the connection deadlines. For each request, the access
 * callback builds an Exchange, checks the head size, route, announced length and admission, then
 * gathers the body in memory against shared byte budgets or into a file. A complete request goes
 * to its route's coroutine handler while the connection stays suspended, then resumes so the
 * answer is queued. ConnectionWatch keeps each socket's phase and deadlines, and the completed
 * callback releases what a request held and logs it.
 */
#include "server/HttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QUuid>

#include <QCoroTask>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

using namespace Qt::StringLiterals;

// Request log lines, daemon messages and upload, admission or handler failures all go to this
// category.
Q_LOGGING_CATEGORY(lcServerRequests, "vesko.server.requests")

namespace vesko {

// State of one request from its head to its end. It is owned by a shared_ptr in m_live and reached
// by the daemon through the request context pointer. A dispatch continuation keeps its own
// reference, so the closed and abandoned flags let a late handler result see that the request is
// gone.
struct HttpServer::Exchange {
    const Route *route = nullptr;
    ServerRequest request;
    std::unique_ptr<QFile> file;
    // Body bytes taken so far, written or buffered. It is checked against limit and the route's
    // bodyCap, and it becomes request.bodySize.
    qint64 received = 0;
    // Set when the budgets refuse more bytes, or when this request is made to give back for
    // another. The rest of the body is dropped, and the answer is busy().
    bool overBudget = false;
    // The upload file could not be opened, written or finished. Once the body ends, the request is
    // answered 507 instead of being dispatched.
    bool writeFailed = false;
    qint64 reserved = 0; // of the buffered-body budgets
    QString group;       // the client's address group, for its share of the budget
    QString account;     // the account the request is made for, when its credentials name one
    bool small = false;  // announced within smallBody: it may take the budget's reserve
    MHD_Connection *connection = nullptr;
    // Per-request body bound that admission may lower. Left at LLONG_MAX, only the route's bodyCap
    // applies.
    qint64 limit = LLONG_MAX;
    std::shared_ptr<void> hold; // the admission's, until the request ends
    // An answer was handed to the daemon. Later body bytes are read and dropped, and later access
    // calls do nothing.
    bool queued = false;
    bool closed = false;
    bool dispatching = false; // its handler was called and has not yet returned
    bool abandoned = false;   // its handler was waiting its turn when its client went: the daemon closes it
    // The handler's response, kept until the access call that queues it.
    std::optional<ServerResponse> answer;
    // Status of the queued answer, for the log line. It stays 0 when nothing was queued.
    int status = 0;
    QString userId;
    QElapsedTimer timer;
};

// Per-socket record kept as the daemon's socket context. notify creates it when a socket opens and
// deletes it when the socket closes.
struct HttpServer::Connection : ConnectionWatch::Connection {};

namespace {

QByteArray httpServerErrorBody(const QString &code, const QString &message)
{
    return QJsonDocument(QJsonObject{{u"error"_s, code}, {u"message"_s, message}}).toJson(QJsonDocument::Compact);
}

// JSON error answer with a code and a message, e.g. status 404 with body
// {"error":"not_found","message":...} and a JSON content type.
ServerResponse httpServerError(int status, const QString &code, const QString &message)
{
    ServerResponse response;
    response.status = status;
    response.body = httpServerErrorBody(code, message);
    response.headers.append({"Content-Type"_ba, "application/json"_ba});
    return response;
}

// Header callback: names are lowercased, so lookups use lowercase names, as every call here does.
// A null value is stored as an empty one.
MHD_Result httpServerCollectHeader(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *request = static_cast<ServerRequest *>(cls);
    request->headers.insert(QByteArray(key).toLower(), QByteArray(value ? value : ""));
    return MHD_YES;
}

// Query arguments are kept as a list in arrival order, so repeated names all stay; queryValue
// returns the first of them.
MHD_Result httpServerCollectQuery(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *request = static_cast<ServerRequest *>(cls);
    request->query.append({QString::fromUtf8(key), QString::fromUtf8(value ? value : "")});
    return MHD_YES;
}

// A text safe for one log line: control characters (a forged line break, a terminal escape) and the backslash are
// written as escapes.
QString httpServerPrintable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // C0 controls, DEL, C1 controls, the backslash and the Unicode line and paragraph
        // separators become \x{hex}. For example, a line feed gives \x{a} and a backslash gives
        // \x{5c}, so a literal "\x{a}" in the input can never pass for an escape.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == u'\\' || code == 0x2028 || code == 0x2029)
            out += u"\\x{%1}"_s.arg(unsigned(code), 0, 16);
        else
            out += c;
    }
    return out;
}

// The client address as the daemon saw the socket, or a null QHostAddress when the daemon reports
// none.
QHostAddress httpServerPeer(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    return QHostAddress(info->client_addr);
}

// The watch record that notify stored as socket context, or null when there is none.
HttpServer::Connection *httpServerWatched(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<HttpServer::Connection *>(info->socket_context) : nullptr;
}

} // namespace

bool finishReceivedFile(QFile &file, qint64 expected)
{
    // A buffered write that did not fit the disk fails at the flush; the size catches a file system that said
    // nothing.
    const bool flushed = file.flush();
    file.close();
    // Closing first makes the size on disk final. With 1000 bytes received but a 900-byte file,
    // the result is false even when the flush succeeded.
    return flushed && file.error() == QFileDevice::NoError && QFileInfo(file.fileName()).size() == expected;
}

// Returns the first value whose name matches exactly. An absent name gives nullopt, which is
// distinct from a present but empty value.
std::optional<QString> ServerRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Parses the buffered body. Malformed JSON, an empty body, or valid JSON that is not an object (an
// array, say) all give nullopt.
std::optional<QJsonObject> ServerRequest::jsonObject() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

ServerResponse ServerResponse::json(const QJsonObject &object, int status)
{
    return jsonText(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

ServerResponse ServerResponse::json(const QJsonArray &array, int status)
{
    return jsonText(QJsonDocument(array).toJson(QJsonDocument::Compact), status);
}

// Takes text that is already serialized JSON, adding only the status and the content type.
ServerResponse ServerResponse::jsonText(QByteArray text, int status)
{
    ServerResponse response;
    response.status = status;
    response.body = std::move(text);
    response.headers.append({"Content-Type"_ba, "application/json"_ba});
    return response;
}

ServerResponse ServerResponse::empty(int status)
{
    ServerResponse response;
    response.status = status;
    return response;
}

// The 503 answer used for a full budget or a refused account. Retry-After asks the client to wait
// five seconds.
ServerResponse ServerResponse::busy()
{
    return httpServerError(503, u"server_busy"_s, u"Le serveur est occupé : réessaie dans un instant."_s)
        .withHeader("Retry-After"_ba, "5"_ba);
}

// Notifies only on a real change, so the watch sees each switch between waiting and working
// exactly once.
void RequestLife::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    if (m_onWaitingChanged)
        m_onWaitingChanged();
}

// A second call does nothing. The waiting callback is dropped first, so it cannot fire after the
// end; m_onEnd is moved out before it runs, so it runs once even if it calls end() again.
void RequestLife::end()
{
    if (std::exchange(m_ended, true))
        return;
    m_onWaitingChanged = {};
    if (const std::function<void()> drop = std::exchange(m_onEnd, {}))
        drop();
}

ServerResponse &ServerResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

// The daemon's C callbacks, friends of the server.
struct HttpServerCallbacks {
    static MHD_Result access(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                             const char *uploadData, size_t *uploadSize, void **context);
    static void completed(void *cls, MHD_Connection *connection, void **context, MHD_RequestTerminationCode);
    static MHD_Result accept(void *cls, const sockaddr *address, socklen_t);
    static void notify(void *cls, MHD_Connection *connection, void **socketContext,
                       MHD_ConnectionNotificationCode code);
    static void log(void *, const char *format, va_list arguments);
};

// Called by the daemon several times per request: first with no context once the head is parsed,
// then once for each piece of body, then with no upload once the body is complete, and again after
// each resume. Returning MHD_NO closes the connection.
MHD_Result HttpServerCallbacks::access(void *cls, MHD_Connection *connection, const char *url, const char *method,
                                       const char *, const char *uploadData, size_t *uploadSize, void **context)
{
    auto *server = static_cast<HttpServer *>(cls);
    auto *exchange = static_cast<HttpServer::Exchange *>(*context);
    if (!exchange) {
        // The head is in: from now on only silence beyond the idle time-out ends the connection.
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, server->m_options.idleTimeoutSeconds);
        // The shared owner goes into m_live, keyed by the raw pointer the daemon keeps as context;
        // completed removes it.
        auto owned = std::make_shared<HttpServer::Exchange>();
        exchange = owned.get();
        exchange->connection = connection;
        server->m_live.insert(exchange, owned);
        *context = exchange;
        exchange->timer.start();
        ServerRequest &request = exchange->request;
        request.method = QByteArray(method);
        request.path = QString::fromUtf8(url);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &httpServerCollectHeader, &request);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &httpServerCollectQuery, &request);
        request.peer = httpServerPeer(connection);
        if (server->m_options.trustedProxies.contains(request.peer)) {
            const QList<QByteArray> forwarded = request.header("x-forwarded-for"_ba).split(',');
            const QHostAddress client(QString::fromLatin1(forwarded.last().trimmed()));
            if (!client.isNull())
                request.peer = client;
        }
        // Each header counts its name plus its value plus four bytes for the separator and the
        // line end. For example, "host" with "example" counts 4 + 7 + 4 = 15.
        qint64 headerBytes = 0;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            headerBytes += it.key().size() + it.value().size() + 4;
        // The answer is queued before any body is read. Because queue() marks the exchange as
        // queued, body bytes that follow are only drained.
        if (headerBytes > HttpServer::headerLimit) {
            server->queue(connection, *exchange,
                          httpServerError(431, u"headers_too_large"_s, u"En-têtes trop volumineux."_s));
            return MHD_YES;
        }
        // Routes are tried in the order they were added, and the first match wins.
        exchange->route = server->findRoute(request.method, request.path);
        if (!exchange->route) {
            server->queue(connection, *exchange, httpServerError(404, u"not_found"_s, u"Adresse inconnue."_s));
            return MHD_YES;
        }
        // A missing Content-Length leaves announced at 0. A non-numeric one leaves readable false
        // and is refused just below with 413.
        const QByteArray length = request.header("content-length"_ba);
        bool readable = false;
        const qint64 announced = length.toLongLong(&readable);
        // The watch learns whether a body is expected: a positive length or any Transfer-Encoding
        // counts.
        if (HttpServer::Connection *watched = httpServerWatched(connection))
            ConnectionWatch::headReceived(*watched, announced > 0 || !request.header("transfer-encoding"_ba).isEmpty(),
                                          server->m_clock.elapsed());
        if (!length.isEmpty() && (!readable || announced > exchange->route->bodyCap)) {
            server->queue(connection, *exchange,
                          httpServerError(413, u"payload_too_large"_s, u"Contenu trop volumineux."_s));
            return MHD_YES;
        }
        // Admission may refuse, with the answer queued now. Otherwise it may set the request's
        // limit, hold and account.
        if (const std::optional<ServerResponse> refusal = server->admitBody(*exchange,
                                                                            length.isEmpty() ? 0 : announced)) {
            server->queue(connection, *exchange, *refusal);
            return MHD_YES;
        }
        // Streamed routes write the body to a new randomly named .part file under the incoming
        // folder. NewOnly refuses an existing name, and Unbuffered sends each write straight to
        // the file. A file that fails to open is remembered and answered 507 after the body.
        if (exchange->route->streamed) {
            QDir().mkpath(server->m_options.incomingFolder);
            const QString name = QUuid::createUuid().toString(QUuid::Id128) + u".part"_s;
            exchange->file = std::make_unique<QFile>(QDir(server->m_options.incomingFolder).filePath(name));
            if (!exchange->file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                qCWarning(lcServerRequests).noquote() << "cannot receive an upload:" << exchange->file->errorString();
                exchange->writeFailed = true;
            }
            request.bodyFile = exchange->file->fileName();
        }
        return MHD_YES;
    }
    if (exchange->abandoned) // resumed only to be closed
        return MHD_NO;
    // Setting *uploadSize to 0 tells the daemon the whole piece was taken. Every piece counts
    // toward the watch's body rate, even for a request that is already answered or over budget.
    if (*uploadSize > 0) {
        const qint64 size = qint64(*uploadSize);
        *uploadSize = 0;
        if (HttpServer::Connection *watched = httpServerWatched(connection))
            ConnectionWatch::bodyReceived(*watched, size);
        // After an answer is queued, after overBudget, or with no route, the bytes are read and
        // dropped.
        if (exchange->queued || exchange->overBudget || !exchange->route)
            return MHD_YES;
        // A body sent past its bound (without a length, or longer than announced) ends its connection: taking the
        // rest only to throw it away would let a client stream for ever.
        if (exchange->received + size > std::min(exchange->limit, exchange->route->bodyCap)) {
            // For example, with a limit of 1000 and a cap of 5000, a 200-byte piece after 900
            // received bytes makes 1100, so the file and buffered bytes are released and the
            // connection closes.
            if (exchange->file)
                exchange->file->remove();
            exchange->request.body.clear();
            server->releaseBodyBytes(*exchange);
            return MHD_NO;
        }
        exchange->received += size;
        if (exchange->file) {
            // After the first failed write, the rest of the body is still read but no longer
            // written; the 507 waits until the body ends.
            if (!exchange->writeFailed && exchange->file->write(uploadData, size) != size) {
                qCWarning(lcServerRequests).noquote() << "cannot receive an upload:" << exchange->file->errorString();
                exchange->writeFailed = true;
            }
        } else {
            // The budgets count the bytes that came, not those a Content-Length promises.
            // Past what it may hold, the rest of the body is read and let go (still at the minimum rate), then
            // answered 503: the daemon takes no answer in the middle of a body.
            if (!server->holdBodyBytes(*exchange, size)) {
                // Bytes already held are given back at once for others. This request can now only
                // be answered busy().
                exchange->overBudget = true;
                exchange->request.body.clear();
                server->releaseBodyBytes(*exchange);
                return MHD_YES;
            }
            exchange->request.body.append(uploadData, size);
        }
        return MHD_YES;
    }
    // This call carries no body bytes: either the body is complete, or the connection was resumed.
    if (exchange->queued)
        return MHD_YES;
    // Resumed after the handler answered, so its response is queued now. A failure to queue closes
    // the connection.
    if (exchange->answer) {
        const ServerResponse answer = std::move(*exchange->answer);
        exchange->answer.reset();
        return server->queue(connection, *exchange, answer) ? MHD_YES : MHD_NO;
    }
    if (exchange->overBudget)
        return server->queue(connection, *exchange, ServerResponse::busy()) ? MHD_YES : MHD_NO;
    // The file on disk must hold exactly the bytes received; otherwise the request is answered
    // 507.
    if (exchange->file && !exchange->writeFailed && !finishReceivedFile(*exchange->file, exchange->received)) {
        qCWarning(lcServerRequests).noquote() << "cannot receive an upload:" << exchange->file->errorString();
        exchange->writeFailed = true;
    }
    if (exchange->writeFailed)
        return server->queue(connection, *exchange,
                             httpServerError(507, u"storage_failed"_s, u"Écriture impossible sur le serveur."_s))
                   ? MHD_YES
                   : MHD_NO;
    exchange->request.bodySize = exchange->received;
    // If the handler finishes without suspending, dispatch's continuation has already stored the
    // answer before this returns.
    server->dispatch(connection, server->m_live.value(exchange));
    if (exchange->answer) { // answered without waiting: queued now, the connection never suspended
        const ServerResponse answer = std::move(*exchange->answer);
        exchange->answer.reset();
        return server->queue(connection, *exchange, answer) ? MHD_YES : MHD_NO;
    }
    // Otherwise the connection waits suspended. The watch records whether the handler is waiting
    // its turn, and m_suspended lets the continuation, abandon, endGoneClients and the destructor
    // find the exchange.
    if (HttpServer::Connection *watched = httpServerWatched(connection))
        ConnectionWatch::handling(*watched, exchange->request.life->waiting(), server->m_clock.elapsed());
    MHD_suspend_connection(connection);
    server->m_suspended.insert(exchange, connection);
    return MHD_YES;
}

// Runs once when the daemon ends a request, answered or not. The watch is told first, even when no
// exchange was ever made.
void HttpServerCallbacks::completed(void *cls, MHD_Connection *connection, void **context, MHD_RequestTerminationCode)
{
    auto *server = static_cast<HttpServer *>(cls);
    if (HttpServer::Connection *watched = httpServerWatched(connection))
        server->m_watch.requestEnded(*watched, server->m_clock.elapsed());
    auto *exchange = static_cast<HttpServer::Exchange *>(*context);
    if (!exchange)
        return;
    *context = nullptr;
    // Setting closed makes a late handler result ignore the connection. Ending the life runs what
    // the handler registered, and dropping hold returns the admission's share.
    exchange->closed = true;
    if (exchange->request.life)
        exchange->request.life->end();
    exchange->hold.reset();
    server->releaseBodyBytes(*exchange);
    // The received upload is deleted when the request ends, so a handler that keeps it has to move
    // it while it runs.
    if (exchange->file)
        exchange->file->remove();
    else if (!exchange->request.bodyFile.isEmpty())
        QFile::remove(exchange->request.bodyFile);
    // The logged user comes from the answer, or else from m_requestUser applied to the request.
    // The line holds the UTC time, method, path, status, duration in ms and the user, with "-" for
    // none.
    QString user = exchange->userId;
    if (user.isEmpty() && server->m_requestUser)
        user = server->m_requestUser(exchange->request);
    qCInfo(lcServerRequests).noquote() << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)
                                       << httpServerPrintable(QString::fromLatin1(exchange->request.method))
                                       << httpServerPrintable(exchange->request.path) << exchange->status
                                       << QString::number(exchange->timer.elapsed()) + u"ms"_s
                                       << (user.isEmpty() ? u"-"_s : httpServerPrintable(user));
    // Removing from m_live drops the server's owner. The exchange lives on only while a dispatch
    // continuation still holds it.
    server->m_suspended.remove(exchange);
    server->m_live.remove(exchange);
}

// Called before the daemon takes a new socket. The watch decides from the client address alone,
// and MHD_NO refuses the socket.
MHD_Result HttpServerCallbacks::accept(void *cls, const sockaddr *address, socklen_t)
{
    return static_cast<HttpServer *>(cls)->m_watch.admits(QHostAddress(address)) ? MHD_YES : MHD_NO;
}

// Handles both the start and the close of a socket. At start it creates the watch record as socket
// context; at close it tells the watch, forgets the record and deletes it.
void HttpServerCallbacks::notify(void *cls, MHD_Connection *connection, void **socketContext,
                                 MHD_ConnectionNotificationCode code)
{
    auto *server = static_cast<HttpServer *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto *watched = static_cast<HttpServer::Connection *>(*socketContext);
        if (!watched)
            return;
        *socketContext = nullptr;
        server->m_watch.closed(*watched);
        server->m_connections.remove(watched);
        delete watched;
        return;
    }
    auto *watched = new HttpServer::Connection;
    const MHD_ConnectionInfo *descriptor = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    watched->descriptor = descriptor ? descriptor->connect_fd : -1;
    *socketContext = watched;
    server->m_connections.insert(watched, connection);
    // A connection the watch refuses is marked ended and its socket shut down, so the daemon
    // closes it on its next pass.
    if (!server->m_watch.opened(*watched, httpServerPeer(connection), server->m_clock.elapsed())) {
        watched->ended = true;
        ::shutdown(watched->descriptor, SHUT_RDWR);
    }
    // The daemon accepts no one more until a connection closes: a client that holds its slots, sending its heads or
    // bodies at a trickle or reading its answers so, must not keep others out for as long as its deadlines.
    if (unsigned(server->m_connections.size()) >= server->m_options.connectionLimit)
        server->makeRoom();
}

// The message is formatted into 512 bytes (vsnprintf cuts longer ones), trimmed of its line break,
// and passed through the per-minute limit.
void HttpServerCallbacks::log(void *cls, const char *format, va_list arguments)
{
    char line[512];
    vsnprintf(line, sizeof line, format, arguments);
    static_cast<HttpServer *>(cls)->logDaemonLine(QString::fromLocal8Bit(line).trimmed());
}

// Both the single-shot timer and, once listening, the notifier run pump(). m_clock gives the
// monotonic milliseconds used by every deadline, scan and log window.
HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, &HttpServer::pump);
}

HttpServer::~HttpServer()
{
    // With no daemon, because listen was never called or failed, there is nothing to stop.
    if (m_daemon) {
        // Suspended connections must be resumed before the daemon stops; their handlers answer nobody.
        for (auto it = m_suspended.cbegin(); it != m_suspended.cend(); ++it) {
            it.key()->closed = true;
            it.key()->request.life->end();
            MHD_resume_connection(it.value());
        }
        m_suspended.clear();
        // The notifier goes before the daemon, whose stop closes the epoll descriptor that the
        // notifier watches.
        delete m_notifier;
        MHD_stop_daemon(m_daemon);
    }
}

void HttpServer::addRoute(Route route)
{
    m_routes.append(std::move(route));
}

// A prefix route matches any path that starts with its path, so /files matches both /files/a and
// /filesx. Other routes need the exact path. Methods are compared case-sensitively.
const Route *HttpServer::findRoute(const QByteArray &method, const QString &path) const
{
    for (const Route &route : m_routes) {
        if (route.method != method)
            continue;
        if (route.prefix ? path.startsWith(route.path) : path == route.path)
            return &route;
    }
    return nullptr;
}

// Binds to options.address and options.port and reads the bound port back into m_port. Returns an
// error text on failure and nullopt on success.
std::optional<QString> HttpServer::listen(const Options &options)
{
    m_options = options;
    sockaddr_in address4{};
    sockaddr_in6 address6{};
    const sockaddr *address = nullptr;
    // Epoll mode with no thread of the daemon's own: the daemon runs only when pump() calls
    // MHD_run. Suspend and resume let a handler answer after its access call has returned.
    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (options.address.protocol() == QAbstractSocket::IPv6Protocol) {
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(options.port);
        const Q_IPV6ADDR raw = options.address.toIPv6Address();
        memcpy(&address6.sin6_addr, &raw, sizeof raw);
        address = reinterpret_cast<const sockaddr *>(&address6);
        flags |= MHD_USE_IPv6;
    } else {
        address4.sin_family = AF_INET;
        address4.sin_port = htons(options.port);
        address4.sin_addr.s_addr = htonl(options.address.toIPv4Address());
        address = reinterpret_cast<const sockaddr *>(&address4);
    }
    // Besides the head time-out and the connection limit, each connection's memory is bounded at
    // twice headerLimit plus 8192 bytes.
    std::vector<MHD_OptionItem> items{
        {MHD_OPTION_SOCK_ADDR, 0, const_cast<sockaddr *>(address)},
        {MHD_OPTION_CONNECTION_LIMIT, intptr_t(options.connectionLimit), nullptr},
        // Until its head is in; the idle time-out takes over from there.
        {MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(std::min(options.headerTimeoutSeconds, options.idleTimeoutSeconds)),
         nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(2 * headerLimit + 8192), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&HttpServerCallbacks::completed), this},
    };
    items.push_back({MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&HttpServerCallbacks::notify), this});
    // The watch's head deadline is in milliseconds, taken from the header time-out, so 10 seconds
    // gives 10000.
    ConnectionWatch::Limits limits;
    limits.perAddress = options.connectionsPerAddress;
    limits.headMs = qint64(options.headerTimeoutSeconds) * 1000;
    limits.bodyGraceMs = options.bodyGraceMs;
    limits.minimumBodyRate = options.minimumBodyRate;
    limits.trustedProxies = options.trustedProxies;
    m_watch.setLimits(limits);
    // TLS is on only when both a certificate and a key are given. The daemon reads them from
    // m_options, the server's own copy, not from the caller's options.
    if (!options.tlsCertificate.isEmpty() && !options.tlsKey.isEmpty()) {
        flags |= MHD_USE_TLS;
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(m_options.tlsCertificate.constData())});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(m_options.tlsKey.constData())});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    m_daemon = MHD_start_daemon(flags, options.port, &HttpServerCallbacks::accept, this,
                                reinterpret_cast<MHD_AccessHandlerCallback>(&HttpServerCallbacks::access), this,
                                MHD_OPTION_EXTERNAL_LOGGER, &HttpServerCallbacks::log, this, MHD_OPTION_ARRAY,
                                items.data(), MHD_OPTION_END);
    if (!m_daemon)
        return u"le serveur HTTP ne peut pas écouter sur %1:%2"_s.arg(options.address.toString()).arg(options.port);
    const MHD_DaemonInfo *port = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = port ? port->port : options.port;
    const MHD_DaemonInfo *epoll = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD);
    // The notifier wakes pump() whenever the daemon's epoll descriptor has events. The first
    // scheduled pass arms the timer.
    m_notifier = new QSocketNotifier(epoll->epoll_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HttpServer::pump);
    schedulePump();
    return std::nullopt;
}

// Returns 0 when the daemon cannot say how many connections are open.
unsigned HttpServer::openConnections() const
{
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info ? info->num_connections : 0;
}

// At its connection limit the daemon takes its listening socket out of the epoll set, and puts it back at the
// start of the pass after one closed: nothing would wake that pass when the last connections time out, so a pass
// that closed some is followed by another, and a slow safety pass runs whatever the daemon's own time-out says.
void HttpServer::pump()
{
    m_pumpScheduled = false;
    if (!m_daemon)
        return;
    const unsigned before = openConnections();
    MHD_run(m_daemon);
    if (openConnections() < before)
        schedulePump();
    constexpr MHD_UNSIGNED_LONG_LONG safetyMs = 1000;
    MHD_UNSIGNED_LONG_LONG timeout = safetyMs;
    // The wait is the daemon's time-out capped at one second. When the daemon gives none, the
    // one-second safety pass is used.
    if (MHD_get_timeout(m_daemon, &timeout) != MHD_YES)
        timeout = safetyMs;
    timeout = std::min(timeout, safetyMs);
    // Deadlines are counted in seconds: the connections are looked over a few times a second at most, however
    // busy the daemon is.
    constexpr qint64 scanMs = 100;
    const qint64 now = m_clock.elapsed();
    if (now >= m_nextScan) {
        endGoneClients();
        m_nextDeadline = endOverdueConnections();
        m_nextScan = now + scanMs;
    }
    // For example, with a timeout of 1000 ms, a deadline 350 ms away and the next scan 80 ms away,
    // the timer fires in 350 ms. A deadline that comes before the next scan waits for that scan.
    if (m_nextDeadline)
        timeout = std::min(timeout, static_cast<MHD_UNSIGNED_LONG_LONG>(std::max(*m_nextDeadline, m_nextScan) - now));
    m_timer.start(int(timeout));
}

// Shuts down every watched connection whose deadline has passed, and returns the earliest deadline
// still ahead, or nullopt when none is set.
std::optional<qint64> HttpServer::endOverdueConnections()
{
    const qint64 now = m_clock.elapsed();
    std::optional<qint64> next;
    bool ended = false;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        Connection &watched = *it.key();
        const std::optional<qint64> deadline = m_watch.deadline(watched);
        if (!deadline)
            continue;
        if (*deadline > now) {
            next = std::min(next.value_or(*deadline), *deadline);
            continue;
        }
        // The daemon sees the connection end at its next pass and closes it as any other.
        watched.ended = true;
        ::shutdown(watched.descriptor, SHUT_RDWR);
        ended = true;
    }
    if (ended)
        schedulePump();
    return next;
}

// The daemon writes a line for every connection that ends badly, which a stranger can have it do thousands of times
// a second: past a few lines a minute, the rest are only counted.
void HttpServer::logDaemonLine(const QString &line)
{
    constexpr qint64 windowMs = 60'000;
    constexpr int linesPerWindow = 20;
    const qint64 now = m_clock.elapsed();
    // The window restarts only when a line arrives after a minute has passed, so dropped lines are
    // reported before the next written line, not on a timer. With 25 lines in one minute, 20 are
    // written, and "5 more" comes first in the next window.
    if (now - m_daemonLogWindow >= windowMs) {
        if (m_daemonLinesDropped > 0)
            qCWarning(lcServerRequests).noquote()
                << u"%1 more daemon messages in the last minute were not written"_s.arg(m_daemonLinesDropped);
        m_daemonLogWindow = now;
        m_daemonLines = 0;
        m_daemonLinesDropped = 0;
    }
    if (++m_daemonLines > linesPerWindow) {
        ++m_daemonLinesDropped;
        return;
    }
    qCWarning(lcServerRequests).noquote() << line;
}

// Lists every open connection and lets the watch pick at most one to end; when it picks none,
// nothing ends.
void HttpServer::makeRoom()
{
    QList<ConnectionWatch::Connection *> open;
    open.reserve(m_connections.size());
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        open.append(it.key());
    if (ConnectionWatch::Connection *chosen = m_watch.toEnd(open, m_clock.elapsed()))
        endConnection(*chosen);
}

// A shut-down socket is closed by the daemon on its next pass. A connection whose handler waits
// its turn is suspended, so abandon resumes it first, or the daemon would never look at it.
void HttpServer::endConnection(ConnectionWatch::Connection &connection)
{
    connection.ended = true;
    ::shutdown(connection.descriptor, SHUT_RDWR);
    if (connection.phase == ConnectionWatch::Connection::Phase::waiting)
        abandon(connection);
    schedulePump();
}

// The daemon looks at no suspended connection: a handler waiting its turn gives it up, and the connection goes back
// to the daemon, which closes it.
void HttpServer::abandon(ConnectionWatch::Connection &connection)
{
    // Only the first suspended exchange on this socket is resumed. Setting abandoned makes its
    // next access call return MHD_NO and makes the handler's answer be ignored.
    for (auto it = m_suspended.begin(); it != m_suspended.end(); ++it) {
        if (httpServerWatched(it.value()) != &connection)
            continue;
        Exchange *exchange = it.key();
        MHD_Connection *suspended = it.value();
        m_suspended.erase(it);
        exchange->abandoned = true;
        exchange->request.life->end();
        MHD_resume_connection(suspended);
        return;
    }
}

// Looks only at suspended connections whose handler is waiting its turn, and peeks at each socket
// without consuming anything.
void HttpServer::endGoneClients()
{
    QList<ConnectionWatch::Connection *> gone;
    for (auto it = m_suspended.cbegin(); it != m_suspended.cend(); ++it) {
        HttpServer::Connection *watched = httpServerWatched(it.value());
        if (!watched || watched->phase != ConnectionWatch::Connection::Phase::waiting)
            continue;
        // Nothing to read at the end of the stream, or a broken one: the client left. Bytes it sent ahead stay there.
        char byte = 0;
        const ssize_t peeked = ::recv(watched->descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            gone.append(watched);
    }
    for (ConnectionWatch::Connection *watched : std::as_const(gone))
        endConnection(*watched);
}

// Requests with no body (no positive length and no Transfer-Encoding) pass unchecked. Otherwise
// the admission callback may refuse, narrow the limit, and give the hold and the account; an
// exception becomes a 500. Then the account's connections are checked, and for buffered bodies the
// budget too.
std::optional<ServerResponse> HttpServer::admitBody(Exchange &exchange, qint64 announced)
{
    const ServerRequest &request = exchange.request;
    const bool chunked = !request.header("transfer-encoding"_ba).isEmpty();
    if (announced <= 0 && !chunked)
        return std::nullopt;
    if (m_admission) {
        try {
            BodyAdmission admission = m_admission(request);
            if (admission.refusal)
                return admission.refusal;
            if (admission.bodyLimit >= 0)
                exchange.limit = admission.bodyLimit;
            if (announced > exchange.limit)
                return httpServerError(413, u"payload_too_large"_s, u"Contenu trop volumineux."_s);
            exchange.hold = std::move(admission.hold);
            exchange.account = admission.account;
        } catch (const std::exception &error) {
            qCWarning(lcServerRequests) << "admission failed:" << error.what();
            return httpServerError(500, u"server_error"_s, u"Erreur interne du serveur."_s);
        }
    }
    // One account holds no more connections at once than one address, whatever addresses it comes from.
    if (HttpServer::Connection *watched = httpServerWatched(exchange.connection);
        watched && !m_watch.madeFor(*watched, exchange.account))
        return ServerResponse::busy();
    // Streamed bodies go to disk and take nothing from the buffered budgets.
    if (exchange.route->streamed)
        return std::nullopt;
    exchange.group = ConnectionWatch::addressGroup(request.peer);
    // A chunked body is never small, since it announces no size.
    exchange.small = !chunked && announced <= m_options.smallBody;
    // Refused at once when the announced body could not fit now, even once heavier holders gave theirs back; nothing
    // is held (and nobody made to give back) until bytes come.
    if (announced > 0 && !bodyBytesFit(exchange, announced) && !heavierHolder(exchange, announced))
        return ServerResponse::busy();
    return std::nullopt;
}

// Small bodies may fill the whole budget; others stop short of the reserve, which is the budget
// divided by bufferedBodyReserveShare. For example, a budget of 1000 with a share of 4 leaves
// others 750 and small bodies 1000.
qint64 HttpServer::bodyRoom(const Exchange &exchange) const
{
    return exchange.small ? m_options.bufferedBodyBudget
                          : m_options.bufferedBodyBudget - m_options.bufferedBodyBudget / bufferedBodyReserveShare;
}

// A per-address or per-account share of zero or less means the whole budget. Requests with no
// account skip the account check.
bool HttpServer::bodySharesFit(const Exchange &exchange, qint64 bytes) const
{
    const auto share = [this](qint64 configured) { return configured > 0 ? configured : m_options.bufferedBodyBudget; };
    return m_bufferedByGroup.value(exchange.group) + bytes <= share(m_options.bufferedBodyPerAddress)
           && (exchange.account.isEmpty()
               || m_bufferedByAccount.value(exchange.account) + bytes <= share(m_options.bufferedBodyPerAccount));
}

bool HttpServer::bodyBytesFit(const Exchange &exchange, qint64 bytes) const
{
    return m_bufferedBytes + bytes <= bodyRoom(exchange) && bodySharesFit(exchange, bytes);
}

// Weight of a holder: the larger of what its address group and its account hold.
qint64 HttpServer::heldBodyBytes(const Exchange &exchange) const
{
    return std::max(m_bufferedByGroup.value(exchange.group),
                    exchange.account.isEmpty() ? 0 : m_bufferedByAccount.value(exchange.account));
}

// Returns the exchange to end so this one fits, or null. If this request's group holds 100 and
// wants 50, another holding 400 is chosen, but one holding 150 is not, since 150 is not above 150.
// Exchanges already answered, suspended, closed or holding nothing are never chosen.
HttpServer::Exchange *HttpServer::heavierHolder(const Exchange &exchange, qint64 bytes) const
{
    if (!bodySharesFit(exchange, bytes))
        return nullptr; // its own holder is at its share: nobody else gives back for it
    Exchange *heaviest = nullptr;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
        Exchange *other = it.key();
        // A body that came whole is the server's work now (its handler runs or its answer goes).
        if (other == &exchange || other->reserved == 0 || other->closed || other->queued || m_suspended.contains(other))
            continue;
        if (!heaviest || heldBodyBytes(*other) > heldBodyBytes(*heaviest)
            || (heldBodyBytes(*other) == heldBodyBytes(*heaviest) && other->reserved > heaviest->reserved))
            heaviest = other;
    }
    // Only a holder heavier than this body's would be once it took its bytes.
    if (!heaviest || heldBodyBytes(*heaviest) <= heldBodyBytes(exchange) + bytes)
        return nullptr;
    return heaviest;
}

bool HttpServer::holdBodyBytes(Exchange &exchange, qint64 bytes)
{
    // With the budget full, the heaviest holder gives back first: its largest body ends, whatever its phase.
    while (!bodyBytesFit(exchange, bytes)) {
        Exchange *heaviest = heavierHolder(exchange, bytes);
        if (!heaviest)
            return false;
        heaviest->overBudget = true;
        heaviest->request.body.clear();
        releaseBodyBytes(*heaviest);
        if (HttpServer::Connection *watched = httpServerWatched(heaviest->connection))
            endConnection(*watched);
    }
    m_bufferedByGroup[exchange.group] += bytes;
    if (!exchange.account.isEmpty())
        m_bufferedByAccount[exchange.account] += bytes;
    m_bufferedBytes += bytes;
    exchange.reserved += bytes;
    return true;
}

void HttpServer::releaseBodyBytes(Exchange &exchange)
{
    // reserved is zeroed first, so a second call releases nothing. A group or account that drops
    // to zero is erased, so the hashes hold only current holders.
    const qint64 held = std::exchange(exchange.reserved, 0);
    if (held == 0)
        return;
    m_bufferedBytes -= held;
    const auto release = [held](QHash<QString, qint64> &holders, const QString &holder) {
        const auto it = holders.find(holder);
        if (it != holders.end() && (it.value() -= held) <= 0)
            holders.erase(it);
    };
    release(m_bufferedByGroup, exchange.group);
    if (!exchange.account.isEmpty())
        release(m_bufferedByAccount, exchange.account);
}

void HttpServer::schedulePump()
{
    // At most one queued pump at a time. pump() clears the flag as it starts, so a pass scheduled
    // during a pass runs after it.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &HttpServer::pump, Qt::QueuedConnection);
}

bool HttpServer::queue(MHD_Connection *connection, Exchange &exchange, const ServerResponse &response)
{
    // Builds the daemon's response from a file range or from the body, adds the headers and queues
    // it. Returns false when the file cannot be opened, the response cannot be made, or the daemon
    // refuses it. Once a response exists, the exchange is marked queued and its status and user
    // kept for the log.
    MHD_Response *reply = nullptr;
    if (!response.filePath.isEmpty()) {
        // The descriptor passes to the response, which the daemon closes with it. fileLength and
        // fileOffset choose the range of the file that is sent.
        const int descriptor = ::open(QFile::encodeName(response.filePath).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            reply = MHD_create_response_from_fd_at_offset64(uint64_t(response.fileLength), descriptor,
                                                            uint64_t(response.fileOffset));
    } else {
        // The daemon sends the answer's own bytes, and lets them go once sent.
        auto *body = new QByteArray(response.body);
        reply = MHD_create_response_from_buffer_with_free_callback_cls(
            size_t(body->size()), const_cast<char *>(body->constData()),
            [](void *held) { delete static_cast<QByteArray *>(held); }, body);
        if (!reply)
            delete body;
    }
    if (!reply)
        return false;
    for (const auto &[name, value] : response.headers)
        MHD_add_response_header(reply, name.constData(), value.constData());
    exchange.queued = true;
    if (HttpServer::Connection *watched = httpServerWatched(connection))
        ConnectionWatch::answering(*watched, m_clock.elapsed());
    exchange.status = response.status;
    exchange.userId = response.userId;
    const MHD_Result queued = MHD_queue_response(connection, unsigned(response.status), reply);
    // Only this reference is dropped here; the queued response stays with the connection until it
    // is sent.
    MHD_destroy_response(reply);
    return queued == MHD_YES;
}

namespace {

// Turns a handler's exception into a logged 500, so the continuation always gets a response. The
// handler and the request are taken by value, so the coroutine frame owns them while it is
// suspended.
QCoro::Task<ServerResponse> httpServerRun(RouteHandler handler, ServerRequest request)
{
    try {
        co_return co_await handler(std::move(request));
    } catch (const std::exception &error) {
        qCWarning(lcServerRequests) << "handler failed:" << error.what();
    }
    co_return httpServerError(500, u"server_error"_s, u"Erreur interne du serveur."_s);
}

} // namespace

// dispatching is true only during this call. If the handler answers at once, the continuation only
// stores the answer and access queues it. Later, the continuation removes the suspension, resumes
// the connection and schedules a pump so the daemon calls access again. Its shared_ptr keeps the
// exchange alive, and closed or abandoned make it drop the answer.
void HttpServer::dispatch(MHD_Connection *connection, const std::shared_ptr<Exchange> &exchange)
{
    exchange->request.life = std::make_shared<RequestLife>();
    // The life reports the handler's waiting changes to the watch of this connection, until end()
    // drops the callback.
    exchange->request.life->onWaitingChanged([this, connection, life = exchange->request.life.get()] {
        if (HttpServer::Connection *watched = httpServerWatched(connection))
            ConnectionWatch::handling(*watched, life->waiting(), m_clock.elapsed());
    });
    exchange->dispatching = true;
    QCoro::connect(httpServerRun(exchange->route->handler, exchange->request), this,
                   [this, exchange, connection](ServerResponse response) {
                       if (exchange->closed || exchange->abandoned)
                           return;
                       exchange->answer = std::move(response);
                       if (exchange->dispatching) // still in the daemon's call: it queues the answer itself
                           return;
                       m_suspended.remove(exchange.get());
                       MHD_resume_connection(connection);
                       schedulePump();
                   });
    exchange->dispatching = false;
}

} // namespace vesko
