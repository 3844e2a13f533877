#pragma once
// An HTTP server on 127.0.0.1 standing in for a remote service in tests. The test declares routes and their scripted
// answers, points the client under test at baseUrl(), then inspects the requests the server logged.
//
// Routes: an exact route (method and path) is looked up first, then prefix routes (longest prefix wins), then
// predicate routes in the order they were added. A request no route takes gets 404 with a short text body naming
// it. The query string never takes part in exact or prefix matching.
//
// Answers: a route answers from its queue first (each queued answer as many times as asked), then with its standing
// answer or handler. A route with nothing left to say answers 404 and logs a warning. The answer is chosen when the
// request arrives, even when it is sent later (delayed or held). A handler that throws gives 500 with the message.
//
// Every request, routed or not, is appended to requests() before it is answered. Everything runs on the thread that
// owns the server; nothing blocks, so held and delayed answers never stop other requests from being served.
//
// QHttpServer hands its views a request but not the connection, and QHttpServerResponder always writes a complete
// message; holding an answer back and cutting one off both need the socket. So this subclasses QAbstractHttpServer,
// which parses requests and passes the socket, and writes the answers' bytes itself.
#include "support/FakeRequest.h"
#include "support/FakeResponse.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace vesko {

class FakeServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;
    using Predicate = std::function<bool(const FakeRequest &)>;

    // What one route answers. Owned by the server; references stay valid for the server's lifetime.
    class Route {
    public:
        // The answer given whenever the queue is empty; replaces any earlier standing answer or handler.
        Route &reply(const FakeResponse &answer);
        // A handler computing the answer from the request, used whenever the queue is empty; replaces reply().
        Route &handle(Handler handler);
        // Appends an answer given `times` times, after the answers queued before it, ahead of the standing one.
        Route &queue(const FakeResponse &answer, int times = 1);
        // While on, every answer of this route is held until FakeServer::release(), whatever the answer says.
        Route &hold(bool on = true);
        // Requests this route has taken so far.
        int hitCount() const { return m_hits; }

    private:
        friend class FakeServer;
        enum class Kind { Exact, Prefix, Predicate };
        Route(Kind kind, QByteArray method, QString path, Predicate predicate);
        bool matches(const FakeRequest &request) const;
        bool answerFor(const FakeRequest &request, FakeResponse &answer);

        Kind m_kind;
        QByteArray m_method;
        QString m_path;
        Predicate m_predicate;
        QList<std::pair<FakeResponse, int>> m_queue;
        Handler m_handler;
        bool m_held = false;
        int m_hits = 0;
    };

    // Starts listening on 127.0.0.1 at a port the system picks. On failure port() is 0 and a warning is logged.
    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT", without a trailing slash.
    QUrl baseUrl() const;
    // baseUrl() followed by `pathAndQuery`, which starts with "/": url(u"/v1/items?page=2"_s).
    QUrl url(const QString &pathAndQuery) const;

    // The route for exactly this method and path, created on first use; later calls return the same route.
    Route &route(const QByteArray &method, const QString &path);
    // A route for this method and every path starting with `prefix`.
    Route &routePrefix(const QByteArray &method, const QString &prefix);
    // A route for every request `predicate` accepts, whatever its method and path.
    Route &routeWhere(Predicate predicate);

    // Every request received, oldest first.
    const QList<FakeRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Answers waiting for release(), including any whose client has gone since.
    int heldCount() const { return int(m_heldAnswers.size()); }
    // Sends every held answer in the order the requests arrived (each after its own delay, counted from now) and
    // returns how many there were. An answer whose client has disconnected is dropped silently.
    int release();

Q_SIGNALS:
    // After a request has been appended to requests(), before it is answered.
    void requestReceived();
    // After an answer has been put aside for release().
    void answerHeld();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct HeldAnswer {
        QPointer<QTcpSocket> socket;
        FakeResponse answer;
        bool headRequest = false;
    };

    Route *findRoute(const FakeRequest &request) const;
    FakeResponse answerFor(const FakeRequest &request);
    void sendLater(QPointer<QTcpSocket> socket, const FakeResponse &answer, bool headRequest);

    quint16 m_port = 0;
    std::vector<std::unique_ptr<Route>> m_routes;
    QList<FakeRequest> m_requests;
    QList<HeldAnswer> m_heldAnswers;
};

} // namespace vesko
