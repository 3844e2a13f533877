/*
 * Tests LocalModelProvider, which talks to an OpenAI-compatible server that must run on this
 * computer. FakeServerTest supplies m_server and m_network, and a hand-written SlowStreamServer
 * covers streams that trickle in over time. Helper functions build model lists, chat replies and
 * server-sent-event chunks. The tests show the order of requests: generateText first reads the
 * status with a GET on /v1/models, and only if the model is available does it POST the chat body.
 * They also cover the loopback-only address check, status texts, how the chat body is serialized,
 * reading replies and streams, the silence time-out, and refusals made before anything is sent.
 */
#include "support/FakeServerTest.h"
#include "support/StartedTask.h"

#include "ai/AIProviderError.h"
#include "ai/LocalModelProvider.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "support/TestMain.h"
#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kModel = u"llama3.2"_s;
const QString kModelsPath = u"/v1/models"_s;
const QString kChatPath = u"/v1/chat/completions"_s;
// The schema is given as text. chatBody is expected to parse it and write it back with its keys
// sorted.
const QString kSchema = uR"({"type":"object","properties":{"title":{"type":"string"}},"required":["title"]})"_s;

// Shape of a model-list reply; the status check looks for the requested model among the "id"
// values under "data".
QJsonObject modelList(const QStringList &ids)
{
    QJsonArray data;
    for (const QString &id : ids)
        data.append(QJsonObject{{u"id"_s, id}, {u"object"_s, u"model"_s}, {u"owned_by"_s, u"library"_s}});
    return QJsonObject{{u"object"_s, u"list"_s}, {u"data"_s, data}};
}

// Builds one choice at index 0. The finish reason defaults to "stop", and rows pass
// "content_filter" to test refusals.
QJsonObject chatReply(const QJsonObject &message, const QString &finishReason = u"stop"_s)
{
    return QJsonObject{
        {u"object"_s, u"chat.completion"_s},
        {u"choices"_s,
         QJsonArray{QJsonObject{{u"index"_s, 0}, {u"message"_s, message}, {u"finish_reason"_s, finishReason}}}}};
}

// An Undefined refusal leaves the key out entirely, while Null writes an explicit null; the "null
// refusal is ignored" row relies on this difference.
QJsonObject assistant(const QJsonValue &content, const QJsonValue &refusal = QJsonValue::Undefined)
{
    QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, content}};
    if (!refusal.isUndefined())
        message.insert(u"refusal"_s, refusal);
    return message;
}

using State = LocalModelStatus::State;

// Produces one event as "data: " plus compact JSON plus a blank line, with finish_reason null when
// none is given. For example, sseContent("Bon") gives data:
// {"choices":[{"delta":{"content":"Bon"},"finish_reason":null,"index":0}],"object":"chat.completion.chunk"}
// followed by two newlines, with keys sorted by QJsonObject.
QByteArray sseChunk(const QJsonObject &delta, const QString &finishReason = QString())
{
    QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, delta}};
    choice.insert(u"finish_reason"_s, finishReason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(finishReason));
    const QJsonObject chunk{{u"object"_s, u"chat.completion.chunk"_s}, {u"choices"_s, QJsonArray{choice}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray sseContent(const QString &text)
{
    return sseChunk(QJsonObject{{u"content"_s, text}});
}

// A local model server that writes its answer as server-sent events, one event every `interval`, as a model on a
// slow processor does. It answers the model list at once. After `silentAfter` events it stops writing but keeps the
// connection open.
class SlowStreamServer : public QTcpServer {
public:
    // Listens on a free loopback port and sends every readyRead of each accepted socket to onRead.
    // A silentAfter of -1 never equals the event counter, which starts at 0 and only grows, so in
    // that case every event is written.
    SlowStreamServer(QList<QByteArray> events, std::chrono::milliseconds interval, int silentAfter = -1)
        : m_events(std::move(events))
        , m_interval(interval)
        , m_silentAfter(silentAfter)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
        });
    }
    QUrl base() const { return QUrl(u"http://127.0.0.1:%1/v1"_s.arg(serverPort())); }

private:
    // Gathers bytes per socket until the end of the headers, then reads Content-Length
    // case-insensitively; mid(15) skips the 15 characters of "content-length:". It then waits for
    // the whole body: with headers ending at 100 and a length of 50, it needs 154 bytes.
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        // Only the request line decides the answer. Clearing the buffer lets a later request on
        // the same connection start from nothing.
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        buffer.clear();
        // Every GET receives the model list with kModel and a Content-Length, so the client knows
        // where that reply ends.
        if (requestLine.startsWith("GET ")) {
            const QByteArray body = QJsonDocument(modelList({kModel})).toJson(QJsonDocument::Compact);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            return;
        }
        // Any other request gets stream headers with no Content-Length and Connection: close, so
        // the body ends only when the socket closes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
        // The timer is parented to the socket so that it is deleted together with it.
        auto *timer = new QTimer(socket);
        // next counts the events already written. Using the socket as the context object stops the
        // lambda from running once the socket is gone.
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, next = 0]() mutable {
            // Once silentAfter events have been written, the timer stops without closing the
            // connection, so the client sees only silence. With silentAfter 2, two events are
            // written and then nothing.
            if (next == m_silentAfter) {
                timer->stop();
                return;
            }
            // After the last event, closing the connection ends the stream for the client.
            if (next == m_events.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(m_events.at(next++));
        });
        // The first event goes out one interval after the headers.
        timer->start(m_interval);
    }

    QList<QByteArray> m_events;
    std::chrono::milliseconds m_interval;
    int m_silentAfter;
    // Holds one partial-request buffer per connection, kept between readyRead calls.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

// Registering State is required so it can be used as a QTest data column.
Q_DECLARE_METATYPE(vesko::LocalModelStatus::State)

class tst_LocalModelProvider : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void loopbackOnly_data();
    void loopbackOnly();
    void status_data();
    void status();
    void statusOfAStallingServerComesWithinTheTimeout();
    void statusWithNoServer();
    void statusTexts();
    void chatBody_data();
    void chatBody();
    void generatesText();
    void readsReplies_data();
    void readsReplies();
    void readsStreams_data();
    void readsStreams();
    void slowStreamsOutliveTheTimeout_data();
    void slowStreamsOutliveTheTimeout();
    void unavailableModelRefusesBeforeSending();
    void remoteAddressIsNeverContacted();
    void imagesAreUnsupported();

private:
    // Each call builds a new provider on the fake server's /v1 address, sharing the fixture's
    // network manager.
    std::unique_ptr<LocalModelProvider> provider(const QString &model = kModel);
    QUrl base() const { return m_server->url(u"/v1"_s); }
};

std::unique_ptr<LocalModelProvider> tst_LocalModelProvider::provider(const QString &model)
{
    return std::make_unique<LocalModelProvider>(base(), model, m_network.get());
}

void tst_LocalModelProvider::loopbackOnly_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("default") << u"http://127.0.0.1:11434/v1"_s << true;
    QTest::newRow("other 127/8 address") << u"http://127.4.5.6:8080/v1"_s << true;
    QTest::newRow("localhost") << u"http://localhost:1234/v1"_s << true;
    QTest::newRow("LOCALHOST") << u"http://LocalHost:1234/v1"_s << true;
    QTest::newRow("IPv6 loopback") << u"http://[::1]:8000/v1"_s << true;
    QTest::newRow("https on loopback") << u"https://127.0.0.1/v1"_s << true;
    QTest::newRow("LAN address") << u"http://192.168.1.20:11434/v1"_s << false;
    QTest::newRow("any address") << u"http://0.0.0.0:11434/v1"_s << false;
    QTest::newRow("remote host") << u"https://api.example.com/v1"_s << false;
    QTest::newRow("name starting with localhost") << u"http://localhost.example.com/v1"_s << false;
    QTest::newRow("name ending with 127.0.0.1") << u"http://x.127.0.0.1.nip.io/v1"_s << false;
    QTest::newRow("IPv4-mapped remote") << u"http://[::ffff:8.8.8.8]/v1"_s << false;
    QTest::newRow("other scheme") << u"ftp://127.0.0.1/v1"_s << false;
    QTest::newRow("no host") << u"/v1"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_LocalModelProvider::loopbackOnly()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(LocalModelProvider::isLoopback(QUrl(url)), accepted);
}

// An untagged name matches an id tagged ":latest", but a tagged name must match its own tag. An
// error status, a body that is not JSON, or "data" that is not a list gives unknown rather than
// modelNotReady.
void tst_LocalModelProvider::status_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("model");
    QTest::addColumn<State>("state");

    const auto list = [](const QStringList &ids) { return QJsonDocument(modelList(ids)).toJson(); };
    QTest::newRow("model present") << 200 << list({u"mistral:7b"_s, kModel}) << kModel << State::available;
    QTest::newRow("untagged name finds :latest") << 200 << list({u"llama3.2:latest"_s}) << kModel << State::available;
    QTest::newRow("tagged name needs that tag")
        << 200 << list({u"llama3.2:latest"_s}) << u"llama3.2:1b"_s << State::modelNotReady;
    QTest::newRow("server without the model") << 200 << list({u"mistral:7b"_s}) << kModel << State::modelNotReady;
    QTest::newRow("no models at all") << 200 << list({}) << kModel << State::modelNotReady;
    QTest::newRow("error status") << 500 << QByteArray(R"({"error":"boom"})") << kModel << State::unknown;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>hello</html>") << kModel << State::unknown;
    QTest::newRow("data not a list") << 200 << QByteArray(R"({"data":{"id":"llama3.2"}})") << kModel << State::unknown;
}

void tst_LocalModelProvider::status()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(QString, model);
    QFETCH(State, state);

    // The row's raw bytes are served, which lets the "not JSON" row send HTML.
    m_server->route("GET", kModelsPath).reply(FakeResponse::rawJson(body, httpStatus));
    // fetchStatus succeeds even when the server answers badly: the problem shows up in the state,
    // not as a failed outcome. Exactly one GET is sent, and it carries no key.
    const auto outcome = runToEnd(LocalModelProvider::fetchStatus(m_network.get(), base(), model));
    QVERIFY(outcome.succeeded());
    QCOMPARE(toString(outcome.value().state()), toString(state));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path, kModelsPath);
    QVERIFY(!m_server->requests().first().hasHeader("Authorization"));
}

void tst_LocalModelProvider::statusOfAStallingServerComesWithinTheTimeout()
{
    // The route is held rather than answered, which heldCount confirms below.
    m_server->route("GET", kModelsPath).reply(FakeResponse::json(modelList({kModel}))).hold();
    QElapsedTimer clock;
    clock.start();
    const auto outcome = runToEnd(
        LocalModelProvider::fetchStatus(m_network.get(), base(), kModel, std::chrono::milliseconds(300)));
    QVERIFY(outcome.succeeded());
    QCOMPARE(toString(outcome.value().state()), u"unknown"_s);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_server->heldCount(), 1);
}

void tst_LocalModelProvider::statusWithNoServer()
{
    // A port nobody listens on any more: the connection is refused.
    const QUrl gone = base();
    // Destroying the fake server leaves its port closed. The state is notEnabled, and the message
    // names the address that was tried.
    m_server.reset();
    const auto outcome = runToEnd(LocalModelProvider::fetchStatus(m_network.get(), gone, kModel));
    QVERIFY(outcome.succeeded());
    QCOMPARE(toString(outcome.value().state()), u"notEnabled"_s);
    QVERIFY(outcome.value().message().contains(gone.toString()));

    // A remote address is never contacted, whatever listens there.
    const auto remote = runToEnd(
        LocalModelProvider::fetchStatus(m_network.get(), QUrl(u"http://10.0.0.7:11434/v1"_s), kModel));
    QVERIFY(remote.succeeded());
    QCOMPARE(toString(remote.value().state()), u"deviceNotEligible"_s);
}

void tst_LocalModelProvider::statusTexts()
{
    const QString address = u"http://127.0.0.1:11434/v1"_s;
    // Each state has its own French text, and a default-constructed status has a generic
    // unavailable message.
    QCOMPARE(LocalModelStatus(State::available, kModel, address).message(), u"Disponible sur cet ordinateur."_s);
    QCOMPARE(LocalModelStatus(State::modelNotReady, kModel, address).message(),
             u"Le modèle « llama3.2 » n'est pas installé sur le serveur local. Télécharge-le (par exemple avec "
             u"« ollama pull llama3.2 ») puis réessaie."_s);
    QVERIFY(LocalModelStatus(State::notEnabled, kModel, address).message().startsWith(u"Lance un serveur"_s));
    QVERIFY(LocalModelStatus(State::deviceNotEligible, kModel, u"http://10.0.0.7/v1"_s)
                .message()
                .contains(u"« http://10.0.0.7/v1 » est refusée"_s));
    QCOMPARE(LocalModelStatus().message(), u"Le modèle local n'est pas disponible pour le moment."_s);
}

void tst_LocalModelProvider::chatBody_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("schema"); // "<none>": no schema
    QTest::addColumn<int>("maxTokens");
    QTest::addColumn<QByteArray>("expected");

    // max_tokens is capped at 3000: 16000 and 8000 become 3000, while 1500 and 256 are kept. Keys
    // appear sorted in compact JSON, stream is always true, and no row shows the image that every
    // request carries.
    QTest::newRow("capped tokens, images left out")
        << u"Tu es concis."_s << u"<none>"_s << 16000
        << QByteArray(R"({"max_tokens":3000,"messages":[{"content":"Tu es concis.","role":"system"},)"
                      R"({"content":"Dis bonjour","role":"user"}],"model":"llama3.2","stream":true})");
    QTest::newRow("budget under the cap is kept, empty system still sent")
        << QString() << u"<none>"_s << 1500
        << QByteArray(R"({"max_tokens":1500,"messages":[{"content":"","role":"system"},)"
                      R"({"content":"Dis bonjour","role":"user"}],"model":"llama3.2","stream":true})");
    // A valid object schema is embedded under response_format.json_schema with the name
    // vesko_output and strict true. Text that is not JSON, or JSON that is not an object, leaves
    // response_format out.
    QTest::newRow("schema object under response_format")
        << u"s"_s << kSchema << 8000
        << QByteArray(R"({"max_tokens":3000,"messages":[{"content":"s","role":"system"},)"
                      R"({"content":"Dis bonjour","role":"user"}],"model":"llama3.2",)"
                      R"("response_format":{"json_schema":{"name":"vesko_output","schema":)"
                      R"({"properties":{"title":{"type":"string"}},"required":["title"],"type":"object"},)"
                      R"("strict":true},"type":"json_schema"},"stream":true})");
    QTest::newRow("schema that is no JSON: no structure")
        << u"s"_s << u"{type: object"_s << 256
        << QByteArray(R"({"max_tokens":256,"messages":[{"content":"s","role":"system"},)"
                      R"({"content":"Dis bonjour","role":"user"}],"model":"llama3.2","stream":true})");
    QTest::newRow("schema that is not an object: no structure")
        << u"s"_s << u"[{\"type\":\"object\"}]"_s << 256
        << QByteArray(R"({"max_tokens":256,"messages":[{"content":"s","role":"system"},)"
                      R"({"content":"Dis bonjour","role":"user"}],"model":"llama3.2","stream":true})");
}

void tst_LocalModelProvider::chatBody()
{
    QFETCH(QString, system);
    QFETCH(QString, schema);
    QFETCH(int, maxTokens);
    QFETCH(QByteArray, expected);

    // The fields are, in order: system text, prompt, optional schema, token budget, and images.
    // The image is appended to show that chatBody leaves it out.
    AITextRequest request{system, u"Dis bonjour"_s, std::nullopt, maxTokens, {}};
    if (schema != u"<none>")
        request.jsonSchema = schema;
    request.images.append({QByteArray("\xff\xd8\xff\xe0-jpeg", 9), u"image/jpeg"_s});
    QCOMPARE(provider()->chatBody(request), expected);
}

void tst_LocalModelProvider::generatesText()
{
    // Only "llama3.2:latest" is listed, which the untagged model name still finds.
    m_server->route("GET", kModelsPath).reply(FakeResponse::json(modelList({u"llama3.2:latest"_s})));
    // The POST is answered with one plain JSON reply, not a stream, and the provider accepts that
    // too.
    m_server->route("POST", kChatPath).reply(FakeResponse::json(chatReply(assistant(u" {\"title\":\"Bonjour\"} "_s))));
    AITextRequest request{u"Tu es concis."_s, u"Dis bonjour"_s, kSchema, 8000, {}};

    const auto outcome = runToEnd(provider()->generateText(request));
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.value(), u" {\"title\":\"Bonjour\"} "_s); // unchanged, not trimmed

    // The status is read afresh first, then one POST carries the body; nothing carries a key.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(0).method, QByteArray("GET"));
    const FakeRequest &sent = m_server->requests().at(1);
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, kChatPath);
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!sent.hasHeader("Authorization"));
    // The posted bytes equal chatBody for the same request, so generateText sends exactly that
    // body.
    QCOMPARE(sent.body, provider()->chatBody(request));
}

void tst_LocalModelProvider::readsReplies_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message"); // empty: success with "Salut"

    // Context overflow and refusal both fail with the refused wording, each with its own French
    // reason.
    const QString tooLong = u"Le modèle a refusé la demande : La demande est trop longue pour le modèle local. "
                            u"Réduis-la ou utilise Claude, OpenAI ou Gemini."_s;
    const QString refused = u"Le modèle a refusé la demande : Le modèle local a refusé ce contenu."_s;
    QTest::newRow("content") << 200 << chatReply(assistant(u"Salut"_s)) << QString();
    // A non-null refusal wins over content that is present at the same time.
    QTest::newRow("refusal before content") << 200 << chatReply(assistant(u"Salut"_s, u"Je ne peux pas."_s)) << refused;
    QTest::newRow("null refusal is ignored") << 200 << chatReply(assistant(u"Salut"_s, QJsonValue::Null)) << QString();
    // A finish reason of content_filter counts as a refusal even with empty content.
    QTest::newRow("content filter stop") << 200 << chatReply(assistant(QString()), u"content_filter"_s) << refused;
    QTest::newRow("empty content") << 200 << chatReply(assistant(QString()))
                                   << u"Réponse inattendue du fournisseur : contenu vide."_s;
    QTest::newRow("null content") << 200 << chatReply(assistant(QJsonValue::Null))
                                  << u"Réponse inattendue du fournisseur : contenu vide."_s;
    QTest::newRow("empty choices") << 200 << QJsonObject{{u"choices"_s, QJsonArray()}}
                                   << u"Réponse inattendue du fournisseur : pas de choices."_s;
    // Two shapes of context overflow, a nested error.message and a top-level message, both map to
    // the too-long text when the status is 400.
    QTest::newRow("llama.cpp context overflow")
        << 400
        << QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, 400},
                                                {u"message"_s, u"the request exceeds the available context size, "
                                                               u"try increasing it"_s},
                                                {u"type"_s, u"exceed_context_size_error"_s}}}}
        << tooLong;
    QTest::newRow("vLLM context overflow")
        << 400
        << QJsonObject{{u"message"_s, u"This model's maximum context length is 8192 tokens. However, you requested "
                                      u"9000 tokens."_s}}
        << tooLong;
    // Any other error text carries the HTTP status and the server's message.
    QTest::newRow("other server error")
        << 500 << QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"model crashed"_s}}}}
        << u"Réponse inattendue du fournisseur : le serveur local a répondu 500 : model crashed."_s;
}

void tst_LocalModelProvider::readsReplies()
{
    QFETCH(int, httpStatus);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, message);

    m_server->route("GET", kModelsPath).reply(FakeResponse::json(modelList({kModel})));
    m_server->route("POST", kChatPath).reply(FakeResponse::json(reply, httpStatus));
    const auto outcome = runToEnd(provider()->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    if (message.isEmpty()) {
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
        QCOMPARE(outcome.value(), u"Salut"_s);
    } else {
        QVERIFY((outcome.isDone() && !outcome.succeeded()));
        QCOMPARE(outcome.errorMessage(), message);
    }
}

void tst_LocalModelProvider::readsStreams_data()
{
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<QString>("expected"); // the text, or "!" and the error message

    // Keep-alive comments and role-only deltas add nothing, and content pieces are joined in
    // arrival order.
    const QByteArray done = "data: [DONE]\n\n";
    QTest::newRow("pieces joined in order")
        << QByteArray(": keep-alive\n\n" + sseChunk(QJsonObject{{u"role"_s, u"assistant"_s}}) + sseContent(u"Bon"_s)
                      + sseContent(u"jour "_s) + sseChunk(QJsonObject{{u"content"_s, u"à tous"_s}}, u"stop"_s) + done)
        << u"Bonjour à tous"_s;
    // CRLF line endings are accepted, and a usage chunk with an empty choices list is skipped.
    QTest::newRow("CRLF lines, usage chunk without choices")
        << QByteArray(sseContent(u"Salut"_s).replace("\n", "\r\n")
                      + R"(data: {"choices":[],"usage":{"total_tokens":9}})"
                        "\r\n\r\n"
                      + done)
        << u"Salut"_s;
    // Everything after [DONE] is ignored, so "B" never reaches the text.
    QTest::newRow("nothing after DONE counts") << QByteArray(sseContent(u"A"_s) + done + sseContent(u"B"_s)) << u"A"_s;
    QTest::newRow("refusal delta") << QByteArray(sseChunk(QJsonObject{{u"refusal"_s, u"Je ne peux pas."_s}}) + done)
                                   << u"!Le modèle a refusé la demande : Le modèle local a refusé ce contenu."_s;
    // A content_filter stop after partial text still fails as a refusal; "Sal" is not returned.
    QTest::newRow("content filter stop") << QByteArray(sseContent(u"Sal"_s)
                                                       + sseChunk(QJsonObject(), u"content_filter"_s) + done)
                                         << u"!Le modèle a refusé la demande : Le modèle local a refusé ce contenu."_s;
    // Deltas with no content give an empty-content error, while a stream with no chunk at all
    // reports missing choices.
    QTest::newRow("only empty deltas") << QByteArray(sseChunk(QJsonObject{{u"role"_s, u"assistant"_s}}, u"stop"_s)
                                                     + done)
                                       << u"!Réponse inattendue du fournisseur : contenu vide."_s;
    QTest::newRow("no chunk at all") << QByteArray(done) << u"!Réponse inattendue du fournisseur : pas de choices."_s;
    // An error event arrives after the 200 headers, so the message reports status 200.
    QTest::newRow("error event mid-stream")
        << QByteArray(sseContent(u"Sal"_s)
                      + R"(data: {"error":{"message":"model crashed"}})"
                        "\n\n")
        << u"!Réponse inattendue du fournisseur : le serveur local a répondu 200 : model crashed."_s;
    QTest::newRow("context overflow as an event")
        << QByteArray(R"(data: {"error":{"message":"the request exceeds the available context size"}})"
                      "\n\n")
        << u"!Le modèle a refusé la demande : La demande est trop longue pour le modèle local. Réduis-la ou utilise "
           u"Claude, OpenAI ou Gemini."_s;
}

void tst_LocalModelProvider::readsStreams()
{
    QFETCH(QByteArray, events);
    QFETCH(QString, expected);
    m_server->route("GET", kModelsPath).reply(FakeResponse::json(modelList({kModel})));
    // The events are served as one text/event-stream body.
    m_server->route("POST", kChatPath).reply(FakeResponse::text(events, 200, "text/event-stream"));
    const auto outcome = runToEnd(provider()->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    if (expected.startsWith(u'!')) {
        QVERIFY((outcome.isDone() && !outcome.succeeded()));
        QCOMPARE(outcome.errorMessage(), expected.mid(1));
    } else {
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
        QCOMPARE(outcome.value(), expected);
    }
}

void tst_LocalModelProvider::slowStreamsOutliveTheTimeout_data()
{
    // With -1 all five events are written; with 2 the server goes silent after two events.
    QTest::addColumn<int>("silentAfter"); // -1: writes every event
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("writes for longer than the time-out") << -1 << true;
    QTest::newRow("falls silent for longer than the time-out") << 2 << false;
}

void tst_LocalModelProvider::slowStreamsOutliveTheTimeout()
{
    QFETCH(int, silentAfter);
    QFETCH(bool, succeeds);
    // Five events 700 ms apart: 3.5 s in all against a time-out of 2 s of silence.
    QList<QByteArray> events;
    for (const QString &piece : {u"Un "_s, u"plan "_s, u"de "_s, u"contenu"_s})
        events.append(sseContent(piece));
    events.append("data: [DONE]\n\n");
    SlowStreamServer server(events, std::chrono::milliseconds(700), silentAfter);
    QVERIFY(server.isListening());
    // The 2 s time-out is passed in, and textTimeout reports it back as 2000 ms.
    LocalModelProvider slow(server.base(), kModel, m_network.get(), std::chrono::seconds(2));
    QCOMPARE(slow.textTimeout(), std::chrono::milliseconds(2000));

    QElapsedTimer clock;
    clock.start();
    // The second argument to runToEnd is well above the roughly 3.5 s the full stream takes.
    const auto outcome = runToEnd(slow.generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}), 15000);
    if (succeeds) {
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
        QCOMPARE(outcome.value(), u"Un plan de contenu"_s);
        // Taking longer than 2000 ms while still succeeding shows that the time-out measures
        // silence, not the total duration.
        QVERIFY(clock.elapsed() > 2000);
    } else {
        // After two events the server stays silent for more than 2 s, which must end in a timedOut
        // transport error.
        const auto error = outcome.errorAs<AITransportError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), AITransportError::Kind::timedOut);
    }
}

void tst_LocalModelProvider::unavailableModelRefusesBeforeSending()
{
    // Only another model is installed, so the provider refuses without sending a POST.
    m_server->route("GET", kModelsPath).reply(FakeResponse::json(modelList({u"mistral:7b"_s})));
    const auto outcome = runToEnd(provider()->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    const auto error = outcome.errorAs<AIProviderError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), AIProviderError::Kind::refused);
    // The refusal text is the same status message that modelNotReady gives for this model and
    // address.
    QCOMPARE(error->text(), LocalModelStatus(State::modelNotReady, kModel, base().toString()).message());
    QCOMPARE(m_server->requests().size(), 1); // the status only
}

void tst_LocalModelProvider::remoteAddressIsNeverContacted()
{
    // A server on this machine, named through a non-loopback address of the same port, would answer; it must not be
    // asked. 192.0.2.0/24 is reserved for documentation and never routed.
    LocalModelProvider remote(QUrl(u"http://192.0.2.1:%1/v1"_s.arg(m_server->port())), kModel, m_network.get());
    const auto outcome = runToEnd(remote.generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    const auto error = outcome.errorAs<AIProviderError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), AIProviderError::Kind::refused);
    QVERIFY2(error->text().contains(u"doit tourner sur cet ordinateur"_s), qPrintable(error->text()));
    QVERIFY(m_server->requests().isEmpty());
}

void tst_LocalModelProvider::imagesAreUnsupported()
{
    // Image generation fails at once with a fixed message and sends no request. The test also
    // checks the provider's kind value and that localModel offers only text.
    const auto outcome = runToEnd(provider()->generateImage(u"a bike"_s, u"1024x1024"_s));
    QCOMPARE(outcome.errorMessage(), u"Modèle local ne prend pas en charge la génération image dans VeskoDesk."_s);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(rawValue(provider()->kind()), u"apple"_s);
    QCOMPARE(capabilities(AIProviderKind::localModel), QList<AICapability>{AICapability::text});
}

VESKO_TEST_MAIN(tst_LocalModelProvider)
#include "tst_LocalModelProvider.moc"
