#pragma once
// The server's HTTP front: GNU libmicrohttpd in epoll mode driven from the Qt event loop (its epoll descriptor on a
// QSocketNotifier, its time-outs on a timer). Each route declares its body cap, checked on Content-Length before a
// byte of the body is read and again while it arrives; a streamed route has its body written to a temporary file
// as it comes. A complete request runs the route's coroutine on the Qt thread: an answer given at once is queued
// straight away; otherwise the connection is suspended until the answer comes and resumed with it. One log line per
// request: time, method, path without query (control characters escaped), status, duration, user.
//
// Facing the open Internet: a connection gets `headerTimeoutSeconds` from its start (or its previous request's end)
// to send a request's head, its body must keep to a minimum rate (see ConnectionWatch), and `idleTimeoutSeconds` of
// silence ends it. One rule holds what a client can take, connection slots and buffered body bytes alike: bounded per
// address group (an IPv6 /64) and per account, and when the server is full the heaviest holder gives back first,
// whatever the phase of its requests. One address holds at most `connectionsPerAddress` connections (a trusted
// proxy's own connections are bounded by the proxy), and so do the requests made for one account; with every slot
// taken, the heaviest holder's slowest connection is ended. A request with a body passes the server's admission check
// (its key and session, and the account it is made for) before a byte of the body is accepted, and may be given a
// lower bound than its route's (a body announced past it is refused at once) and a hold kept until it ends. Buffered
// bodies count their bytes as they arrive: all of them stay within `bufferedBodyBudget`, an eighth of which is kept for
// small bodies (`smallBody` at most, with their length: sign-ins, refreshes, pushes), those of one client address
// within `bufferedBodyPerAddress` and those of one account within `bufferedBodyPerAccount`. A body that does not fit
// the budget makes the heaviest holder's largest arriving body end, when that holder is heavier than the body's would
// be; otherwise it is answered 503. A body past its bound ends its connection.
//
// A handler that only waits its turn in a queue (see RequestLife) leaves its connection as open to being ended as an
// idle one's, and the connection of a client that left while it waited is ended too: the handler gives up its place.
#include "server/ConnectionWatch.h"

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QFile;
class QSocketNotifier;
QT_END_NAMESPACE

struct MHD_Daemon;
struct MHD_Connection;

namespace vesko {

// What the HTTP front and a request's handler share while the handler runs. The handler says when it merely waits
// its turn in a queue that gives up the work of a client gone: its connection may then be taken back like an idle
// one. The front says when the client is gone (it closed its connection, or its connection was taken back), and the
// queue drops what it held for it.
class RequestLife {
public:
    bool ended() const { return m_ended; }
    bool waiting() const { return m_waiting; }
    // The handler: waiting its turn (true), or running again (false).
    void setWaiting(bool waiting);
    // Runs `drop` once, when the client goes; one at a time (a handler waits in one queue at once), {} to forget it.
    void onEnd(std::function<void()> drop) { m_onEnd = std::move(drop); }
    // The front: told when the handler starts or stops waiting; {} to forget it.
    void onWaitingChanged(std::function<void()> changed) { m_onWaitingChanged = std::move(changed); }
    // The front: the client is gone.
    void end();

private:
    bool m_ended = false;
    bool m_waiting = false;
    std::function<void()> m_onEnd;
    std::function<void()> m_onWaitingChanged;
};

struct ServerRequest {
    QByteArray method;
    QString path;                             // percent-decoded, without the query
    QList<std::pair<QString, QString>> query; // decoded, in order
    QHash<QByteArray, QByteArray> headers;    // names in lower case
    QByteArray body;                          // the body of a buffered route
    QString bodyFile;                         // the body of a streamed route (removed after the answer unless moved)
    qint64 bodySize = 0;
    QHostAddress peer;                 // the client, or the address a trusted proxy forwarded
    std::shared_ptr<RequestLife> life; // set while the front runs its handler

    QByteArray header(const QByteArray &lowerCaseName) const { return headers.value(lowerCaseName); }
    std::optional<QString> queryValue(const QString &name) const;
    // The body as a JSON object; nothing when it is not one.
    std::optional<QJsonObject> jsonObject() const;
};

struct ServerResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the answer is this file's bytes [fileOffset, fileOffset + fileLength).
    QString filePath;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    QString userId; // for the log line only

    static ServerResponse json(const QJsonObject &object, int status = 200);
    static ServerResponse json(const QJsonArray &array, int status = 200);
    // JSON text already written.
    static ServerResponse jsonText(QByteArray text, int status = 200);
    static ServerResponse empty(int status);
    // 503 with Retry-After and a French sentence: the server is full, try again in a moment.
    static ServerResponse busy();
    ServerResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

using RouteHandler = std::function<QCoro::Task<ServerResponse>(ServerRequest)>;
// Looks at a request's head before its body is read: the refusal to answer at once, or nothing to go on.
struct BodyAdmission {
    std::optional<ServerResponse> refusal;
    qint64 bodyLimit = -1;      // bytes, when below the route's cap
    std::shared_ptr<void> hold; // released when the request ends
    QString account;            // the account the request is made for, when known: it holds its share
};
using RouteAdmission = std::function<BodyAdmission(const ServerRequest &)>;

struct Route {
    QByteArray method;
    QString path; // exact, or a prefix when `prefix`
    bool prefix = false;
    qint64 bodyCap = 0; // bytes
    bool streamed = false;
    RouteHandler handler;
};

// Flushes and closes a file written from a request body: whether every one of the `expected` bytes is on disk.
bool finishReceivedFile(QFile &file, qint64 expected);

class HttpServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;
        unsigned connectionLimit = 1000;
        unsigned connectionsPerAddress = 50; // 0: no bound
        unsigned headerTimeoutSeconds = 10;
        unsigned idleTimeoutSeconds = 60;
        qint64 bodyGraceMs = 5'000;
        qint64 minimumBodyRate = 10 * 1024; // bytes per second
        qint64 bufferedBodyBudget = 256LL * 1024 * 1024;
        qint64 bufferedBodyPerAddress = 32LL * 1024 * 1024;
        qint64 bufferedBodyPerAccount = 32LL * 1024 * 1024;
        qint64 smallBody = 64 * 1024; // a body announced within it may take the budget's reserve
        QByteArray tlsCertificate;    // PEM; TLS is on when both are set
        QByteArray tlsKey;
        QString incomingFolder; // where streamed bodies are written as they arrive
        QList<QHostAddress> trustedProxies;
    };
    static constexpr qint64 headerLimit = 16 * 1024;
    // The part of the buffered-body budget kept for small bodies: one in this many bytes.
    static constexpr qint64 bufferedBodyReserveShare = 8;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void addRoute(Route route);
    // Called for every request announcing a body, once its head is in and its route known.
    void setAdmission(RouteAdmission admission) { m_admission = std::move(admission); }
    // Names the user of a request whose answer did not, for its log line (a signed-in caller refused a request).
    void setRequestUser(std::function<QString(const ServerRequest &)> user) { m_requestUser = std::move(user); }
    // Starts listening; the error text when the daemon cannot start.
    std::optional<QString> listen(const Options &options);
    quint16 port() const { return m_port; }
    // Requests whose handler is running.
    int pendingRequests() const { return int(m_suspended.size()); }
    // Bytes of request bodies held in memory.
    qint64 bufferedBodyBytes() const { return m_bufferedBytes; }
    // Open connections, and those whose request is made for `account`.
    int connectionCount() const { return int(m_connections.size()); }
    int connectionsHeldBy(const QString &account) const { return m_watch.heldBy(account); }

    struct Exchange;
    struct Connection;

private:
    friend struct HttpServerCallbacks;

    const Route *findRoute(const QByteArray &method, const QString &path) const;
    void dispatch(MHD_Connection *connection, const std::shared_ptr<Exchange> &exchange);
    bool queue(MHD_Connection *connection, Exchange &exchange, const ServerResponse &response);
    void pump();
    void schedulePump();
    unsigned openConnections() const;
    // Checks a request's head before its body: the answer to queue at once, if any.
    std::optional<ServerResponse> admitBody(Exchange &exchange, qint64 announced);
    // Takes `bytes` more of the body budgets for a buffered body, ending heavier holders' bodies when the budget is
    // full; false when they do not fit.
    bool holdBodyBytes(Exchange &exchange, qint64 bytes);
    void releaseBodyBytes(Exchange &exchange);
    // The part of the budget a body may fill: all of it for a small one, less the reserve for any other.
    qint64 bodyRoom(const Exchange &exchange) const;
    bool bodySharesFit(const Exchange &exchange, qint64 bytes) const;
    bool bodyBytesFit(const Exchange &exchange, qint64 bytes) const;
    // The buffered bytes the body's holders hold: the more of its address group's and its account's.
    qint64 heldBodyBytes(const Exchange &exchange) const;
    // The arriving body of the heaviest holder, when heavier than `exchange`'s would be with `bytes` more.
    Exchange *heavierHolder(const Exchange &exchange, qint64 bytes) const;
    // Shuts down the connections past their time; when the next one will be, if any.
    std::optional<qint64> endOverdueConnections();
    // With every slot taken, makes room: the heaviest holder's slowest connection is shut down.
    void makeRoom();
    // Shuts a connection down; one whose handler waits its turn is abandoned.
    void endConnection(ConnectionWatch::Connection &connection);
    void abandon(ConnectionWatch::Connection &connection);
    // Ends the waiting connections whose client closed its end.
    void endGoneClients();
    void logDaemonLine(const QString &line);

    Options m_options;
    QList<Route> m_routes;
    RouteAdmission m_admission;
    std::function<QString(const ServerRequest &)> m_requestUser;
    qint64 m_bufferedBytes = 0;
    QHash<QString, qint64> m_bufferedByGroup;
    QHash<QString, qint64> m_bufferedByAccount;
    ConnectionWatch m_watch;
    QHash<Connection *, MHD_Connection *> m_connections;
    QElapsedTimer m_clock;
    qint64 m_nextScan = 0; // when the connections' deadlines are next looked over
    std::optional<qint64> m_nextDeadline;
    qint64 m_daemonLogWindow = 0;
    int m_daemonLines = 0;
    int m_daemonLinesDropped = 0;
    MHD_Daemon *m_daemon = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timer;
    bool m_pumpScheduled = false;
    quint16 m_port = 0;
    QHash<Exchange *, std::shared_ptr<Exchange>> m_live;
    QHash<Exchange *, MHD_Connection *> m_suspended;
};

} // namespace vesko
