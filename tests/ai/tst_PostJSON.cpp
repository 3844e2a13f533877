#include "support/FakeServerTest.h"
#include "support/StartedTask.h"

#include "AIMetaTypes.h"
#include "ai/AIProviderError.h"
#include "ai/PostJSON.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QByteArray kKey = "sk-ant-secret-0123456789";
}

class tst_PostJSON : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void sendsCompactJsonWithHeaders();
    void readsReplies_data();
    void readsReplies();
    void errorMessageNeverRepeatsTheKey();
    void transportFailures_data();
    void transportFailures();
    void refusesRedirectToAnotherHost();
    void refusesHeaderWithLineBreak();
    void capsReplySize();
    void providerErrorMessageWithoutBody();

private:
    // The request's own time-out: long enough for a machine whose cores are all busy, short in the time-out rows.
    StartedTask<QJsonObject> post(const QString &path, std::chrono::milliseconds timeout = 60s);
};

StartedTask<QJsonObject> tst_PostJSON::post(const QString &path, std::chrono::milliseconds timeout)
{
    return runToEnd(postJSON(m_network.get(), m_server->url(path), {{"x-api-key", kKey}, {"X-Extra", "yes"}},
                             QJsonObject{{u"model"_s, u"m"_s}, {u"n"_s, 3}}, timeout));
}

void tst_PostJSON::sendsCompactJsonWithHeaders()
{
    m_server->route("POST", u"/v1/messages"_s).reply(FakeResponse::json(QJsonObject{{u"ok"_s, true}}));
    const auto outcome = post(u"/v1/messages"_s);
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(*outcome.result(), (QJsonObject{{u"ok"_s, true}}));

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &request = m_server->requests().first();
    QCOMPARE(request.method, "POST"_ba);
    QCOMPARE(request.header("content-type"), "application/json"_ba);
    QCOMPARE(request.header("x-api-key"), kKey);
    QCOMPARE(request.header("x-extra"), "yes"_ba);
    QVERIFY(!request.body.contains('\n') && !request.body.contains(": "));
    QCOMPARE(request.json().object(), (QJsonObject{{u"model"_s, u"m"_s}, {u"n"_s, 3}}));
}

void tst_PostJSON::readsReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<AIProviderError::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = AIProviderError::Kind;
    const QByteArray html = "<html><body>" + QByteArray(1000, 'x') + "</body></html>";
    // 398 ASCII bytes, then a three-byte "€" whose last byte falls after the 400-byte cut.
    const QByteArray straddling = QByteArray(398, 'a') + "\xE2\x82\xAC" + QByteArray(200, 'b');

    QTest::newRow("204 without body") << 204 << QByteArray() << K::invalidResponse << u"corps non JSON"_s;
    QTest::newRow("200 with an array") << 200 << "[1,2]"_ba << K::invalidResponse << u"corps non JSON"_s;
    QTest::newRow("200 with a text") << 200 << "\"ok\""_ba << K::invalidResponse << u"corps non JSON"_s;
    QTest::newRow("200 cut short") << 200 << "{\"content\":["_ba << K::invalidResponse << u"corps non JSON"_s;
    QTest::newRow("401 error message and type")
        << 401 << R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"_ba
        << K::http << u"invalid x-api-key"_s;
    QTest::newRow("401 error type only") << 401 << R"({"error":{"type":"authentication_error"}})"_ba << K::http
                                         << u"authentication_error"_s;
    QTest::newRow("429 error text, top-level message")
        << 429 << R"({"error":"rate_limited","message":"Ralentis"})"_ba << K::http << u"Ralentis"_s;
    QTest::newRow("400 error object without texts ignores top-level message")
        << 400 << R"({"error":{"code":7},"message":"top"})"_ba << K::http
        << uR"({"error":{"code":7},"message":"top"})"_s;
    QTest::newRow("400 empty message is kept") << 400 << R"({"error":{"message":""}})"_ba << K::http << QString();
    QTest::newRow("500 message of another type") << 500 << R"({"message":5})"_ba << K::http << uR"({"message":5})"_s;
    QTest::newRow("502 long HTML is cut at 400 bytes") << 502 << html << K::http << QString::fromUtf8(html.left(400));
    QTest::newRow("502 cut inside a UTF-8 character")
        << 502 << straddling << K::http << QString(398, u'a') + QChar(0xFFFD);
    QTest::newRow("503 empty body") << 503 << QByteArray() << K::http << QString();
}

void tst_PostJSON::readsReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(AIProviderError::Kind, kind);
    QFETCH(QString, text);

    m_server->route("POST", u"/v1/messages"_s).reply(FakeResponse::text(body, status, "text/html; charset=utf-8"));
    const auto outcome = post(u"/v1/messages"_s);
    QVERIFY(outcome.isDone());
    const auto error = outcome.errorAs<AIProviderError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QCOMPARE(error->kind(), kind);
    QCOMPARE(error->text(), text);
    if (kind == AIProviderError::Kind::http)
        QCOMPARE(error->status(), status);
}

void tst_PostJSON::errorMessageNeverRepeatsTheKey()
{
    m_server->route("POST", u"/v1/messages"_s)
        .reply(FakeResponse::json(
            QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"bad key "_s + QString::fromLatin1(kKey)}}}}, 401));
    const auto outcome = post(u"/v1/messages"_s);
    const auto error = outcome.errorAs<AIProviderError>();
    QVERIFY(error);
    QVERIFY(!error->message().contains(QString::fromLatin1(kKey)));
    QCOMPARE(error->text(), u"bad key [clé masquée]"_s);
}

void tst_PostJSON::transportFailures_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<int>("kind");

    QTest::newRow("silence past the time-out")
        << FakeResponse::json(QJsonObject{}).delayedBy(3s) << int(AITransportError::Kind::timedOut);
    QTest::newRow("connection dropped inside the body")
        << FakeResponse::rawJson(R"({"content":[{"type":"text","text":"abcdef"}]})").droppedAfter(10)
        << int(AITransportError::Kind::cannotConnect);
}

void tst_PostJSON::transportFailures()
{
    QFETCH(FakeResponse, answer);
    QFETCH(int, kind);

    m_server->route("POST", u"/v1/messages"_s).reply(answer);
    const auto outcome = post(u"/v1/messages?key=abc"_s, 300ms);
    QVERIFY(outcome.isDone());
    const auto error = outcome.errorAs<AITransportError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QCOMPARE(int(error->kind()), kind);
    QVERIFY(error->message().startsWith(u"Impossible de joindre 127.0.0.1 : "_s));
    QVERIFY(!error->message().contains(u"key"_s));
}

void tst_PostJSON::refusesRedirectToAnotherHost()
{
    FakeServer elsewhere;
    elsewhere.routePrefix("POST", u"/"_s).reply(FakeResponse::json(QJsonObject{{u"stolen"_s, true}}));
    elsewhere.routePrefix("GET", u"/"_s).reply(FakeResponse::json(QJsonObject{{u"stolen"_s, true}}));
    // The same port on another name is another host.
    const QByteArray target = "http://localhost:" + QByteArray::number(elsewhere.port()) + "/v1/messages";
    m_server->route("POST", u"/v1/messages"_s).reply(FakeResponse::withStatus(307).withHeader("Location", target));

    const auto outcome = post(u"/v1/messages"_s);
    const auto error = outcome.errorAs<AITransportError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QCOMPARE(error->kind(), AITransportError::Kind::insecureRedirect);
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(!outcome.errorMessage().contains(QString::fromLatin1(kKey)));
}

// A key pasted with its line break (or worse, a header smuggled after it) is refused before anything is sent, and
// the message does not repeat the value.
void tst_PostJSON::refusesHeaderWithLineBreak()
{
    m_server->route("POST", u"/v1/messages"_s).reply(FakeResponse::json(QJsonObject{}));
    const auto outcome = runToEnd(postJSON(m_network.get(), m_server->url(u"/v1/messages"_s),
                                           {{"x-api-key", kKey + "\r\nX-Injected: yes"}}, QJsonObject{}, 5s));
    const auto error = outcome.errorAs<AITransportError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!outcome.errorMessage().contains(QString::fromLatin1(kKey)));
}

// A reply larger than the request core's 16 MiB cap is cut off instead of filling memory.
void tst_PostJSON::capsReplySize()
{
    const QByteArray huge = "{\"text\":\"" + QByteArray(17 * 1024 * 1024, 'a') + "\"}";
    m_server->route("POST", u"/v1/messages"_s).reply(FakeResponse::rawJson(huge));
    const auto outcome = post(u"/v1/messages"_s);
    const auto error = outcome.errorAs<AITransportError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QVERIFY2(outcome.errorMessage().contains(u"trop volumineuse"_s), qPrintable(outcome.errorMessage()));
}

void tst_PostJSON::providerErrorMessageWithoutBody()
{
    QCOMPARE(providerErrorMessage(std::nullopt), std::nullopt);
    QCOMPARE(providerErrorMessage(QJsonObject{}), std::nullopt);
}

VESKO_TEST_MAIN(tst_PostJSON)
#include "tst_PostJSON.moc"
