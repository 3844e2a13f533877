#include "ai/AIProviderError.h"
#include "ai/BrandSuggestion.h"
#include "ai/BrandSuggestionPrompt.h"
#include "ai/ReplyDecoding.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QJsonObject fullReply()
{
    QJsonObject reply;
    for (const QString &key : BrandSuggestion::textKeys())
        reply.insert(key, u" "_s + key + u" "_s);
    reply.insert(u"hashtags"_s, QJsonArray{u"velo"_s, u"lyon"_s});
    return reply;
}

} // namespace

class tst_BrandSuggestion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lenientDecoding_data();
    void lenientDecoding();
    void notAnObjectFails();
    void request();
    void requestWithEmptySnapshot();
};

void tst_BrandSuggestion::lenientDecoding_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("tagline");
    QTest::addColumn<QStringList>("hashtags");

    const QJsonObject full = fullReply();
    const QStringList tags{u"velo"_s, u"lyon"_s};
    QTest::newRow("everything, kept untrimmed") << full << u" tagline "_s << tags;
    auto with = [&](const QString &key, const QJsonValue &value) {
        QJsonObject changed = full;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return changed;
    };
    QTest::newRow("no tagline") << with(u"tagline"_s, QJsonValue::Undefined) << QString() << tags;
    QTest::newRow("null tagline") << with(u"tagline"_s, QJsonValue::Null) << QString() << tags;
    QTest::newRow("tagline a number") << with(u"tagline"_s, 4) << QString() << tags;
    QTest::newRow("hashtags a text") << with(u"hashtags"_s, u"#velo #lyon"_s) << u" tagline "_s << QStringList();
    QTest::newRow("hashtags with a number")
        << with(u"hashtags"_s, QJsonArray{u"velo"_s, 2}) << u" tagline "_s << QStringList();
    QTest::newRow("unknown key ignored") << with(u"mood"_s, u"calme"_s) << u" tagline "_s << tags;
}

void tst_BrandSuggestion::lenientDecoding()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, tagline);
    QFETCH(QStringList, hashtags);
    const BrandSuggestion s = decodeJSONReply<BrandSuggestion>(
        u"```json\n"_s + QString::fromUtf8(QJsonDocument(reply).toJson()) + u"```"_s);
    QCOMPARE(s.tagline, tagline);
    QCOMPARE(s.hashtags, hashtags);
    QCOMPARE(s.projectName, u" projectName "_s);
    QCOMPARE(s.audience, u" audience "_s);
    if (reply == fullReply())
        QCOMPARE(s.toJson(), fullReply());
}

void tst_BrandSuggestion::notAnObjectFails()
{
    QVERIFY_THROWS_EXCEPTION(AIProviderError, decodeJSONReply<BrandSuggestion>(u"[1, 2]"_s));
    QVERIFY_THROWS_EXCEPTION(AIProviderError, decodeJSONReply<BrandSuggestion>(u"pas de JSON"_s));
}

void tst_BrandSuggestion::request()
{
    WebsiteSnapshot snapshot;
    snapshot.url = QUrl(u"https://nova.example/fr?a=b c"_s);
    snapshot.title = u"Atelier Nova"_s;
    snapshot.metaDescription = u"Vélos faits main"_s;
    snapshot.themeColor = u"FF7A59"_s;
    for (int i = 0; i < 20; ++i)
        snapshot.colors.append(u"%1%1%1"_s.arg(i, 2, 10, QChar(u'0')));
    snapshot.fonts = {u"Inter"_s, u"Georgia"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s};
    for (int i = 1; i <= 10; ++i)
        snapshot.headings.append(u"Titre %1"_s.arg(i));
    snapshot.screenshots = {"jpeg-1", "jpeg-2"};

    const AITextRequest r = BrandSuggestionPrompt::request(snapshot, u"français"_s);
    const QStringList lines = r.prompt.split(u'\n');
    QCOMPARE(lines,
             (QStringList{u"URL : https://nova.example/fr?a=b%20c"_s, u"Titre : Atelier Nova"_s,
                          u"Description : Vélos faits main"_s, u"Couleur de thème : FF7A59"_s,
                          u"Couleurs dominantes relevées : 000000, 010101, 020202, 030303, 040404, 050505, 060606, "
                          u"070707, 080808, 090909, 101010, 111111"_s,
                          u"Polices relevées : Inter, Georgia, A, B, C, D"_s,
                          u"Textes principaux : Titre 1 | Titre 2 | Titre 3 | Titre 4 | Titre 5 | Titre 6 | Titre 7 | "
                          u"Titre 8"_s,
                          u"Réponds uniquement avec le JSON demandé."_s}));
    const QStringList system = r.system.split(u'\n');
    QCOMPARE(system.size(), 4);
    QVERIFY(system.at(0).startsWith(u"Tu es directeur artistique et stratège marketing."_s));
    QVERIFY(system.at(2).endsWith(u"(sinon la plus proche disponible sur cet ordinateur)."_s));
    QCOMPARE(system.at(3), u"Le ton de voix et l'audience sont rédigés en français, en une ou deux phrases concrètes. "
                           u"Propose 5 à 8 hashtags sans #."_s);
    QCOMPARE(r.maxTokens, 4000);
    QCOMPARE(r.images.size(), 2);
    QCOMPARE(r.images.at(1).data, QByteArray("jpeg-2"));
    QCOMPARE(r.images.at(1).mimeType, u"image/jpeg"_s);

    const QJsonObject schema = QJsonDocument::fromJson(r.jsonSchema->toUtf8()).object();
    QCOMPARE(schema.value(u"type"_s).toString(), u"object"_s);
    QCOMPARE(schema.value(u"required"_s).toArray().size(), 13);
    QCOMPARE(schema.value(u"additionalProperties"_s), QJsonValue(false));
    QCOMPARE(schema[u"properties"_s][u"hashtags"_s][u"items"_s][u"type"_s].toString(), u"string"_s);
    QCOMPARE(schema[u"properties"_s][u"offering"_s][u"type"_s].toString(), u"string"_s);
}

void tst_BrandSuggestion::requestWithEmptySnapshot()
{
    WebsiteSnapshot snapshot;
    snapshot.url = QUrl(u"https://nova.example"_s);
    const AITextRequest r = BrandSuggestionPrompt::request(snapshot, u"English"_s);
    QCOMPARE(r.prompt, u"URL : https://nova.example\nTitre : \nDescription : \nCouleur de thème : aucune\n"
                       u"Couleurs dominantes relevées : \nPolices relevées : \nTextes principaux : \n"
                       u"Réponds uniquement avec le JSON demandé."_s);
    QVERIFY(r.images.isEmpty());
}

VESKO_TEST_MAIN(tst_BrandSuggestion)
#include "tst_BrandSuggestion.moc"
