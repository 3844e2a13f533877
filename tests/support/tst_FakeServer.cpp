/*
 * Exercises FakeServer through a real QNetworkAccessManager. Each test registers routes on
 * m_server, sends requests with send(), waits with finish(), and checks the reply's status,
 * headers and body against what the server logged. Routes match by exact path, by path prefix or
 * by predicate. A route can answer with a fixed reply, with queued answers ahead of that reply, or
 * through a handler. Answers can be held until release(), delayed, or cut off partway. The last
 * test checks that TemporarySettings gives each instance its own file, removed with it.
 */
#include "support/FakeServerTest.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Replies are freed with deleteLater rather than delete, so dropping a Reply leaves the
// QNetworkReply alive until control returns to the event loop.
struct LaterDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, LaterDeleter>;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// Checks isFinished before creating the spy, because a reply that has already finished will not
// emit finished again; otherwise it waits up to 60 s and returns false on timeout, which callers
// turn into a QVERIFY failure.
bool finish(QNetworkReply *reply)
{
    if (reply->isFinished())
        return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(60000);
}

// A reply with no HTTP status, such as one whose connection never answered, gives 0 here, since an
// invalid QVariant converts to 0.
int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// Uses the m_server and m_network members of FakeServerTest for every request.
class tst_FakeServer : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void routing_data();
    void routing();
    void logsWhatItReceived();
    void handlersSeeTheRequest();
    void jsonAnswers_data();
    void jsonAnswers();
    void queuedAnswersComeFirst();
    void heldAnswersWaitForRelease();
    void delayedAnswerDoesNotBlockOthers();
    void droppedConnection_data();
    void droppedConnection();
    void temporarySettingsAreIsolated();

private:
    Reply send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
               const Headers &headers = {});
};

// sendCustomRequest takes any verb as raw bytes, so GET, POST, PUT and DELETE all go through this
// one path; headers are set raw, in the case given.
Reply tst_FakeServer::send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body,
                           const Headers &headers)
{
    QNetworkRequest request(m_server->url(pathAndQuery));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return Reply(m_network->sendCustomRequest(request, method, body));
}

void tst_FakeServer::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_FakeServer::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("exact") << "GET"_ba << u"/items"_s << 200 << "list"_ba;
    QTest::newRow("query plays no part") << "GET"_ba << u"/items?page=2"_s << 200 << "list"_ba;
    // Sends POST to the route registered as "post", so a route's method is matched without regard
    // to case.
    QTest::newRow("method given in lower case") << "POST"_ba << u"/items"_s << 201 << "created"_ba;
    // A request that no route takes gets 404, with a body naming its method and path, here DELETE
    // /items.
    QTest::newRow("same path, other method")
        << "DELETE"_ba << u"/items"_s << 404 << "FakeServer: no route for DELETE /items"_ba;
    QTest::newRow("exact does not take longer paths")
        << "GET"_ba << u"/items/7"_s << 404 << "FakeServer: no route for GET /items/7"_ba;
    QTest::newRow("prefix") << "GET"_ba << u"/files/a.png"_s << 200 << "file"_ba;
    // This path matches both the /files/special/ and the /files/ prefixes, and the row expects the
    // /files/special/ answer.
    QTest::newRow("longest prefix wins") << "GET"_ba << u"/files/special/a.png"_s << 200 << "special"_ba;
    // The probe predicate would also accept this request, yet the exact /items route answers it.
    QTest::newRow("exact before predicate") << "GET"_ba << u"/items?probe=1"_s << 200 << "list"_ba;
    // The predicate route is registered with no method, so a PUT reaches it on any path that
    // carries a probe query item.
    QTest::newRow("predicate") << "PUT"_ba << u"/anywhere?probe=1"_s << 202 << "probed"_ba;
    QTest::newRow("unknown path") << "GET"_ba << u"/nowhere"_s << 404 << "FakeServer: no route for GET /nowhere"_ba;
}

void tst_FakeServer::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, pathAndQuery);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_server->route("GET", u"/items"_s).reply(FakeResponse::text("list"));
    m_server->route("post", u"/items"_s).reply(FakeResponse::text("created", 201));
    m_server->routePrefix("GET", u"/files/special/"_s).reply(FakeResponse::text("special"));
    m_server->routePrefix("GET", u"/files/"_s).reply(FakeResponse::text("file"));
    m_server->routeWhere([](const FakeRequest &request) { return request.query.hasQueryItem(u"probe"_s); })
        .reply(FakeResponse::text("probed", 202));

    const Reply reply = send(method, pathAndQuery);
    QVERIFY(finish(reply.get()));
    QCOMPARE(statusOf(reply.get()), status);
    QCOMPARE(reply->readAll(), body);
}

void tst_FakeServer::logsWhatItReceived()
{
    m_server->route("POST", u"/v1/things"_s).reply(FakeResponse::withStatus(204));
    m_server->route("PUT", u"/upload"_s).reply(FakeResponse::withStatus(204));
    QSignalSpy received(m_server.get(), &FakeServer::requestReceived);

    // The explicit length of 11 keeps the bytes after the embedded NUL, so the body also carries a
    // 0xff byte and CR LF, which must come back unchanged.
    const QByteArray binary("{\"a\":1}\0\xff\r\n", 11);
    const Reply post = send(
        "POST", u"/v1/things?a=1&b=two%20words&empty="_s, binary,
        {{"Content-Type", "application/octet-stream"}, {"X-Custom", "Value"}, {"Authorization", "Bearer t0k"}});
    QVERIFY(finish(post.get()));
    const Reply unrouted = send("GET", u"/unrouted"_s);
    QVERIFY(finish(unrouted.get()));
    // Large enough to arrive in many reads.
    QByteArray large(300 * 1024, 'z');
    // A single differing byte at offset 12345 of the 307200 makes the final comparison fail if
    // reads were dropped, repeated or joined out of order.
    large[12345] = 'A';
    const Reply upload = send("PUT", u"/upload"_s, large, {{"Content-Type", "application/octet-stream"}});
    QVERIFY(finish(upload.get()));

    // The unrouted GET is signalled and logged like the others, so both counts are 3.
    QCOMPARE(received.count(), 3);
    const QList<FakeRequest> &log = m_server->requests();
    QCOMPARE(log.size(), 3);

    const FakeRequest &first = log.at(0);
    QCOMPARE(first.method, "POST"_ba);
    QCOMPARE(first.path, u"/v1/things"_s);
    QCOMPARE(first.query.queryItemValue(u"a"_s), u"1"_s);
    QCOMPARE(first.query.queryItemValue(u"b"_s, QUrl::FullyDecoded), u"two words"_s);
    QVERIFY(first.query.hasQueryItem(u"empty"_s));
    // Header lookups ignore case: x-custom finds X-Custom, and AUTHORIZATION finds Authorization.
    QCOMPARE(first.header("x-custom"), "Value"_ba);
    QCOMPARE(first.header("AUTHORIZATION"), "Bearer t0k"_ba);
    QVERIFY(first.hasHeader("content-type"));
    QVERIFY(!first.hasHeader("X-Missing"));
    // A missing header gives a null QByteArray, not merely an empty one.
    QVERIFY(first.header("X-Missing").isNull());
    QCOMPARE(first.body, binary);

    QCOMPARE(log.at(1).method, "GET"_ba);
    QCOMPARE(log.at(1).path, u"/unrouted"_s);
    QVERIFY(log.at(1).body.isEmpty());

    QCOMPARE(log.at(2).body, large);

    // clearRequests empties the log that the checks above read.
    m_server->clearRequests();
    QVERIFY(m_server->requests().isEmpty());
}

void tst_FakeServer::handlersSeeTheRequest()
{
    // The handler's JSON answer copies the query item q and the body's n, and sets the status to
    // 201.
    m_server->route("POST", u"/echo"_s).handle([](const FakeRequest &request) {
        return FakeResponse::json(QJsonObject{{u"q"_s, request.query.queryItemValue(u"q"_s)},
                                              {u"n"_s, request.json().object().value(u"n"_s)}},
                                  201);
    });
    m_server->routeWhere([](const FakeRequest &request) { return request.path == u"/boom"_s; })
        .handle([](const FakeRequest &) -> FakeResponse { throw std::runtime_error("broken fixture"); });

    // ignoreMessage requires the thrown message to appear as a warning; the same text also comes
    // back in the body of a 500 answer.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"broken fixture"_s));
    const Reply boom = send("GET", u"/boom"_s);
    QVERIFY(finish(boom.get()));
    QCOMPARE(statusOf(boom.get()), 500);
    QVERIFY(boom->readAll().contains("broken fixture"));

    // A throwing handler leaves the server serving.
    const Reply echo = send("POST", u"/echo?q=hi"_s, R"({"n":5})"_ba, {{"Content-Type", "application/json"}});
    QVERIFY(finish(echo.get()));
    QCOMPARE(statusOf(echo.get()), 201);
    // QJsonObject keeps its keys sorted, so n comes before q in the output even though q was
    // inserted first.
    QCOMPARE(echo->readAll(), R"({"n":5,"q":"hi"})"_ba);
}

void tst_FakeServer::jsonAnswers_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("retryAfter");

    QTest::newRow("object") << FakeResponse::json(QJsonObject{{u"id"_s, 7}, {u"name"_s, u"Léa"_s}}) << 200
                            << R"({"id":7,"name":"Léa"})"_ba << QByteArray();
    QTest::newRow("array") << FakeResponse::json(QJsonArray{1, u"two"_s}) << 200 << R"([1,"two"])"_ba << QByteArray();
    QTest::newRow("bare string") << FakeResponse::json(QJsonValue(u"hé"_s)) << 200 << R"("hé")"_ba << QByteArray();
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold exactly; rawJson's
    // bytes must arrive digit for digit.
    QTest::newRow("raw, exact 64-bit") << FakeResponse::rawJson(R"({"id":9007199254740993})"_ba) << 200
                                       << R"({"id":9007199254740993})"_ba << QByteArray();
    // rawJson sends its bytes unchecked, so the truncated document goes out as given, with the 502
    // status passed in.
    QTest::newRow("raw, malformed") << FakeResponse::rawJson(R"({"id":)"_ba, 502) << 502 << R"({"id":)"_ba
                                    << QByteArray();
    // withHeader adds Retry-After to this answer only; the other rows expect an empty value, which
    // is what rawHeader returns for a header the reply lacks.
    QTest::newRow("error with extra header")
        << FakeResponse::json(QJsonObject{{u"error"_s, u"slow down"_s}}, 429).withHeader("Retry-After", "3") << 429
        << R"({"error":"slow down"})"_ba
        << "3"_ba;
}

void tst_FakeServer::jsonAnswers()
{
    QFETCH(FakeResponse, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, retryAfter);

    m_server->route("GET", u"/data"_s).reply(answer);
    const Reply reply = send("GET", u"/data"_s);
    QVERIFY(finish(reply.get()));
    QCOMPARE(statusOf(reply.get()), status);
    // Every form of JSON answer, raw ones included, carries application/json as its content type.
    QCOMPARE(reply->rawHeader("Content-Type"), "application/json"_ba);
    QCOMPARE(reply->rawHeader("Retry-After"), retryAfter);
    QCOMPARE(reply->readAll(), body);
}

void tst_FakeServer::queuedAnswersComeFirst()
{
    m_server->route("GET", u"/poll"_s).reply(FakeResponse::text("done"));
    // Asking again for the same method and path reaches the same route.
    m_server->route("get", u"/poll"_s).queue(FakeResponse::withStatus(500), 2).queue(FakeResponse::withStatus(429));
    // /once has a queue but no reply, so once its single answer is used the route warns "no answer
    // left" and the next request gets 404.
    m_server->route("GET", u"/once"_s).queue(FakeResponse::text("only"));

    QList<int> statuses;
    for (int i = 0; i < 5; ++i) {
        const Reply reply = send("GET", u"/poll"_s);
        QVERIFY(finish(reply.get()));
        statuses << statusOf(reply.get());
    }
    QCOMPARE(statuses, (QList<int>{500, 500, 429, 200, 200}));
    // hitCount counts every request the route took, whether a queued answer or the reply served
    // it.
    QCOMPARE(m_server->route("GET", u"/poll"_s).hitCount(), 5);

    const Reply once = send("GET", u"/once"_s);
    QVERIFY(finish(once.get()));
    QCOMPARE(once->readAll(), "only"_ba);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no answer left"_s));
    const Reply exhausted = send("GET", u"/once"_s);
    QVERIFY(finish(exhausted.get()));
    QCOMPARE(statusOf(exhausted.get()), 404);
}

void tst_FakeServer::heldAnswersWaitForRelease()
{
    // hold() holds back every answer of /slow, while heldBack() marks only the first queued /poll
    // answer, so the reply after it goes out at once.
    m_server->route("GET", u"/slow"_s).reply(FakeResponse::text("late")).hold();
    m_server->route("GET", u"/poll"_s).queue(FakeResponse::text("first").heldBack()).reply(FakeResponse::text("next"));
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);

    const Reply slow = send("GET", u"/slow"_s);
    const Reply first = send("GET", u"/poll"_s);
    // Loops because one wait can return after the first answerHeld signal while the second is
    // still to come.
    while (held.count() < 2)
        QVERIFY(held.wait(60000));
    QCOMPARE(m_server->heldCount(), 2);

    // Other requests are served while answers are held, and the clients that wait have nothing yet.
    const Reply next = send("GET", u"/poll"_s);
    QVERIFY(finish(next.get()));
    QCOMPARE(next->readAll(), "next"_ba);
    QVERIFY(!slow->isFinished());
    QVERIFY(!first->isFinished());
    // No byte of the held answer is readable by the client yet.
    QCOMPARE(slow->bytesAvailable(), 0);

    // release() sends every held answer and returns how many it sent; the second call finds none
    // and returns 0.
    QCOMPARE(m_server->release(), 2);
    QCOMPARE(m_server->heldCount(), 0);
    QVERIFY(finish(slow.get()));
    QVERIFY(finish(first.get()));
    QCOMPARE(slow->readAll(), "late"_ba);
    QCOMPARE(first->readAll(), "first"_ba);
    QCOMPARE(m_server->release(), 0);

    // A client that gave up does not trouble the release, nor does one still waiting when the server goes.
    const Reply abandoned = send("GET", u"/slow"_s);
    QVERIFY(held.wait(60000));
    abandoned->abort();
    // The answer held for the aborted client still counts as released.
    QCOMPARE(m_server->release(), 1);
    const Reply waiting = send("GET", u"/slow"_s);
    QVERIFY(held.wait(60000));
    // Destroying the server while an answer is still held makes the waiting reply finish with an
    // error.
    m_server.reset();
    QVERIFY(finish(waiting.get()));
    QVERIFY(waiting->error() != QNetworkReply::NoError);
}

void tst_FakeServer::delayedAnswerDoesNotBlockOthers()
{
    // delayedBy holds only this answer for 400 ms, and the /fast request sent after it must still
    // finish first.
    m_server->route("GET", u"/slow"_s).reply(FakeResponse::text("late").delayedBy(400ms));
    m_server->route("GET", u"/fast"_s).reply(FakeResponse::text("fast"));

    QElapsedTimer clock;
    clock.start();
    const Reply slow = send("GET", u"/slow"_s);
    const Reply fast = send("GET", u"/fast"_s);
    QVERIFY(finish(fast.get()));
    QVERIFY(!slow->isFinished());
    QVERIFY(finish(slow.get()));
    // The clock starts before either request is sent, so the slow reply cannot finish in under 400
    // ms; on failure, the message prints the elapsed time.
    QVERIFY2(clock.elapsed() >= 400, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(slow->error(), QNetworkReply::NoError);
    QCOMPARE(slow->readAll(), "late"_ba);
}

void tst_FakeServer::droppedConnection_data()
{
    QTest::addColumn<qsizetype>("sentBytes");
    QTest::newRow("part of the body") << qsizetype(10);
    QTest::newRow("headers only") << qsizetype(0);
}

void tst_FakeServer::droppedConnection()
{
    QFETCH(qsizetype, sentBytes);
    // droppedAfter(n) sends the headers announcing all 1000 bytes, then n body bytes, then closes
    // the connection, so the client sees status 200 and Content-Length 1000 yet reads at most n
    // bytes and reports RemoteHostClosedError.
    m_server->route("GET", u"/download"_s).reply(FakeResponse::text(QByteArray(1000, 'x')).droppedAfter(sentBytes));

    const Reply reply = send("GET", u"/download"_s);
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    QCOMPARE(statusOf(reply.get()), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 1000);
    QVERIFY(reply->readAll().size() <= sentBytes);
}

void tst_FakeServer::temporarySettingsAreIsolated()
{
    QString firstFile;
    QString secondFile;
    {
        TemporarySettings first;
        TemporarySettings second;
        QVERIFY(first.isValid());
        QVERIFY(second.isValid());
        firstFile = first.fileName();
        secondFile = second.fileName();
        // Two instances alive in one test get distinct files with absolute paths.
        QVERIFY(firstFile != secondFile);
        QVERIFY(QFileInfo(firstFile).isAbsolute());

        first.settings().setValue(u"vesko.key"_s, 1);
        // Checked before any sync, while the value exists only in the first object's QSettings.
        QVERIFY(!second.settings().contains(u"vesko.key"_s));
        first.settings().sync();
        QCOMPARE(first.settings().status(), QSettings::NoError);
        // A separate QSettings on the same path reads the file that sync wrote, showing that the
        // value reached disk.
        const QSettings reader(firstFile, QSettings::IniFormat);
        QCOMPARE(reader.value(u"vesko.key"_s).toInt(), 1);
    }
    // Leaving the scope destroys both objects, and with them the folders that held their files.
    QVERIFY(!QFileInfo(firstFile).dir().exists());
    QVERIFY(!QFileInfo(secondFile).dir().exists());
}

VESKO_TEST_MAIN(tst_FakeServer)
#include "tst_FakeServer.moc"
