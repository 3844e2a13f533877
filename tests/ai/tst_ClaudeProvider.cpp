#include "support/FakeServerTest.h"
#include "support/StartedTask.h"

#include "AIMetaTypes.h"
#include "ProviderReplies.h"
#include "ai/AIProviderError.h"
#include "ai/ClaudeProvider.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kClaudeKey = u"sk-ant-test-key"_s;
const QString kClaudePath = u"/v1/messages"_s;

QJsonObject textBlock(const QString &text)
{
    return QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}};
}

QJsonObject reply(const QJsonArray &content, const QString &stopReason = u"end_turn"_s)
{
    return QJsonObject{{u"id"_s, u"msg_1"_s},
                       {u"type"_s, u"message"_s},
                       {u"role"_s, u"assistant"_s},
                       {u"content"_s, content},
                       {u"stop_reason"_s, stopReason}};
}

// What a search round looks like: the tool call and its results, then some text.
QJsonArray searchRound(const QString &query, const QString &text)
{
    QJsonArray blocks{
        QJsonObject{{u"type"_s, u"server_tool_use"_s},
                    {u"id"_s, u"srvtoolu_"_s + query},
                    {u"name"_s, u"web_search"_s},
                    {u"input"_s, QJsonObject{{u"query"_s, query}}}},
        QJsonObject{{u"type"_s, u"web_search_tool_result"_s},
                    {u"tool_use_id"_s, u"srvtoolu_"_s + query},
                    {u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"web_search_result"_s},
                                                          {u"url"_s, u"https://news.example/"_s + query},
                                                          {u"title"_s, u"Titre"_s},
                                                          {u"encrypted_content"_s, u"Zm9v"_s}}}}},
    };
    if (!text.isEmpty())
        blocks.append(textBlock(text));
    return blocks;
}

} // namespace

class tst_ClaudeProvider : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void textRequest_data();
    void textRequest();
    void readsTextReplies_data();
    void readsTextReplies();
    void makesNoImages();
    void researchFollowsPausesUpToThreeRequests();
    void researchStopsWhenTheTurnEnds();
    void researchLocation_data();
    void researchLocation();
    void researchWithoutTextGivesNothing();
    void researchErrorsAreThrown();
    void researchOutlivesTheProvider();

private:
    std::unique_ptr<ClaudeProvider> provider(std::optional<QString> workspace = std::nullopt);
    const FakeRequest &lastRequest() const { return m_server->requests().last(); }
};

void tst_ClaudeProvider::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

std::unique_ptr<ClaudeProvider> tst_ClaudeProvider::provider(std::optional<QString> workspace)
{
    return std::make_unique<ClaudeProvider>(kClaudeKey, u"claude-opus-5"_s, std::move(workspace), m_network.get(),
                                            m_server->baseUrl());
}

void tst_ClaudeProvider::textRequest_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("schema"); // empty: none
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<bool>("hasWorkspace");
    QTest::addColumn<bool>("expectOutputConfig");

    const QString schema = uR"({"type":"object","properties":{"title":{"type":"string"}},"required":["title"]})"_s;
    QTest::newRow("plain prompt") << 0 << QString() << QString() << false << false;
    QTest::newRow("two images then the prompt") << 2 << QString() << QString() << false << false;
    QTest::newRow("schema object") << 0 << schema << QString() << false << true;
    QTest::newRow("schema that is no JSON goes without") << 0 << u"{type: object"_s << QString() << false << false;
    QTest::newRow("schema that is a list goes without") << 0 << u"[1]"_s << QString() << false << false;
    QTest::newRow("empty workspace sends no header") << 0 << QString() << QString() << true << false;
    QTest::newRow("workspace") << 0 << QString() << u"wrkspc_01"_s << true << false;
}

void tst_ClaudeProvider::textRequest()
{
    QFETCH(int, images);
    QFETCH(QString, schema);
    QFETCH(QString, workspace);
    QFETCH(bool, hasWorkspace);
    QFETCH(bool, expectOutputConfig);

    m_server->route("POST", kClaudePath).reply(FakeResponse::json(reply({textBlock(u"Bonjour"_s)})));
    AITextRequest request;
    request.system = u"Tu es concis."_s;
    request.prompt = u"Dis bonjour"_s;
    request.maxTokens = 512;
    if (!schema.isEmpty())
        request.jsonSchema = schema;
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0", 10);
    for (int i = 0; i < images; ++i)
        request.images.append({png + char('0' + i), i == 0 ? u"image/png"_s : u"image/jpeg"_s});

    const auto claude = provider(hasWorkspace ? std::optional(workspace) : std::nullopt);
    const auto outcome = runToEnd(claude->generateText(request));
    QCOMPARE(outcome.result(), std::optional(u"Bonjour"_s));

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &sent = lastRequest();
    QCOMPARE(sent.method, "POST"_ba);
    QCOMPARE(sent.path, kClaudePath);
    QCOMPARE(sent.header("x-api-key"), kClaudeKey.toUtf8());
    QCOMPARE(sent.header("anthropic-version"), "2023-06-01"_ba);
    QCOMPARE(sent.header("content-type"), "application/json"_ba);
    QCOMPARE(sent.hasHeader("anthropic-workspace-id"), !workspace.isEmpty());
    if (!workspace.isEmpty())
        QCOMPARE(sent.header("anthropic-workspace-id"), workspace.toUtf8());

    const QJsonObject body = sent.json().object();
    QCOMPARE(body.value(u"model"_s).toString(), u"claude-opus-5"_s);
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 512);
    QCOMPARE(body.value(u"system"_s).toString(), u"Tu es concis."_s);
    const QJsonArray messages = body.value(u"messages"_s).toArray();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0)[u"role"_s].toString(), u"user"_s);
    const QJsonValue content = messages.at(0)[u"content"_s];
    if (images == 0) {
        QCOMPARE(content.toString(), u"Dis bonjour"_s);
    } else {
        const QJsonArray blocks = content.toArray();
        QCOMPARE(blocks.size(), images + 1);
        for (int i = 0; i < images; ++i) {
            const QJsonObject source = blocks.at(i)[u"source"_s].toObject();
            QCOMPARE(blocks.at(i)[u"type"_s].toString(), u"image"_s);
            QCOMPARE(source.value(u"type"_s).toString(), u"base64"_s);
            QCOMPARE(source.value(u"media_type"_s).toString(), request.images.at(i).mimeType);
            QCOMPARE(source.value(u"data"_s).toString().toLatin1(), request.images.at(i).data.toBase64());
        }
        QCOMPARE(blocks.last().toObject(), textBlock(u"Dis bonjour"_s));
    }
    QCOMPARE(body.contains(u"output_config"_s), expectOutputConfig);
    if (expectOutputConfig) {
        const QJsonObject format = body[u"output_config"_s][u"format"_s].toObject();
        QCOMPARE(format.value(u"type"_s).toString(), u"json_schema"_s);
        QCOMPARE(format.value(u"schema"_s).toObject(), QJsonDocument::fromJson(schema.toUtf8()).object());
    }
}

void tst_ClaudeProvider::readsTextReplies_data()
{
    addProviderReplyColumns();

    using K = AIProviderError::Kind;
    QJsonObject refusal = reply({textBlock(u"ignoré"_s)}, u"refusal"_s);
    refusal.insert(u"stop_details"_s,
                   QJsonObject{{u"type"_s, u"refusal"_s}, {u"explanation"_s, u"Contenu interdit"_s}});
    QJsonObject refusalWithoutExplanation = reply({}, u"refusal"_s);
    refusalWithoutExplanation.insert(u"stop_details"_s, u"texte"_s);
    QJsonObject noContent = reply({});
    noContent.remove(u"content"_s);
    QJsonObject contentWithText = reply({});
    contentWithText.insert(u"content"_s, QJsonArray{textBlock(u"a"_s), u"b"_s});

    QTest::newRow("tool use then two texts") << reply(
        {QJsonObject{{u"type"_s, u"tool_use"_s}, {u"id"_s, u"t"_s}}, textBlock(u"Un, "_s), textBlock(u"deux.\n"_s)},
        u"max_tokens"_s) << u"Un, deux.\n"_s << -1
                                             << QString();
    QTest::newRow("refusal with explanation") << refusal << QString() << int(K::refused) << u"Contenu interdit"_s;
    QTest::newRow("refusal, details not an object")
        << refusalWithoutExplanation << QString() << int(K::refused) << u"refusal"_s;
    QTest::newRow("refusal without details") << reply({}, u"refusal"_s) << QString() << int(K::refused) << u"refusal"_s;
    QTest::newRow("no content") << noContent << QString() << int(K::invalidResponse) << u"pas de bloc content"_s;
    QTest::newRow("content holding a text")
        << contentWithText << QString() << int(K::invalidResponse) << u"pas de bloc content"_s;
    QTest::newRow("only search blocks") << reply(searchRound(u"q"_s, QString())) << QString() << int(K::invalidResponse)
                                        << u"réponse vide"_s;
    QTest::newRow("text block whose text is a number") << reply({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, 4}}})
                                                       << QString() << int(K::invalidResponse) << u"réponse vide"_s;
}

void tst_ClaudeProvider::readsTextReplies()
{
    QFETCH(QJsonObject, answer);

    m_server->route("POST", kClaudePath).reply(FakeResponse::json(answer));
    const auto claude = provider();
    const auto outcome = runToEnd(claude->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    checkProviderReply(outcome);
}

void tst_ClaudeProvider::makesNoImages()
{
    const auto claude = provider();
    const auto outcome = runToEnd(claude->generateImage(u"un vélo"_s, u"1024x1024"_s));
    QCOMPARE(outcome.errorMessage(), u"Claude ne prend pas en charge la génération image dans VeskoDesk."_s);
    QVERIFY(m_server->requests().isEmpty());
}

void tst_ClaudeProvider::researchFollowsPausesUpToThreeRequests()
{
    const QJsonArray first = searchRound(u"velo"_s, u"  Lyon ouvre 20 km de pistes (3 mai). "_s);
    const QJsonArray second = searchRound(u"velo2"_s, u"Paris double son parc (4 mai)."_s);
    m_server->route("POST", kClaudePath)
        .queue(FakeResponse::json(reply(first, u"pause_turn"_s)))
        .queue(FakeResponse::json(reply(second, u"pause_turn"_s)))
        .queue(FakeResponse::json(reply({textBlock(u" Fin.\n"_s)}, u"pause_turn"_s)))
        .reply(FakeResponse::json(reply({textBlock(u"jamais demandé"_s)})));

    const auto claude = provider();
    const auto outcome = runToEnd(claude->researchNews({u"Actualité du vélo urbain"_s, u"fr"_s, 3}));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(*outcome.result(), u"Lyon ouvre 20 km de pistes (3 mai). Paris double son parc (4 mai). Fin."_s);

    const QList<FakeRequest> &sent = m_server->requests();
    QCOMPARE(sent.size(), 3);
    const QJsonObject userTurn{{u"role"_s, u"user"_s}, {u"content"_s, u"Actualité du vélo urbain"_s}};
    const QJsonArray expectedMessages[] = {
        {userTurn},
        {userTurn, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, first}}},
        {userTurn, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, first}},
         QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, second}}},
    };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject body = sent.at(i).json().object();
        QCOMPARE(sent.at(i).header("x-api-key"), kClaudeKey.toUtf8());
        QCOMPARE(body.value(u"messages"_s).toArray(), expectedMessages[i]);
        QCOMPARE(body.value(u"model"_s).toString(), u"claude-opus-5"_s);
        QCOMPARE(body.value(u"max_tokens"_s).toInt(), 6000);
        QCOMPARE(body.value(u"system"_s).toString(),
                 u"Tu es veilleur marketing. Tu cherches l'actualité récente et vérifiable, puis tu la résumes en "
                 u"français, brièvement, avec la date de chaque fait."_s);
        QCOMPARE(body.value(u"output_config"_s).toObject(), (QJsonObject{{u"effort"_s, u"low"_s}}));
        QCOMPARE(body.value(u"tools"_s).toArray(),
                 (QJsonArray{QJsonObject{
                     {u"type"_s, u"web_search_20260209"_s},
                     {u"name"_s, u"web_search"_s},
                     {u"max_uses"_s, 3},
                     {u"user_location"_s, QJsonObject{{u"type"_s, u"approximate"_s}, {u"country"_s, u"FR"_s}}}}}));
    }
}

void tst_ClaudeProvider::researchStopsWhenTheTurnEnds()
{
    m_server->route("POST", kClaudePath)
        .queue(FakeResponse::json(reply(searchRound(u"a"_s, u"Un."_s), u"pause_turn"_s)))
        .queue(FakeResponse::json(reply({textBlock(u"Deux."_s)}, u"end_turn"_s)))
        .reply(FakeResponse::json(reply({textBlock(u"jamais demandé"_s)})));
    const auto claude = provider();
    const auto outcome = runToEnd(claude->researchNews({u"q"_s, QString(), 1}));
    QCOMPARE(outcome.result(), std::optional<std::optional<QString>>(u"Un.Deux."_s));
    QCOMPARE(m_server->requests().size(), 2);
}

void tst_ClaudeProvider::researchLocation_data()
{
    QTest::addColumn<QString>("countryCode");
    QTest::addColumn<QString>("country"); // empty: no user_location
    QTest::newRow("lower case") << u"fr"_s << u"FR"_s;
    QTest::newRow("upper case") << u"DE"_s << u"DE"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("three letters") << u"FRA"_s << QString();
}

void tst_ClaudeProvider::researchLocation()
{
    QFETCH(QString, countryCode);
    QFETCH(QString, country);
    m_server->route("POST", kClaudePath).reply(FakeResponse::json(reply({textBlock(u"x"_s)})));
    const auto claude = provider();
    QVERIFY(runToEnd(claude->researchNews({u"q"_s, countryCode, 2})).result());
    const QJsonObject tool = lastRequest().json().object().value(u"tools"_s).toArray().at(0).toObject();
    QCOMPARE(tool.value(u"max_uses"_s).toInt(), 2);
    QCOMPARE(tool.value(u"user_location"_s)[u"country"_s].toString(), country);
    QCOMPARE(tool.contains(u"user_location"_s), !country.isEmpty());
}

void tst_ClaudeProvider::researchWithoutTextGivesNothing()
{
    m_server->route("POST", kClaudePath).reply(FakeResponse::json(reply(searchRound(u"q"_s, u" \n "_s))));
    const auto claude = provider();
    const auto outcome = runToEnd(claude->researchNews({u"q"_s, u"fr"_s, 3}));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(*outcome.result(), std::nullopt);
}

void tst_ClaudeProvider::researchErrorsAreThrown()
{
    m_server->route("POST", kClaudePath)
        .queue(FakeResponse::json(reply({textBlock(u"perdu"_s)}, u"pause_turn"_s)))
        .reply(FakeResponse::json(
            QJsonObject{{u"type"_s, u"error"_s},
                        {u"error"_s, QJsonObject{{u"type"_s, u"overloaded_error"_s}, {u"message"_s, u"Overloaded"_s}}}},
            529));
    const auto claude = provider();
    const auto outcome = runToEnd(claude->researchNews({u"q"_s, u"fr"_s, 3}));
    QCOMPARE(outcome.errorMessage(), u"Le fournisseur a répondu 529 : Overloaded."_s);
    QCOMPARE(m_server->requests().size(), 2);
}

void tst_ClaudeProvider::researchOutlivesTheProvider()
{
    // A caller may keep the task and drop the provider (a settings change while research runs): the
    // continuation after the first reply must not read the provider any more.
    m_server->route("POST", kClaudePath)
        .queue(FakeResponse::json(reply(searchRound(u"a"_s, u"Un."_s), u"pause_turn"_s)))
        .reply(FakeResponse::json(reply({textBlock(u"Deux."_s)}, u"end_turn"_s)));
    auto claude = provider(u"wrkspc_01"_s);
    auto task = claude->researchNews({u"q"_s, u"fr"_s, 3});
    claude.reset();
    const auto outcome = runToEnd(std::move(task));
    QCOMPARE(outcome.result(), std::optional<std::optional<QString>>(u"Un.Deux."_s));
    QCOMPARE(m_server->requests().size(), 2);
    const FakeRequest &second = lastRequest();
    QCOMPARE(second.header("x-api-key"), kClaudeKey.toUtf8());
    QCOMPARE(second.header("anthropic-workspace-id"), QByteArray("wrkspc_01"));
    QCOMPARE(second.json().object().value(u"model"_s).toString(), u"claude-opus-5"_s);
}

VESKO_TEST_MAIN(tst_ClaudeProvider)
#include "tst_ClaudeProvider.moc"
