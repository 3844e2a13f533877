// The request core against a local fake server: answers of every status, answers cut short or compressed, the
// transfer time-out, the redirect rule, cancellation and the owner or manager going away, the reply size cap, refused
// header values, secrets kept out of error texts, streamed bodies, and the URL joining every client uses.
#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "backend/http/HttpRedaction.h"
#include "backend/http/HttpUrl.h"
#include "support/FakeServer.h"
#include "support/FaultProxy.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

#include <zlib.h>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray kSecretKey = "sk-live-0123456789abcdef"_ba;

HttpRequest get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

QStringList &capturedLines()
{
    static QStringList lines;
    return lines;
}

// Keeps the lines logged while it lives, and lets them through as before.
class LogCapture {
public:
    LogCapture()
    {
        capturedLines().clear();
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            capturedLines() << text;
            if (s_previous)
                s_previous(type, context, text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

private:
    static inline QtMessageHandler s_previous = nullptr;
};

// `plain` as a service compresses it: gzip (window bits 15 + 16) or zlib's format, which "deflate" names (15).
QByteArray compressed(const QByteArray &plain, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

QByteArray gzipped(const QByteArray &plain)
{
    return compressed(plain, 15 + 16);
}

std::optional<NetworkError> networkError(const StartedTask<HttpResponse> &task)
{
    return task.errorAs<NetworkError>();
}

// Keeps every request the manager is asked to send, as the transport received it.
class RecordingNetwork : public QNetworkAccessManager {
public:
    QList<QNetworkRequest> sent;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *body) override
    {
        sent.append(request);
        return QNetworkAccessManager::createRequest(op, request, body);
    }
};

} // namespace

class tst_HttpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void returnsEveryStatus_data();
    void returnsEveryStatus();
    void answerMustBeWhole_data();
    void answerMustBeWhole();
    void sendsWhatItIsGiven();
    void streamsBodyFromDevice();
    void requestThatMustNotBeRepeated_data();
    void requestThatMustNotBeRepeated();
    void timesOutOnSilence();
    void transportFailureKeepsSecretsOut();
    void transportFailuresSpeakFrench_data();
    void transportFailuresSpeakFrench();
    void redirects_data();
    void redirects();
    void cancellation();
    void sleepEndsWithCancellation();
    void ownerOrManagerGoes_data();
    void ownerOrManagerGoes();
    void replySizeCap_data();
    void replySizeCap();
    void refusesControlCharactersInHeaders_data();
    void refusesControlCharactersInHeaders();
    void redaction_data();
    void redaction();
    void joinsUrls_data();
    void joinsUrls();

private:
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpClient> m_http;
};

void tst_HttpClient::init()
{
    m_server = std::make_unique<FakeServer>();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_http = std::make_unique<HttpClient>(*m_network);
}

void tst_HttpClient::cleanup()
{
    m_http.reset();
    m_network.reset();
    m_server.reset();
}

void tst_HttpClient::returnsEveryStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("ok") << 200;
    QTest::newRow("created") << 201;
    QTest::newRow("bad request") << 400;
    QTest::newRow("unauthorized") << 401;
    QTest::newRow("not found") << 404;
    QTest::newRow("too many requests") << 429;
    QTest::newRow("server error") << 500;
    QTest::newRow("unavailable") << 503;
}

void tst_HttpClient::returnsEveryStatus()
{
    QFETCH(int, status);
    m_server->route("GET", u"/items"_s).reply(FakeResponse::text("answer body", status).withHeader("Retry-After", "3"));
    const HttpResponse response = finish(m_http->send(get(m_server->url(u"/items"_s))));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, "answer body"_ba);
    QCOMPARE(response.header("retry-after"), "3"_ba);
    QCOMPARE(response.isSuccess(), status < 300);
}

void tst_HttpClient::answerMustBeWhole_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<int>("failure"); // Qt's code of the transport failure; NoError when the answer is handed back
    QTest::addColumn<QByteArray>("body");

    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += R"({"line":)" + QByteArray::number(i * 7919 % 1000) + R"(,"text":"Réponse entière"})" + '\n';
    const QByteArray gzip = gzipped(text);
    QVERIFY(!gzip.isEmpty());
    const FakeResponse whole = FakeResponse::text(text);
    const FakeResponse wholeGzip = FakeResponse::text(gzip).withHeader("Content-Encoding", "gzip");
    const int ok = int(QNetworkReply::NoError);
    const int cut = int(QNetworkReply::RemoteHostClosedError);

    QTest::newRow("whole") << "GET"_ba << whole << ok << text;
    QTest::newRow("whole, gzip") << "GET"_ba << wholeGzip << ok << text;
    QTest::newRow("whole, deflate")
        << "GET"_ba << FakeResponse::text(compressed(text, 15)).withHeader("Content-Encoding", "deflate") << ok << text;
    // These answers announce a length and carry no body: the length is that of a body never sent.
    QTest::newRow("HEAD") << "HEAD"_ba << whole << ok << QByteArray();
    QTest::newRow("HEAD, gzip") << "HEAD"_ba << wholeGzip << ok << QByteArray();
    QTest::newRow("no content") << "GET"_ba << FakeResponse::withStatus(204).withHeader("Content-Length", "120") << ok
                                << QByteArray();
    QTest::newRow("not modified") << "GET"_ba << FakeResponse::withStatus(304).withHeader("Content-Length", "120") << ok
                                  << QByteArray();
    QTest::newRow("chunked, with a length it overrides") << "GET"_ba
                                                         << FakeResponse::text("5\r\nhello\r\n0\r\n\r\n")
                                                                .withHeader("Transfer-Encoding", "chunked")
                                                                .withHeader("Content-Length", "120")
                                                         << ok << "hello"_ba;
    // The head announces the whole body; part of it comes, then the connection closes.
    QTest::newRow("cut") << "GET"_ba << whole.droppedAfter(5) << cut << QByteArray();
    QTest::newRow("cut, error status") << "GET"_ba << FakeResponse::text(text, 500).droppedAfter(5) << cut
                                       << QByteArray();
    QTest::newRow("cut, gzip") << "GET"_ba << wholeGzip.droppedAfter(gzip.size() / 2) << cut << QByteArray();
    QTest::newRow("gzip that is not") << "GET"_ba << FakeResponse::text(text).withHeader("Content-Encoding", "gzip")
                                      << int(QNetworkReply::ProtocolFailure) << QByteArray();
}

// A body shorter than the length its head announced is a cut connection, however the transport ended the reply,
// and so is a compressed body that does not decode.
void tst_HttpClient::answerMustBeWhole()
{
    QFETCH(QByteArray, method);
    QFETCH(FakeResponse, answer);
    QFETCH(int, failure);
    QFETCH(QByteArray, body);
    m_server->route(method, u"/answer"_s).reply(answer);
    HttpRequest request = get(m_server->url(u"/answer"_s));
    request.method = method;
    StartedTask<HttpResponse> task(m_http->send(request));
    QVERIFY(task.wait());
    if (failure == QNetworkReply::NoError) {
        QVERIFY2(task.succeeded(), qPrintable(networkError(task) ? networkError(task)->detail() : QString()));
        QCOMPARE(task.value().status, answer.status);
        QCOMPARE(task.value().body, body);
        return;
    }
    QVERIFY2(!task.succeeded(), task.value().body.left(80).constData());
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::transport);
    QCOMPARE(int(error->code()), failure);
    QCOMPARE(error->message(), NetworkError::transportText(error->code()));
    // The request went out whole: the service may have carried it out.
    QVERIFY(error->mayHaveReachedService());
}

void tst_HttpClient::sendsWhatItIsGiven()
{
    m_server->route("PATCH", u"/items/7"_s).reply(FakeResponse::withStatus(204));
    HttpRequest request;
    request.method = "PATCH";
    request.url = m_server->url(u"/items/7?select=id"_s);
    request.withHeader("Content-Type", "application/json").withHeader("X-Tabbed", "a\tb");
    request.body = R"({"name":"Léa"})";
    QCOMPARE(finish(m_http->send(request)).status, 204);

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &received = m_server->requests().constFirst();
    QCOMPARE(received.method, "PATCH"_ba);
    QCOMPARE(received.query.queryItemValue(u"select"_s), u"id"_s);
    QCOMPARE(received.header("Content-Type"), "application/json"_ba);
    QCOMPARE(received.header("X-Tabbed"), "a\tb"_ba);
    QCOMPARE(received.body, request.body);
}

void tst_HttpClient::streamsBodyFromDevice()
{
    QByteArray data(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 % 251);
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    m_server->route("PUT", u"/upload"_s).reply(FakeResponse::withStatus(200));

    HttpRequest request;
    request.method = "PUT";
    request.url = m_server->url(u"/upload"_s);
    request.body = "ignored when a device is given";
    request.bodyDevice = &device;
    request.withHeader("Content-Type", "video/mp4");
    QCOMPARE(finish(m_http->send(request)).status, 200);
    QCOMPARE(m_server->requests().constFirst().body.size(), data.size());
    QVERIFY(m_server->requests().constFirst().body == data);
}

void tst_HttpClient::requestThatMustNotBeRepeated_data()
{
    QTest::addColumn<int>("resend");
    QTest::addColumn<bool>("fromDevice");
    QTest::addColumn<int>("received");
    // The connection closes once the server has processed the request, before any answer byte: Qt's HTTP/1 channel
    // sends it again by itself unless it cannot rewind the body.
    QTest::newRow("repeatable, bytes") << int(HttpRequest::Resend::allowed) << false << 2;
    QTest::newRow("repeatable, device") << int(HttpRequest::Resend::allowed) << true << 2;
    QTest::newRow("never, bytes") << int(HttpRequest::Resend::never) << false << 1;
    QTest::newRow("never, device") << int(HttpRequest::Resend::never) << true << 1;
}

void tst_HttpClient::requestThatMustNotBeRepeated()
{
    QFETCH(int, resend);
    QFETCH(bool, fromDevice);
    QFETCH(int, received);
    m_server->route("POST", u"/posts"_s).reply(FakeResponse::json(QJsonObject{{u"id"_s, u"1"_s}}, 201));
    FaultProxy proxy(m_server->baseUrl());
    FaultProxy::Rule rule;
    rule.method = "POST";
    rule.pathEnding = u"/posts"_s;
    rule.fault = FaultProxy::Fault::closeAfterService;
    proxy.addRule(rule);
    RecordingNetwork network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(network);
    if (HttpRequest::Resend(resend) == HttpRequest::Resend::never) {
        // The refused repeat is expected: one line of ours says so, and Qt's seek warning never shows.
        QTest::failOnWarning(QRegularExpression(u"seek"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the repeat was refused"_s));
    }

    QByteArray body = R"({"text":"Une seule fois"})"_ba;
    QBuffer device(&body);
    QVERIFY(device.open(QIODevice::ReadOnly));
    HttpRequest request;
    request.method = "POST";
    request.url = proxy.through(m_server->url(u"/posts"_s));
    request.withHeader("Content-Type", "application/json");
    request.resend = HttpRequest::Resend(resend);
    if (fromDevice)
        request.bodyDevice = &device;
    else
        request.body = body;
    StartedTask<HttpResponse> task(http.send(request));
    QVERIFY(task.wait());

    QCOMPARE(m_server->requests().size(), received);
    QCOMPARE(m_server->requests().constFirst().body, body);
    QCOMPARE(network.sent.size(), 1);
    const QNetworkRequest &sent = network.sent.constFirst();
    if (request.resend == HttpRequest::Resend::allowed) {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value().status, 201);
        return;
    }
    // Never repeated: an error whose outcome is unknown, and none of what would let Qt send it again.
    const std::optional<NetworkError> error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::transport);
    QCOMPARE(error->code(), QNetworkReply::ContentReSendError);
    QVERIFY(error->mayHaveReachedService());
    QCOMPARE(sent.attribute(QNetworkRequest::Http2AllowedAttribute).toBool(), false);
    QCOMPARE(sent.attribute(QNetworkRequest::DoNotBufferUploadDataAttribute).toBool(), true);
    QCOMPARE(sent.header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
}

void tst_HttpClient::timesOutOnSilence()
{
    m_server->route("GET", u"/stalled"_s).reply(FakeResponse::text("late").heldBack());
    HttpRequest request = get(m_server->url(u"/stalled"_s));
    request.timeout = 100ms;
    StartedTask<HttpResponse> task(m_http->send(request));
    QVERIFY(task.wait());
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::timeout);
    QCOMPARE(error->message(), u"Le serveur n'a pas répondu à temps."_s);
}

void tst_HttpClient::transportFailureKeepsSecretsOut()
{
    // A token in the address's path, as some APIs carry it, declared by the request.
    const QString pathToken = u"7001234567:AAHk1Lq2m3N4o5P6q7R8s9T0uVwXyZabcde"_s;
    const QString path = u"/bot"_s + pathToken + u"/cut"_s;
    m_server->route("GET", path).reply(FakeResponse::text(QByteArray(100, 'x')).droppedAfter(10));
    HttpRequest request = get(m_server->url(path + u"?key="_s + QString::fromLatin1(kSecretKey) + u"&page=2"_s));
    request.withHeader("Authorization", "Bearer " + kSecretKey).withHeader("x-api-key", kSecretKey);
    request.secrets = {pathToken};
    const LogCapture log;
    StartedTask<HttpResponse> task(m_http->send(request));
    QVERIFY(task.wait());
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::transport);
    // One French sentence for the class of failure; Qt's own detail is kept for the log, masked too.
    QCOMPARE(error->message(), NetworkError::transportText(error->code()));
    QVERIFY(std::any_of(capturedLines().cbegin(), capturedLines().cend(),
                        [](const QString &line) { return line.contains(u"/cut failed"_s); }));
    QStringList texts = capturedLines();
    texts << error->message() << error->detail();
    for (const QString &text : std::as_const(texts)) {
        QVERIFY2(!text.contains(QString::fromLatin1(kSecretKey)), qPrintable(text));
        QVERIFY2(!text.contains(u"page=2"_s), qPrintable(text));
        QVERIFY2(!text.contains(pathToken.section(u':', 1)), qPrintable(text));
    }
}

void tst_HttpClient::transportFailuresSpeakFrench_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");
    using R = QNetworkReply;
    QTest::newRow("unknown host") << int(R::HostNotFoundError) << u"Host api.linkedin.com not found"_s
                                  << u"Le serveur est introuvable : vérifie ta connexion à Internet."_s;
    QTest::newRow("refused") << int(R::ConnectionRefusedError) << u"Connection refused"_s
                             << u"Le serveur a refusé la connexion."_s;
    QTest::newRow("closed") << int(R::RemoteHostClosedError) << u"Remote host closed the connection"_s
                            << u"Le serveur a fermé la connexion avant de répondre."_s;
    QTest::newRow("secure connection") << int(R::SslHandshakeFailedError) << u"SSL handshake failed"_s
                                       << u"La connexion sécurisée au serveur a échoué."_s;
    QTest::newRow("no network") << int(R::TemporaryNetworkFailureError) << u"Network unreachable"_s
                                << u"Le réseau est indisponible : vérifie ta connexion à Internet."_s;
    QTest::newRow("proxy") << int(R::ProxyNotFoundError) << u"Proxy not found"_s
                           << u"Le proxy réseau n'a pas permis de joindre le serveur."_s;
    QTest::newRow("refused repeat") << int(R::ContentReSendError) << u"Unable to rewind"_s
                                    << u"La connexion a été coupée pendant l'envoi."_s;
    QTest::newRow("any other") << int(R::UnknownServerError) << u"Internal error"_s
                               << u"La connexion au serveur a échoué."_s;
}

// Qt's English detail never reaches the user: one French sentence per class of failure, the detail kept for the
// log.
void tst_HttpClient::transportFailuresSpeakFrench()
{
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, expected);
    const NetworkError error(NetworkError::Kind::transport, QNetworkReply::NetworkError(code), detail);
    QCOMPARE(error.message(), expected);
    QCOMPARE(error.detail(), detail);
}

void tst_HttpClient::redirects_data()
{
    QTest::addColumn<bool>("sameOrigin");
    QTest::newRow("same origin is followed") << true;
    // The same port under another name is another origin.
    QTest::newRow("another origin is refused") << false;
}

void tst_HttpClient::redirects()
{
    QFETCH(bool, sameOrigin);
    FakeServer elsewhere;
    elsewhere.routePrefix("GET", u"/"_s).reply(FakeResponse::text("stolen"));
    m_server->route("GET", u"/moved-here"_s).reply(FakeResponse::text("arrived"));
    const QByteArray target = sameOrigin ? m_server->url(u"/moved-here"_s).toEncoded()
                                         : "http://localhost:" + QByteArray::number(elsewhere.port()) + "/take";
    m_server->route("GET", u"/start"_s).reply(FakeResponse::withStatus(302).withHeader("Location", target));

    HttpRequest request = get(m_server->url(u"/start"_s));
    request.withHeader("x-api-key", kSecretKey);
    StartedTask<HttpResponse> task(m_http->send(request));
    QVERIFY(task.wait());
    if (sameOrigin) {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value().body, "arrived"_ba);
        return;
    }
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::transport);
    QCOMPARE(error->code(), QNetworkReply::InsecureRedirectError);
    QVERIFY(elsewhere.requests().isEmpty());
}

void tst_HttpClient::cancellation()
{
    m_server->route("GET", u"/slow"_s).reply(FakeResponse::text("late").heldBack());
    HttpCancellation cancellation;
    const HttpCancellation copy = cancellation;
    StartedTask<HttpResponse> first(m_http->send(get(m_server->url(u"/slow"_s)), cancellation));
    StartedTask<HttpResponse> second(m_http->send(get(m_server->url(u"/slow"_s)), copy));
    QTRY_COMPARE(m_server->heldCount(), 2);

    copy.cancel();
    QVERIFY(!first.isDone()); // resumed from the event loop, not inside cancel()
    for (const StartedTask<HttpResponse> *task : {&first, &second}) {
        QVERIFY(task->wait());
        const auto error = networkError(*task);
        QVERIFY(error);
        QCOMPARE(error->kind(), NetworkError::Kind::cancelled);
        QCOMPARE(error->message(), u"La requête a été interrompue."_s);
    }

    // A cancelled handle stays cancelled: nothing more is sent with it.
    StartedTask<HttpResponse> late(m_http->send(get(m_server->url(u"/slow"_s)), cancellation));
    QVERIFY(late.wait());
    QCOMPARE(networkError(late)->kind(), NetworkError::Kind::cancelled);
    QCOMPARE(m_server->requests().size(), 2);
}

void tst_HttpClient::sleepEndsWithCancellation()
{
    HttpCancellation cancellation;
    StartedTask<> shortSleep(sleepFor(1ms, cancellation));
    QVERIFY(shortSleep.wait());
    QVERIFY(shortSleep.succeeded());

    StartedTask<> longSleep(sleepFor(1h, cancellation));
    cancellation.cancel();
    QVERIFY(longSleep.wait(60000));
    QVERIFY(longSleep.errorAs<NetworkError>());
    QCOMPARE(longSleep.errorAs<NetworkError>()->kind(), NetworkError::Kind::cancelled);
}

void tst_HttpClient::ownerOrManagerGoes_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("client destroyed mid-request") << u"client"_s;
    QTest::newRow("manager destroyed mid-request") << u"manager"_s;
    QTest::newRow("client destroyed as the answer arrives") << u"client on answer"_s;
}

void tst_HttpClient::ownerOrManagerGoes()
{
    QFETCH(QString, what);
    const bool onAnswer = what == u"client on answer";
    m_server->route("GET", u"/slow"_s)
        .reply(onAnswer ? FakeResponse::text("on time") : FakeResponse::text("late").heldBack());
    if (onAnswer)
        connect(m_network.get(), &QNetworkAccessManager::finished, this, [this] { m_http.reset(); });
    StartedTask<HttpResponse> task(m_http->send(get(m_server->url(u"/slow"_s))));
    if (!onAnswer)
        QTRY_COMPARE(m_server->heldCount(), 1);

    if (what == u"client")
        m_http.reset();
    else if (what == u"manager")
        m_network.reset();
    QVERIFY(task.wait());
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::cancelled);

    if (what == u"manager") {
        // Later requests on a client whose manager is gone end the same way instead of touching it.
        StartedTask<HttpResponse> after(m_http->send(get(m_server->url(u"/slow"_s))));
        QVERIFY(after.wait());
        QCOMPARE(networkError(after)->kind(), NetworkError::Kind::cancelled);
    }
    m_server->release();
}

void tst_HttpClient::replySizeCap_data()
{
    QTest::addColumn<qsizetype>("bodySize");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the cap") << qsizetype(64 * 1024) << true << false << false;
    QTest::newRow("announced over the cap") << qsizetype(64 * 1024 + 1) << true << false << true;
    QTest::newRow("streamed over the cap without a length") << qsizetype(200 * 1024) << false << false << true;
    // A few hundred bytes on the wire; the cap is on what they decode to.
    QTest::newRow("compressed, at the cap once decoded") << qsizetype(64 * 1024) << true << true << false;
    QTest::newRow("compressed, over the cap once decoded") << qsizetype(64 * 1024 + 1) << true << true << true;
}

void tst_HttpClient::replySizeCap()
{
    QFETCH(qsizetype, bodySize);
    QFETCH(bool, announced);
    QFETCH(bool, compressed);
    QFETCH(bool, refused);
    FakeResponse answer =
        compressed ? FakeResponse::text(gzipped(QByteArray(bodySize, 'a'))).withHeader("Content-Encoding", "gzip")
                   : FakeResponse::text(QByteArray(bodySize, 'a'));
    if (!announced) // the connection's end marks the body's end
        answer = answer.withHeader("Connection", "close")
                     .withHeader("Content-Length", QByteArray::number(1 << 30))
                     .droppedAfter(bodySize);
    m_server->route("GET", u"/big"_s).reply(answer);
    HttpRequest request = get(m_server->url(u"/big?token=abcdefgh"_s));
    request.maxReplyBytes = 64 * 1024;
    StartedTask<HttpResponse> task(m_http->send(request));
    QVERIFY(task.wait());
    if (!refused) {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value().body.size(), bodySize);
        return;
    }
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::tooLarge);
    QCOMPARE(error->message(), u"La réponse du serveur est trop volumineuse."_s);
    QVERIFY(!error->detail().contains(u"abcdefgh"_s));
}

void tst_HttpClient::refusesControlCharactersInHeaders_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("injected header") << "x-workspace"_ba
                                     << "ws_1\r\nX-Injected: yes"_ba;
    QTest::newRow("trailing line feed") << "x-api-key"_ba << kSecretKey + '\n';
    QTest::newRow("carriage return") << "apikey"_ba << kSecretKey + '\r';
    QTest::newRow("nul") << "Authorization"_ba << QByteArray("Bearer a\0b", 10);
    QTest::newRow("other control") << "X-Name"_ba
                                   << "a\x01z"_ba;
    QTest::newRow("delete") << "X-Name"_ba
                            << "a\x7fz"_ba;
    QTest::newRow("space in the name") << "X Name"_ba
                                       << "ok"_ba;
    QTest::newRow("colon in the name") << "X-Injected: yes\r\nX"_ba
                                       << "ok"_ba;
    QTest::newRow("empty name") << QByteArray() << "ok"_ba;
}

void tst_HttpClient::refusesControlCharactersInHeaders()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    m_server->routePrefix("GET", u"/"_s).reply(FakeResponse::text("sent"));
    HttpRequest request = get(m_server->url(u"/items"_s));
    request.withHeader("Accept", "application/json").withHeader(name, value);
    StartedTask<HttpResponse> task(m_http->send(request));
    QVERIFY(task.wait());
    const auto error = networkError(task);
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::invalidRequest);
    QVERIFY(error->message().startsWith(u"Requête refusée : "_s));
    QVERIFY(!error->message().contains(QString::fromLatin1(kSecretKey)));
    QVERIFY(!error->message().contains(u"ws_1"_s));
    QVERIFY(m_server->requests().isEmpty());
}

void tst_HttpClient::redaction_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("declared");

    const QUrl keyed(u"https://api.example.com/v1/models?key=AIzaSecret123&alt=sse"_s);
    QTest::newRow("whole address") << keyed << HttpHeaders()
                                   << u"Error transferring "_s + keyed.toString() + u" - server replied: Bad"_s
                                   << u"Error transferring https://api.example.com/v1/models - server replied: Bad"_s
                                   << QStringList();
    QTest::newRow("query alone") << keyed << HttpHeaders() << u"sent key=AIzaSecret123&alt=sse"_s << u"sent …"_s
                                 << QStringList();
    QTest::newRow("query value echoed") << keyed << HttpHeaders() << u"bad key AIzaSecret123"_s
                                        << u"bad key [clé masquée]"_s << QStringList();
    QTest::newRow("bearer token") << QUrl(u"https://x.co/a"_s)
                                  << HttpHeaders{{"Authorization", "Bearer eyJtoken.payload"}}
                                  << u"token eyJtoken.payload refused"_s << u"token [clé masquée] refused"_s
                                  << QStringList();
    QTest::newRow("key headers") << QUrl(u"https://x.co/a"_s)
                                 << HttpHeaders{{"x-api-key", "sk-ant-1"},
                                                {"x-goog-api-key", "goog-2"},
                                                {"apikey", "sb_publishable_3"}}
                                 << u"sk-ant-1 goog-2 sb_publishable_3"_s
                                 << u"[clé masquée] [clé masquée] [clé masquée]"_s << QStringList();
    QTest::newRow("signed upload token")
        << QUrl(u"https://x.co/storage/v1/object/upload/sign/media/a.mp4?token=eyJsigned"_s) << HttpHeaders()
        << u"upload to https://x.co/storage/v1/object/upload/sign/media/a.mp4?token=eyJsigned failed"_s
        << u"upload to https://x.co/storage/v1/object/upload/sign/media/a.mp4 failed"_s << QStringList();
    QTest::newRow("ordinary query values stay") << QUrl(u"https://x.co/a?page=2&id=7"_s) << HttpHeaders()
                                                << u"page 2 of 7"_s << u"page 2 of 7"_s << QStringList();
    const QString botToken = u"7001234567:AAHk1Lq2m3N4o5P6q7R8s9T0uVwXyZabcde"_s;
    const QUrl bot(u"https://api.example.org/bot"_s + botToken + u"/getUpdates"_s);
    QTest::newRow("declared path secret")
        << bot << HttpHeaders() << u"request to "_s + bot.toString() + u" failed"_s
        << u"request to https://api.example.org/bot[clé masquée]/getUpdates failed"_s << QStringList{botToken};
    QTest::newRow("declared secret percent-encoded")
        << bot << HttpHeaders()
        << u"Error transferring https://api.example.org/bot7001234567%3AAAHk1Lq2m3N4o5P6q7R8s9T0uVwXyZabcde/x"_s
        << u"Error transferring https://api.example.org/bot[clé masquée]/x"_s << QStringList{botToken};
}

void tst_HttpClient::redaction()
{
    QFETCH(QUrl, url);
    QFETCH(HttpHeaders, headers);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, declared);
    QCOMPARE(redacted(text, url, headers, declared), expected);
}

void tst_HttpClient::joinsUrls_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryItems>("query");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare host") << u"https://abcd.supabase.co"_s << u"rest/v1/posts"_s << QueryItems()
                               << u"https://abcd.supabase.co/rest/v1/posts"_s;
    QTest::newRow("slashes on both sides")
        << u"http://127.0.0.1:8080/api/"_s << u"/v1/items"_s << QueryItems() << u"http://127.0.0.1:8080/api/v1/items"_s;
    QTest::newRow("query sorted and encoded")
        << u"https://x.co"_s << u"a"_s << QueryItems{{u"b"_s, u"two words&more"_s}, {u"a"_s, u"é"_s}}
        << u"https://x.co/a?a=%C3%A9&b=two%20words%26more"_s;
    QTest::newRow("base query and fragment dropped")
        << u"https://x.co/p?old=1#top"_s << u"q"_s << QueryItems() << u"https://x.co/p/q"_s;
}

void tst_HttpClient::joinsUrls()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QueryItems, query);
    QFETCH(QString, expected);
    QCOMPARE(joinedUrl(QUrl(base), path, query).toString(QUrl::FullyEncoded), expected);
}

VESKO_TEST_MAIN(tst_HttpClient)
#include "tst_HttpClient.moc"
