/*
 * Serves scripted HTTP answers to a client under test, acting on the raw socket rather than a
 * high-level responder. handleRequest() logs each parsed request and asks answerFor() for a reply;
 * answerFor() uses findRoute() to pick a Route and that Route's queue, handler or standing answer.
 * The reply is then written at once, after a timer, or parked in m_heldAnswers until release().
 * writeAnswer() builds the status line, headers and body by hand, so a test can also cut a body
 * short. Every route and held answer lives on the server object and is touched only from its
 * thread.
 */
#include "support/FakeServer.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

Q_LOGGING_CATEGORY(lcFakeServer, "vesko.test.fakeserver")

namespace vesko {

namespace {

// Unlisted methods map to an empty name, which no exact or prefix route created through route() or
// routePrefix() can equal.
QByteArray methodName(QHttpServerRequest::Method method)
{
    using Method = QHttpServerRequest::Method;
    switch (method) {
    case Method::Get:
        return QByteArrayLiteral("GET");
    case Method::Put:
        return QByteArrayLiteral("PUT");
    case Method::Delete:
        return QByteArrayLiteral("DELETE");
    case Method::Post:
        return QByteArrayLiteral("POST");
    case Method::Head:
        return QByteArrayLiteral("HEAD");
    case Method::Options:
        return QByteArrayLiteral("OPTIONS");
    case Method::Patch:
        return QByteArrayLiteral("PATCH");
    case Method::Connect:
        return QByteArrayLiteral("CONNECT");
    case Method::Trace:
        return QByteArrayLiteral("TRACE");
    default:
        return {};
    }
}

// A status missing from the table still goes out with its number; only the phrase falls back to
// "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 202:
        return QByteArrayLiteral("Accepted");
    case 204:
        return QByteArrayLiteral("No Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 409:
        return QByteArrayLiteral("Conflict");
    case 413:
        return QByteArrayLiteral("Payload Too Large");
    case 422:
        return QByteArrayLiteral("Unprocessable Entity");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    case 504:
        return QByteArrayLiteral("Gateway Timeout");
    default:
        return QByteArrayLiteral("Status");
    }
}

// Writes the whole answer in one go (or the announced head and part of the body, then hangs up) so the client
// never sees a half-written header block unless a test asks for a cut.
void writeAnswer(QTcpSocket *socket, const FakeResponse &answer, bool headRequest)
{
    // A null socket is how an answer whose client disconnected while it waited gets dropped
    // without a write.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // These statuses never carry a body, and a Content-Length on them would make the client wait for one.
    const bool bodyless = (answer.status >= 100 && answer.status < 200) || answer.status == 204 || answer.status == 304;

    QByteArray message = QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(answer.status) + ' '
                         + reasonPhrase(answer.status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        message += name + ": " + value + "\r\n";
    // A Content-Length set by the test is kept as given, so it may announce more bytes than are
    // sent.
    if (!bodyless && answer.header("Content-Length").isNull())
        message += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    message += "\r\n";

    // For example, a 100-byte body with dropAfterBodyBytes 10 announces 100 bytes, sends 10 and
    // hangs up. A HEAD answer still announces its body's length but sends none of it.
    const bool dropping = answer.dropAfterBodyBytes >= 0;
    if (!bodyless && !headRequest)
        message += dropping ? answer.body.left(answer.dropAfterBodyBytes) : answer.body;
    socket->write(message);
    if (dropping)
        socket->disconnectFromHost(); // sends what was written, then closes
}

} // namespace

FakeServer::Route::Route(Kind kind, QByteArray method, QString path, Predicate predicate)
    : m_kind(kind)
    , m_method(std::move(method))
    , m_path(std::move(path))
    , m_predicate(std::move(predicate))
{
}

FakeServer::Route &FakeServer::Route::reply(const FakeResponse &answer)
{
    // The answer is captured by value, so later changes to the caller's FakeResponse do not reach
    // the route.
    m_handler = [answer](const FakeRequest &) { return answer; };
    return *this;
}

FakeServer::Route &FakeServer::Route::handle(Handler handler)
{
    m_handler = std::move(handler);
    return *this;
}

FakeServer::Route &FakeServer::Route::queue(const FakeResponse &answer, int times)
{
    // A count of zero or less queues nothing.
    if (times > 0)
        m_queue.append({answer, times});
    return *this;
}

FakeServer::Route &FakeServer::Route::hold(bool on)
{
    // Applies to answers chosen from now on; answers already sent or held are not affected.
    m_held = on;
    return *this;
}

// A predicate route ignores method and path; exact and prefix routes compare against the path
// alone, without the query.
bool FakeServer::Route::matches(const FakeRequest &request) const
{
    switch (m_kind) {
    case Kind::Exact:
        return request.method == m_method && request.path == m_path;
    case Kind::Prefix:
        return request.method == m_method && request.path.startsWith(m_path);
    case Kind::Predicate:
        return m_predicate(request);
    }
    return false;
}

// With queue(A, 2) and reply(B), successive requests get A, A, B, B and so on. The hit is counted
// even when the route has nothing to say and false is returned.
bool FakeServer::Route::answerFor(const FakeRequest &request, FakeResponse &answer)
{
    ++m_hits;
    if (!m_queue.isEmpty()) {
        auto &front = m_queue.first();
        answer = front.first;
        if (--front.second == 0)
            m_queue.removeFirst();
    } else if (m_handler) {
        answer = m_handler(request);
    } else {
        return false;
    }
    if (m_held)
        answer.held = true;
    return true;
}

namespace {

// Answers go out at once: without TCP_NODELAY a reply written in two pieces waits for the client's delayed
// acknowledgement, some 40 ms per request, which polling tests pay dozens of times.
class LowDelayTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // Only sockets that took the descriptor and got the option are handed on for the HTTP layer to
    // read.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        addPendingConnection(socket);
    }
};

} // namespace

FakeServer::FakeServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    auto *tcp = new LowDelayTcpServer(this);
    // Port 0 lets the system choose; bind() and m_port are set only when listening succeeds.
    if (tcp->listen(QHostAddress::LocalHost, 0)) {
        bind(tcp);
        m_port = tcp->serverPort();
    }
    if (m_port == 0)
        qCWarning(lcFakeServer) << "could not listen on 127.0.0.1";
}

FakeServer::~FakeServer() = default;

// No path is set, so the string form ends at the port and url() can append a path directly.
QUrl FakeServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

QUrl FakeServer::url(const QString &pathAndQuery) const
{
    // Plain string concatenation, so pathAndQuery must begin with "/".
    return QUrl(baseUrl().toString() + pathAndQuery);
}

FakeServer::Route &FakeServer::route(const QByteArray &method, const QString &path)
{
    // Methods are uppercased so "get" and "GET" name the same route, matching the uppercase names
    // methodName() produces.
    const QByteArray upper = method.toUpper();
    for (const auto &existing : m_routes) {
        if (existing->m_kind == Route::Kind::Exact && existing->m_method == upper && existing->m_path == path)
            return *existing;
    }
    m_routes.emplace_back(new Route(Route::Kind::Exact, upper, path, {}));
    return *m_routes.back();
}

FakeServer::Route &FakeServer::routePrefix(const QByteArray &method, const QString &prefix)
{
    // No deduplication here: each call adds another prefix route, and between equal-length
    // prefixes the one added first wins in findRoute().
    m_routes.emplace_back(new Route(Route::Kind::Prefix, method.toUpper(), prefix, {}));
    return *m_routes.back();
}

FakeServer::Route &FakeServer::routeWhere(Predicate predicate)
{
    m_routes.emplace_back(new Route(Route::Kind::Predicate, {}, {}, std::move(predicate)));
    return *m_routes.back();
}

int FakeServer::release()
{
    // The list is emptied before sending, so an answer held while this runs waits for the next
    // release(). The count includes answers whose client has gone.
    const QList<HeldAnswer> held = std::exchange(m_heldAnswers, {});
    for (const auto &entry : held)
        sendLater(entry.socket, entry.answer, entry.headRequest);
    return int(held.size());
}

// Three passes give exact routes priority over every prefix route, and prefix routes over every
// predicate route, whatever order they were added in.
FakeServer::Route *FakeServer::findRoute(const FakeRequest &request) const
{
    for (const auto &route : m_routes) {
        if (route->m_kind == Route::Kind::Exact && route->matches(request))
            return route.get();
    }
    Route *longestPrefix = nullptr;
    for (const auto &route : m_routes) {
        if (route->m_kind == Route::Kind::Prefix && route->matches(request)
            && (!longestPrefix || route->m_path.size() > longestPrefix->m_path.size()))
            longestPrefix = route.get();
    }
    if (longestPrefix)
        return longestPrefix;
    for (const auto &route : m_routes) {
        if (route->m_kind == Route::Kind::Predicate && route->matches(request))
            return route.get();
    }
    return nullptr;
}

FakeResponse FakeServer::answerFor(const FakeRequest &request)
{
    // Built before the try so each error message and warning can name the request, e.g. "GET
    // /v1/items".
    const QString name = QString::fromLatin1(request.method) + u' ' + request.path;
    try {
        // Inside the try so a throwing predicate also ends in a 500 rather than escaping into the
        // HTTP layer.
        Route *chosen = findRoute(request);
        if (!chosen)
            return FakeResponse::text("FakeServer: no route for " + name.toUtf8(), 404);

        FakeResponse answer;
        if (chosen->answerFor(request, answer))
            return answer;
        qCWarning(lcFakeServer).noquote() << "route" << name << "has no answer left";
        return FakeResponse::text("FakeServer: no answer left for " + name.toUtf8(), 404);
    } catch (const std::exception &error) {
        qCWarning(lcFakeServer).noquote() << "handler for" << name << "threw:" << error.what();
        return FakeResponse::text(QByteArray("FakeServer: handler threw: ") + error.what(), 500);
    } catch (...) {
        qCWarning(lcFakeServer).noquote() << "handler for" << name << "threw";
        return FakeResponse::text("FakeServer: handler threw", 500);
    }
}

void FakeServer::sendLater(QPointer<QTcpSocket> socket, const FakeResponse &answer, bool headRequest)
{
    // A zero or negative delay writes immediately. Otherwise the timer is tied to this server, so
    // destroying it cancels pending writes; the guarded pointer covers a client that leaves first.
    if (answer.delay.count() <= 0) {
        writeAnswer(socket, answer, headRequest);
        return;
    }
    QTimer::singleShot(answer.delay, Qt::PreciseTimer, this,
                       [socket, answer, headRequest] { writeAnswer(socket, answer, headRequest); });
}

bool FakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    FakeRequest received;
    received.method = methodName(request.method());
    received.url = request.url();
    received.path = received.url.path();
    received.query = request.query();
    received.headers = request.headers();
    received.body = request.body();
    // Logged and signalled before the answer is chosen, so a slot connected directly can still
    // change routes and affect this very request.
    m_requests.append(received);
    Q_EMIT requestReceived();

    const FakeResponse answer = answerFor(received);
    const bool headRequest = request.method() == QHttpServerRequest::Method::Head;
    // The socket goes away if the client hangs up while its answer waits.
    QPointer<QTcpSocket> guarded(socket);
    if (answer.held) {
        m_heldAnswers.append({guarded, answer, headRequest});
        Q_EMIT answerHeld();
    } else {
        sendLater(guarded, answer, headRequest);
    }
    // Returning true for every request means the base class never falls back to missingHandler().
    return true;
}

void FakeServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest() takes every request; this only satisfies the base class.
    writeAnswer(socket, FakeResponse::withStatus(404), false);
}

} // namespace vesko
