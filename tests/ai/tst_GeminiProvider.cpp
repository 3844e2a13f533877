/*
 * Drives GeminiProvider against the fake HTTP server from FakeServerTest and checks both
 * directions: the path, headers and JSON body it sends, and how it reads replies into text, images
 * or research results. Each test routes a canned reply on m_server and builds a fresh provider
 * through provider(), pointed at the server's base URL. It runs the returned task to completion
 * with runToEnd, then inspects the outcome and the requests the server recorded. The candidates
 * helper builds the reply shape that most success cases start from, and data-driven tests vary one
 * part of the request or reply per row.
 */
#include "support/FakeServerTest.h"
#include "support/StartedTask.h"

#include "ProviderReplies.h"
#include "ai/AIProviderError.h"
#include "ai/GeminiProvider.h"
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

// The test key and the two endpoint paths the provider must hit for the default text model and for
// the image model passed in provider().
const QString kGeminiKey = u"AIza-test-key"_s;
const QString kTextPath = u"/v1beta/models/gemini-2.5-pro:generateContent"_s;
const QString kImagePath = u"/v1beta/models/gemini-2.5-flash-image:generateContent"_s;

// One request or reply part holding plain text.
QJsonObject text(const QString &t)
{
    return QJsonObject{{u"text"_s, t}};
}

// Wraps parts in a reply with a single model candidate that finished normally, plus a token count,
// so tests see the parts inside a complete reply.
QJsonObject candidates(const QJsonArray &parts)
{
    return QJsonObject{{u"candidates"_s, QJsonArray{QJsonObject{
                                             {u"content"_s, QJsonObject{{u"role"_s, u"model"_s}, {u"parts"_s, parts}}},
                                             {u"finishReason"_s, u"STOP"_s}}}},
                       {u"usageMetadata"_s, QJsonObject{{u"totalTokenCount"_s, 12}}}};
}

// Parses a JSON literal to an object; text that does not parse, or is not an object, yields an
// empty object, so the expected schemas below must be well formed.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class tst_GeminiProvider : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void textRequest_data();
    void textRequest();
    void readsReplies_data();
    void readsReplies();
    void imageRequest();
    void readsImageReplies_data();
    void readsImageReplies();
    void research();
    void researchWithoutTextGivesNothing();
    void modelNameIsOnePathSegment_data();
    void modelNameIsOnePathSegment();

private:
    std::unique_ptr<GeminiProvider> provider(const QString &model = u"gemini-2.5-pro"_s);
};

// Fixes the default locale for the whole run, so results do not vary with the settings of the
// machine running the tests.
void tst_GeminiProvider::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

// A new provider per call, using the test key, the given text model, a fixed image model, the
// fixture's network manager and the fake server's base URL, so every request lands on m_server.
std::unique_ptr<GeminiProvider> tst_GeminiProvider::provider(const QString &model)
{
    return std::make_unique<GeminiProvider>(kGeminiKey, model, u"gemini-2.5-flash-image"_s, m_network.get(),
                                            m_server->baseUrl());
}

void tst_GeminiProvider::textRequest_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("schema"); // "<none>": no schema
    QTest::addColumn<QJsonObject>("generationConfig");

    // A schema with additionalProperties at the root, inside a nested object and inside array
    // items, plus an anyOf list that mixes an object with a plain string.
    const QString nested = uR"({"type":"object","additionalProperties":false,"required":["posts","brand"],)"
                           uR"("properties":{"brand":{"type":"object","additionalProperties":false,)"
                           uR"("properties":{"name":{"type":"string"}}},)"
                           uR"("posts":{"type":"array","items":{"type":"object","additionalProperties":false,)"
                           uR"("properties":{"text":{"type":"string","enum":["a","b"]}},"required":["text"]}},)"
                           uR"("anyOf":[{"type":"object","additionalProperties":true},"texte"]}})"_s;
    // Expected after cleaning: every additionalProperties in the plain object nesting is gone at
    // each depth. The mixed anyOf list comes out unchanged, with its inner additionalProperties
    // still set.
    const QString cleanedNested = uR"({"type":"object","required":["posts","brand"],)"
                                  uR"("properties":{"brand":{"type":"object","properties":{"name":{"type":"string"}}},)"
                                  uR"("posts":{"type":"array","items":{"type":"object",)"
                                  uR"("properties":{"text":{"type":"string","enum":["a","b"]}},"required":["text"]}},)"
                                  uR"("anyOf":[{"type":"object","additionalProperties":true},"texte"]}})"_s;
    // The request's token limit of 900 becomes maxOutputTokens; with no usable schema this is the
    // whole generationConfig.
    const QJsonObject plain{{u"maxOutputTokens"_s, 900}};

    QTest::newRow("no schema") << u"Tu es concis."_s << 0 << u"<none>"_s << plain;
    // An empty system prompt still produces a systemInstruction with one empty text part, as the
    // expected body in textRequest shows.
    QTest::newRow("empty system still sent") << QString() << 0 << u"<none>"_s << plain;
    QTest::newRow("two images then the prompt") << u"s"_s << 2 << u"<none>"_s << plain;
    QTest::newRow("additionalProperties removed at every depth, mixed arrays kept")
        << u"s"_s << 0 << nested
        << QJsonObject{{u"maxOutputTokens"_s, 900},
                       {u"responseMimeType"_s, u"application/json"_s},
                       {u"responseSchema"_s, json(cleanedNested)}};
    // A schema that does not parse, or parses to a list, is dropped silently. The request still
    // goes out, with neither responseMimeType nor responseSchema.
    QTest::newRow("schema that is no JSON goes without") << u"s"_s << 0 << u"{\"type\":"_s << plain;
    QTest::newRow("schema that is a list goes without") << u"s"_s << 0 << u"[]"_s << plain;
}

void tst_GeminiProvider::textRequest()
{
    QFETCH(QString, system);
    QFETCH(int, images);
    QFETCH(QString, schema);
    QFETCH(QJsonObject, generationConfig);

    m_server->route("POST", kTextPath).reply(FakeResponse::json(candidates({text(u"Bonjour"_s)})));
    AITextRequest request{system, u"Dis bonjour"_s, std::nullopt, 900, {}};
    if (schema != u"<none>")
        request.jsonSchema = schema;
    // Two short byte strings labelled as images; they only need to round-trip through base64,
    // never to decode as pictures.
    const QList<AIImageInput> inputs{{QByteArray("\xff\xd8\xff-jpeg", 8), u"image/jpeg"_s},
                                     {QByteArray("\x89PNG-png!", 8), u"image/png"_s}};
    QJsonArray parts;
    // Expected parts: the first images inputs as inlineData with base64 text, in request order,
    // then the prompt as the last part.
    for (int i = 0; i < images; ++i) {
        request.images.append(inputs.at(i));
        parts.append(QJsonObject{
            {u"inlineData"_s, QJsonObject{{u"mimeType"_s, inputs.at(i).mimeType},
                                          {u"data"_s, QString::fromLatin1(inputs.at(i).data.toBase64())}}}});
    }
    parts.append(text(u"Dis bonjour"_s));

    const auto outcome = runToEnd(provider()->generateText(request));
    QCOMPARE(outcome.result(), std::optional(u"Bonjour"_s));

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &sent = m_server->requests().first();
    QCOMPARE(sent.method, "POST"_ba);
    QCOMPARE(sent.path, kTextPath);
    // The key travels only in the x-goog-api-key header, and the empty query shows it is not put
    // in the URL.
    QVERIFY(sent.query.isEmpty());
    QCOMPARE(sent.header("x-goog-api-key"), kGeminiKey.toUtf8());
    QCOMPARE(sent.header("content-type"), "application/json"_ba);
    // The whole body is compared, so any extra top-level member added by the provider fails every
    // row.
    QCOMPARE(sent.json().object(),
             (QJsonObject{{u"systemInstruction"_s, QJsonObject{{u"parts"_s, QJsonArray{text(system)}}}},
                          {u"contents"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"parts"_s, parts}}}},
                          {u"generationConfig"_s, generationConfig}}));
}

void tst_GeminiProvider::readsReplies_data()
{
    // Adds the shared reply columns from ProviderReplies.h: reply object, expected text, expected
    // error kind as an int with -1 for success, and expected error detail; checkProviderReply
    // reads them.
    addProviderReplyColumns();

    using K = AIProviderError::Kind;
    QJsonObject blocked = candidates({text(u"ignoré"_s)});
    blocked.insert(u"promptFeedback"_s, QJsonObject{{u"blockReason"_s, u"SAFETY"_s}});
    QJsonObject feedbackWithoutReason = candidates({text(u"ok"_s)});
    feedbackWithoutReason.insert(u"promptFeedback"_s, QJsonObject{{u"safetyRatings"_s, QJsonArray()}});
    const QJsonObject noContent{{u"candidates"_s, QJsonArray{QJsonObject{{u"finishReason"_s, u"SAFETY"_s}}}}};
    const QJsonObject partsNotObjects{
        {u"candidates"_s, QJsonArray{QJsonObject{{u"content"_s, QJsonObject{{u"parts"_s, QJsonArray{u"x"_s}}}}}}}};

    // Text parts are concatenated as they are, keeping spaces and the trailing line feed; the
    // thought part between them has no text and adds nothing.
    QTest::newRow("two texts joined, not trimmed")
        << candidates({text(u" Un, "_s), QJsonObject{{u"thought"_s, true}}, text(u"deux.\n"_s)}) << u" Un, deux.\n"_s
        << -1 << QString();
    // A blockReason in promptFeedback wins over the candidates: the call fails as refused, with
    // the reason as detail.
    QTest::newRow("blocked prompt with candidates") << blocked << QString() << int(K::refused) << u"SAFETY"_s;
    // promptFeedback alone does not block; only a blockReason does.
    QTest::newRow("feedback without a reason is read on") << feedbackWithoutReason << u"ok"_s << -1 << QString();
    // An empty or absent candidates list, a candidate with no content and parts that are not
    // objects all end in the same "pas de candidates" error.
    QTest::newRow("empty candidates") << QJsonObject{{u"candidates"_s, QJsonArray()}} << QString()
                                      << int(K::invalidResponse) << u"pas de candidates"_s;
    QTest::newRow("no candidates") << QJsonObject() << QString() << int(K::invalidResponse) << u"pas de candidates"_s;
    QTest::newRow("candidate without content")
        << noContent << QString() << int(K::invalidResponse) << u"pas de candidates"_s;
    QTest::newRow("parts that are not objects")
        << partsNotObjects << QString() << int(K::invalidResponse) << u"pas de candidates"_s;
    // Parts that are objects but carry no text give a different error, "texte vide".
    QTest::newRow("parts without text") << candidates({QJsonObject{{u"functionCall"_s, QJsonObject()}}}) << QString()
                                        << int(K::invalidResponse) << u"texte vide"_s;
}

void tst_GeminiProvider::readsReplies()
{
    QFETCH(QJsonObject, answer);

    m_server->route("POST", kTextPath).reply(FakeResponse::json(answer));
    const auto outcome = runToEnd(provider()->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 100, {}}));
    checkProviderReply(outcome);
}

void tst_GeminiProvider::imageRequest()
{
    // PNG bytes are sent back without a mimeType and after a text part. The provider must skip the
    // text and decode the base64 data, and the result still comes out as image/png.
    const QByteArray png("\x89PNG\r\n\x1a\n-image", 14);
    m_server->route("POST", kImagePath)
        .reply(FakeResponse::json(candidates(
            {text(u"Voici l'image"_s),
             QJsonObject{{u"inlineData"_s, QJsonObject{{u"data"_s, QString::fromLatin1(png.toBase64())}}}}})));
    const auto outcome = runToEnd(provider()->generateImage(u"Un vélo"_s, u"1024x1024"_s));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->data, png);
    QCOMPARE(outcome.result()->mimeType, u"image/png"_s);

    const FakeRequest &sent = m_server->requests().first();
    // Image calls go to the image model's path, not the text model's.
    QCOMPARE(sent.path, kImagePath);
    QCOMPARE(sent.header("x-goog-api-key"), kGeminiKey.toUtf8());
    // Exactly two members: the size is the model's choice and is not sent.
    QCOMPARE(sent.json().object(),
             (QJsonObject{{u"contents"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s},
                                                                 {u"parts"_s, QJsonArray{text(u"Un vélo"_s)}}}}},
                          {u"generationConfig"_s, QJsonObject{{u"responseModalities"_s, QJsonArray{u"IMAGE"_s}}}}}));
}

void tst_GeminiProvider::readsImageReplies_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QByteArray>("bytes"); // empty: fails with "aucune image dans la réponse"
    QTest::addColumn<QString>("mimeType");

    const auto inlineData = [](const QJsonObject &data) { return QJsonObject{{u"inlineData"_s, data}}; };
    // The part's own mimeType is used as given.
    QTest::newRow("own MIME type") << candidates(
        {inlineData({{u"mimeType"_s, u"image/jpeg"_s}, {u"data"_s, u"/9j/"_s}})})
                                   << QByteArray::fromBase64("/9j/") << u"image/jpeg"_s;
    // Data that is not valid base64 makes that part count as no image, and the next inlineData
    // part is taken instead, with its own type.
    QTest::newRow("undecodable part skipped for the next")
        << candidates({inlineData({{u"mimeType"_s, u"image/png"_s}, {u"data"_s, u"%%%="_s}}),
                       inlineData({{u"mimeType"_s, u"image/webp"_s}, {u"data"_s, u"UklG"_s}})})
        << QByteArray::fromBase64("UklG") << u"image/webp"_s;
    QTest::newRow("only text") << candidates({text(u"Je ne dessine pas."_s)}) << QByteArray() << QString();
    // A data member that is a number is treated like no image at all.
    QTest::newRow("data that is no text") << candidates({inlineData({{u"data"_s, 12}})}) << QByteArray() << QString();
}

void tst_GeminiProvider::readsImageReplies()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mimeType);

    m_server->route("POST", kImagePath).reply(FakeResponse::json(answer));
    const auto outcome = runToEnd(provider()->generateImage(u"p"_s, u"1024x1024"_s));
    // An empty bytes column means the row expects the fixed no-image error message in full.
    if (bytes.isEmpty()) {
        QCOMPARE(outcome.errorMessage(), u"Réponse inattendue du fournisseur : aucune image dans la réponse."_s);
        return;
    }
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->data, bytes);
    QCOMPARE(outcome.result()->mimeType, mimeType);
}

void tst_GeminiProvider::research()
{
    // The two text parts are joined with nothing between them into the single summary.
    m_server->route("POST", kTextPath)
        .reply(FakeResponse::json(candidates({text(u"Lyon ouvre 20 km de pistes (3 mai). "_s), text(u"Fin."_s)})));
    // Arguments are query, country and a search limit. The result is an optional inside the
    // outcome, so a successful call can still carry no text.
    const auto outcome = runToEnd(provider()->researchNews({u"Actualité du vélo urbain"_s, u"fr"_s, 3}));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(*outcome.result(), std::optional(u"Lyon ouvre 20 km de pistes (3 mai). Fin."_s));

    const FakeRequest &sent = m_server->requests().first();
    QCOMPARE(sent.header("x-goog-api-key"), kGeminiKey.toUtf8());
    // No generationConfig and no trace of maxSearches.
    QCOMPARE(
        sent.json().object(),
        (QJsonObject{
            {u"systemInstruction"_s,
             QJsonObject{{u"parts"_s, QJsonArray{text(u"Tu es veilleur marketing. Résume en français "
                                                      u"l'actualité récente et vérifiable, avec la date de "
                                                      u"chaque fait. Pays : fr."_s)}}}},
            {u"contents"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s},
                                                   {u"parts"_s, QJsonArray{text(u"Actualité du vélo urbain"_s)}}}}},
            {u"tools"_s, QJsonArray{QJsonObject{{u"google_search"_s, QJsonObject()}}}}}));
}

void tst_GeminiProvider::researchWithoutTextGivesNothing()
{
    // Two replies queued on one route are served in order, one per call.
    m_server->route("POST", kTextPath)
        .queue(FakeResponse::json(candidates({QJsonObject{{u"executableCode"_s, QJsonObject()}}})))
        .queue(FakeResponse::json(QJsonObject{{u"candidates"_s, QJsonArray()}}));
    const auto nothing = runToEnd(provider()->researchNews({u"q"_s, QString(), 3}));
    QVERIFY2(nothing.result(), qPrintable(nothing.errorMessage()));
    // A reply whose parts hold no text is a success with no value here, unlike generateText, which
    // fails with "texte vide" in readsReplies.
    QCOMPARE(*nothing.result(), std::nullopt);
    // No candidate at all is still an error.
    const auto failed = runToEnd(provider()->researchNews({u"q"_s, QString(), 3}));
    QCOMPARE(failed.errorMessage(), u"Réponse inattendue du fournisseur : pas de candidates."_s);
}

void tst_GeminiProvider::modelNameIsOnePathSegment_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("path"); // as sent, percent-encoded; empty: refused before any request

    QTest::newRow("plain") << u"gemini-2.5-pro"_s << kTextPath;
    // The model name is percent-encoded as a single path segment, so slashes cannot climb out of
    // models/: "../../v1/files" becomes "..%2F..%2Fv1%2Ffiles".
    QTest::newRow("slashes stay in the segment")
        << u"../../v1/files"_s << u"/v1beta/models/..%2F..%2Fv1%2Ffiles:generateContent"_s;
    // The question mark, equals sign and hash are encoded too, so nothing turns into a query
    // string or fragment.
    QTest::newRow("question mark and hash")
        << u"gemini?alt=sse#x"_s << u"/v1beta/models/gemini%3Falt%3Dsse%23x:generateContent"_s;
    // Spaces are kept and sent as %20, not trimmed.
    QTest::newRow("spaces kept") << u" gemini-2.5-pro "_s << u"/v1beta/models/%20gemini-2.5-pro%20:generateContent"_s;
    // An empty name and a lone UTF-16 surrogate cannot form a valid address, so they are refused
    // before anything is sent.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("broken text") << QString(QChar(0xd800)) << QString();
}

void tst_GeminiProvider::modelNameIsOnePathSegment()
{
    QFETCH(QString, model);
    QFETCH(QString, path);

    // The catch-all route answers any path. A request built with the wrong path is still recorded
    // and caught by the path comparison, and a refused model shows as an empty request list.
    m_server->routeWhere([](const FakeRequest &) { return true; })
        .reply(FakeResponse::json(candidates({text(u"ok"_s)})));
    const auto outcome = runToEnd(provider(model)->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 10, {}}));
    if (path.isEmpty()) {
        QVERIFY(m_server->requests().isEmpty());
        // The refusal is an AIProviderError of kind invalidResponse whose text explains that the
        // address is not valid.
        const auto error = outcome.errorAs<AIProviderError>();
        QVERIFY2(error, qPrintable(outcome.errorMessage()));
        QCOMPARE(error->kind(), AIProviderError::Kind::invalidResponse);
        QVERIFY2(error->text().contains(u"ne forme pas une adresse valide"_s), qPrintable(error->text()));
        return;
    }
    QCOMPARE(outcome.result(), std::optional(u"ok"_s));
    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &sent = m_server->requests().first();
    // The fully encoded form is compared, so the percent escapes are checked exactly as sent.
    QCOMPARE(sent.url.path(QUrl::FullyEncoded), path);
    // Neither a query nor a fragment reached the server: the special characters stayed inside the
    // segment.
    QVERIFY(sent.query.isEmpty());
    QVERIFY(!sent.url.hasFragment());
}

// VESKO_TEST_MAIN supplies main for this class; the moc include is needed because a Q_OBJECT class
// is declared in this .cpp file.
VESKO_TEST_MAIN(tst_GeminiProvider)
#include "tst_GeminiProvider.moc"
