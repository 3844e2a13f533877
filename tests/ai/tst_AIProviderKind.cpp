/*
 * Checks two things about the AI providers, using data-driven tests. First, each provider kind
 * maps back and forth to its stored raw string, and its capabilities, settings keys, key account
 * and setup URL are all built from that string. Second, the error factories of AIProviderError
 * produce the exact French messages shown to the user. Each _data slot fills a table of rows, and
 * the slot of the same name then runs once per row, fetching that row's columns by name.
 */
#include "AIMetaTypes.h"
#include "ai/AIProviderError.h"
#include "ai/AIProviderKind.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_AIProviderKind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vocabulary_data();
    void vocabulary();
    void errorTexts_data();
    void errorTexts();
};

void tst_AIProviderKind::vocabulary_data()
{
    QTest::addColumn<AIProviderKind>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("setupPath");

    QTest::newRow("claude") << AIProviderKind::claude << u"claude"_s << u"text"_s << u"/settings/keys"_s;
    QTest::newRow("openai") << AIProviderKind::openai << u"openai"_s << u"text image video"_s << u"/api-keys"_s;
    QTest::newRow("gemini") << AIProviderKind::gemini << u"gemini"_s << u"text image video"_s << u"/app/apikey"_s;
    // The raw value differs from the enum name here, so this row checks that "apple" still reads
    // back as localModel.
    QTest::newRow("local model, stored as apple")
        << AIProviderKind::localModel << u"apple"_s << u"text"_s << u"/download"_s;
}

void tst_AIProviderKind::vocabulary()
{
    QFETCH(AIProviderKind, kind);
    QFETCH(QString, raw);
    QFETCH(QString, capabilities);
    QFETCH(QString, setupPath);

    QCOMPARE(rawValue(kind), raw);
    QCOMPARE(AIProviderKinds::fromRaw(raw), kind);
    QStringList caps;
    // The capabilities are joined in the order capabilities() yields them, so each row's string
    // also fixes that order, such as "text image video".
    for (AICapability c : vesko::capabilities(kind))
        caps.append(rawValue(c));
    QCOMPARE(caps.join(u' '), capabilities);
    // Every key and account is a fixed prefix plus the raw value. For gemini, the text model key
    // is "vesko.ai.model.text.gemini".
    QCOMPARE(textModelKey(kind), u"vesko.ai.model.text."_s + raw);
    QCOMPARE(imageModelKey(kind), u"vesko.ai.model.image."_s + raw);
    QCOMPARE(workspaceKey(kind), u"vesko.ai.workspace."_s + raw);
    QCOMPARE(apiKeyAccount(kind), u"ai.apikey."_s + raw);
    QVERIFY(setupURL(kind).isValid());
    QCOMPARE(setupURL(kind).scheme(), u"https"_s);
    QCOMPARE(setupURL(kind).path(), setupPath);
    // fromRaw is case-sensitive, so the upper-cased raw value, such as "CLAUDE", must give no
    // kind.
    QCOMPARE(AIProviderKinds::fromRaw(raw.toUpper()), std::nullopt);
}

void tst_AIProviderKind::errorTexts_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // Each message is computed while the table is built, and errorTexts() only compares it with
    // the expected text.
    QTest::newRow("missing key") << AIProviderError::missingAPIKey(AIProviderKind::openai).message()
                                 << u"Aucune clé API enregistrée pour OpenAI. Ajoute-la dans Réglages › IA."_s;
    QTest::newRow("unsupported") << AIProviderError::unsupported(AICapability::image, AIProviderKind::claude).message()
                                 << u"Claude ne prend pas en charge la génération image dans VeskoDesk."_s;
    // The capability is named in French inside the sentence.
    QTest::newRow("unsupported text")
        << AIProviderError::unsupported(AICapability::text, AIProviderKind::claude).message()
        << u"Claude ne prend pas en charge la génération texte dans VeskoDesk."_s;
    QTest::newRow("unsupported video")
        << AIProviderError::unsupported(AICapability::video, AIProviderKind::openai).message()
        << u"OpenAI ne prend pas en charge la génération vidéo dans VeskoDesk."_s;
    QTest::newRow("http") << AIProviderError::http(429, u"Ralentis"_s).message()
                          << u"Le fournisseur a répondu 429 : Ralentis."_s;
    // With status 0 and empty text, the message ends after the status, with no " : " part.
    QTest::newRow("no HTTP reply") << AIProviderError::http(0, QString()).message() << u"Le fournisseur a répondu 0."_s;
    // http() receives no provider, yet text containing this header name gives the Claude workspace
    // sentence, with the status in parentheses.
    QTest::newRow("key outside any workspace, whatever the provider")
        << AIProviderError::http(401, u"header anthropic-workspace-id is required"_s).message()
        << u"Ta clé Claude n'est rattachée à aucun espace de travail (401). Renseigne l'espace de travail dans "
           u"Réglages › Intelligence artificielle, ou crée la clé dans un espace de travail."_s;
    // The same words in another case do not match, so the generic status-and-text message is kept.
    QTest::newRow("workspace match is case-sensitive")
        << AIProviderError::http(400, u"Anthropic-Workspace-ID"_s).message()
        << u"Le fournisseur a répondu 400 : Anthropic-Workspace-ID."_s;
    QTest::newRow("invalid response") << AIProviderError::invalidResponse(u"corps non JSON"_s).message()
                                      << u"Réponse inattendue du fournisseur : corps non JSON."_s;
    QTest::newRow("refused") << AIProviderError::refused(u"refusal"_s).message()
                             << u"Le modèle a refusé la demande : refusal."_s;
}

void tst_AIProviderKind::errorTexts()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(message, expected);
}

VESKO_TEST_MAIN(tst_AIProviderKind)
#include "tst_AIProviderKind.moc"
