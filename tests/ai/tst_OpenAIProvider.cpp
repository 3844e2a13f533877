#include "support/FakeServerTest.h"
#include "support/StartedTask.h"

#include "ProviderReplies.h"
#include "ai/AIProviderError.h"
#include "ai/OpenAIProvider.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kOpenAIKey = u"sk-proj-test-key"_s;
const QString kChatPath = u"/v1/chat/completions"_s;
const QString kImagePath = u"/v1/images/generations"_s;
const QString kSchema = uR"({"type":"object","properties":{"title":{"type":"string"}},"required":["title"]})"_s;

QJsonObject chatReply(const QJsonObject &message)
{
    return QJsonObject{{u"id"_s, u"chatcmpl-1"_s},
                       {u"object"_s, u"chat.completion"_s},
                       {u"choices"_s, QJsonArray{QJsonObject{
                                          {u"index"_s, 0}, {u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}}}}};
}

QJsonObject assistant(const QJsonValue &content, const QJsonValue &refusal = QJsonValue::Null)
{
    return QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}, {u"refusal"_s, refusal}};
}

} // namespace

class tst_OpenAIProvider : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void chatRequest_data();
    void chatRequest();
    void readsChatReplies_data();
    void readsChatReplies();
    void imageRequest();
    void readsImageReplies_data();
    void readsImageReplies();
    void researchSendsNothing();

private:
    std::unique_ptr<OpenAIProvider> provider();
};

std::unique_ptr<OpenAIProvider> tst_OpenAIProvider::provider()
{
    return std::make_unique<OpenAIProvider>(kOpenAIKey, u"gpt-5"_s, u"gpt-image-1"_s, m_network.get(),
                                            m_server->baseUrl());
}

void tst_OpenAIProvider::chatRequest_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("schema"); // "<none>": no schema
    QTest::addColumn<QJsonValue>("userContent");
    QTest::addColumn<QJsonValue>("responseFormat"); // undefined: no member

    const QByteArray jpeg0("\xff\xd8\xff\xe0-zero", 9);
    const QByteArray jpeg1("\xff\xd8\xff\xe0-one!", 9);
    const QJsonObject format{
        {u"type"_s, u"json_schema"_s},
        {u"json_schema"_s, QJsonObject{{u"name"_s, u"vesko_output"_s},
                                       {u"strict"_s, true},
                                       {u"schema"_s, QJsonDocument::fromJson(kSchema.toUtf8()).object()}}}};
    const QJsonValue none(QJsonValue::Undefined);

    QTest::newRow("plain prompt") << u"Tu es concis."_s << 0 << u"<none>"_s << QJsonValue(u"Dis bonjour"_s) << none;
    QTest::newRow("empty system is still sent")
        << QString() << 0 << u"<none>"_s << QJsonValue(u"Dis bonjour"_s) << none;
    QTest::newRow("text part first, then two data URLs")
        << u"s"_s << 2 << u"<none>"_s
        << QJsonValue(QJsonArray{
               QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"Dis bonjour"_s}},
               QJsonObject{{u"type"_s, u"image_url"_s},
                           {u"image_url"_s, QJsonObject{{u"url"_s, u"data:image/jpeg;base64,"_s
                                                                       + QString::fromLatin1(jpeg0.toBase64())}}}},
               QJsonObject{{u"type"_s, u"image_url"_s},
                           {u"image_url"_s, QJsonObject{{u"url"_s, u"data:image/jpeg;base64,"_s
                                                                       + QString::fromLatin1(jpeg1.toBase64())}}}}})
        << none;
    QTest::newRow("schema object") << u"s"_s << 0 << kSchema << QJsonValue(u"Dis bonjour"_s) << QJsonValue(format);
    QTest::newRow("schema that is no JSON goes without")
        << u"s"_s << 0 << u"{type: object"_s << QJsonValue(u"Dis bonjour"_s) << none;
    QTest::newRow("schema that is a list goes without")
        << u"s"_s << 0 << u"[{\"type\":\"object\"}]"_s << QJsonValue(u"Dis bonjour"_s) << none;
}

void tst_OpenAIProvider::chatRequest()
{
    QFETCH(QString, system);
    QFETCH(int, images);
    QFETCH(QString, schema);
    QFETCH(QJsonValue, userContent);
    QFETCH(QJsonValue, responseFormat);

    m_server->route("POST", kChatPath).reply(FakeResponse::json(chatReply(assistant(u"Bonjour"_s))));
    AITextRequest request{system, u"Dis bonjour"_s, std::nullopt, 8000, {}};
    if (schema != u"<none>")
        request.jsonSchema = schema;
    const QList<QByteArray> jpegs{QByteArray("\xff\xd8\xff\xe0-zero", 9), QByteArray("\xff\xd8\xff\xe0-one!", 9)};
    for (int i = 0; i < images; ++i)
        request.images.append({jpegs.at(i), u"image/jpeg"_s});

    const auto outcome = runToEnd(provider()->generateText(request));
    QCOMPARE(outcome.result(), std::optional(u"Bonjour"_s));

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &sent = m_server->requests().first();
    QCOMPARE(sent.method, "POST"_ba);
    QCOMPARE(sent.path, kChatPath);
    QVERIFY(sent.query.isEmpty());
    QCOMPARE(sent.header("authorization"), "Bearer " + kOpenAIKey.toUtf8());
    QCOMPARE(sent.header("content-type"), "application/json"_ba);

    QJsonObject expected{
        {u"model"_s, u"gpt-5"_s},
        {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, system}},
                                   QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, userContent}}}},
    };
    if (!responseFormat.isUndefined())
        expected.insert(u"response_format"_s, responseFormat);
    // Exactly these members: in particular the request's maxTokens never goes out.
    QCOMPARE(sent.json().object(), expected);
}

void tst_OpenAIProvider::readsChatReplies_data()
{
    addProviderReplyColumns();

    using K = AIProviderError::Kind;
    QTest::newRow("content kept as it is")
        << chatReply(assistant(u"  {\"a\":1}\n"_s)) << u"  {\"a\":1}\n"_s << -1 << QString();
    QTest::newRow("refusal wins over content") << chatReply(assistant(u"Voici"_s, u"Je ne peux pas aider."_s))
                                               << QString() << int(K::refused) << u"Je ne peux pas aider."_s;
    QTest::newRow("empty refusal is no refusal")
        << chatReply(assistant(u"Oui"_s, QString())) << u"Oui"_s << -1 << QString();
    QTest::newRow("empty content") << chatReply(assistant(QString())) << QString() << int(K::invalidResponse)
                                   << u"contenu vide"_s;
    QTest::newRow("null content") << chatReply(assistant(QJsonValue::Null)) << QString() << int(K::invalidResponse)
                                  << u"contenu vide"_s;
    QTest::newRow("empty choices") << QJsonObject{{u"choices"_s, QJsonArray()}} << QString() << int(K::invalidResponse)
                                   << u"pas de choices"_s;
    QTest::newRow("no choices") << QJsonObject{{u"id"_s, u"x"_s}} << QString() << int(K::invalidResponse)
                                << u"pas de choices"_s;
    QTest::newRow("choice without message") << QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{{u"index"_s, 0}}}}}
                                            << QString() << int(K::invalidResponse) << u"pas de choices"_s;
    QTest::newRow("choices holding a text") << QJsonObject{{u"choices"_s, QJsonArray{u"Bonjour"_s}}} << QString()
                                            << int(K::invalidResponse) << u"pas de choices"_s;
}

void tst_OpenAIProvider::readsChatReplies()
{
    QFETCH(QJsonObject, answer);

    m_server->route("POST", kChatPath).reply(FakeResponse::json(answer));
    const auto outcome = runToEnd(provider()->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    checkProviderReply(outcome);
}

void tst_OpenAIProvider::imageRequest()
{
    const QByteArray png("\x89PNG\r\n\x1a\n-image", 14);
    m_server->route("POST", kImagePath)
        .reply(FakeResponse::json(
            QJsonObject{{u"created"_s, 1},
                        {u"data"_s, QJsonArray{QJsonObject{{u"b64_json"_s, QString::fromLatin1(png.toBase64())},
                                                           {u"revised_prompt"_s, u"ignored"_s}}}}}));
    const auto outcome = runToEnd(provider()->generateImage(u"Un vélo au lever du soleil"_s, u"1024x1024"_s));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->data, png);
    QCOMPARE(outcome.result()->mimeType, u"image/png"_s);

    const FakeRequest &sent = m_server->requests().first();
    QCOMPARE(sent.path, kImagePath);
    QCOMPARE(sent.header("authorization"), "Bearer " + kOpenAIKey.toUtf8());
    QCOMPARE(sent.json().object(), (QJsonObject{{u"model"_s, u"gpt-image-1"_s},
                                                {u"prompt"_s, u"Un vélo au lever du soleil"_s},
                                                {u"size"_s, u"1024x1024"_s},
                                                {u"n"_s, 1}}));
}

void tst_OpenAIProvider::readsImageReplies_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QByteArray>("bytes"); // empty: fails with "pas d'image en base64"

    const auto data = [](const QJsonArray &entries) { return QJsonObject{{u"data"_s, entries}}; };
    QTest::newRow("JPEG bytes still read as PNG")
        << data({QJsonObject{{u"b64_json"_s, u"/9j/4AAQ"_s}}}) << QByteArray::fromBase64("/9j/4AAQ");
    QTest::newRow("only a url") << data({QJsonObject{{u"url"_s, u"https://images.example/1.png"_s}}}) << QByteArray();
    QTest::newRow("Base64 that does not decode")
        << data({QJsonObject{{u"b64_json"_s, u"iVBOR w0K*"_s}}}) << QByteArray();
    QTest::newRow("empty Base64") << data({QJsonObject{{u"b64_json"_s, QString()}}}) << QByteArray();
    QTest::newRow("empty data") << data({}) << QByteArray();
    QTest::newRow("data holding texts") << data({u"iVBORw0K"_s}) << QByteArray();
    QTest::newRow("no data") << QJsonObject{{u"created"_s, 1}} << QByteArray();
}

void tst_OpenAIProvider::readsImageReplies()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QByteArray, bytes);

    m_server->route("POST", kImagePath).reply(FakeResponse::json(answer));
    const auto outcome = runToEnd(provider()->generateImage(u"p"_s, u"1024x1024"_s));
    if (bytes.isEmpty()) {
        QCOMPARE(outcome.errorMessage(), u"Réponse inattendue du fournisseur : pas d'image en base64."_s);
        return;
    }
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->data, bytes);
    QCOMPARE(outcome.result()->mimeType, u"image/png"_s);
}

void tst_OpenAIProvider::researchSendsNothing()
{
    const auto outcome = runToEnd(provider()->researchNews({u"Actualité"_s, u"fr"_s, 3}));
    QVERIFY(outcome.result());
    QCOMPARE(*outcome.result(), std::nullopt);
    QVERIFY(m_server->requests().isEmpty());
}

VESKO_TEST_MAIN(tst_OpenAIProvider)
#include "tst_OpenAIProvider.moc"
