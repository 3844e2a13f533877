/*
 * Tests that VisualCopyPrompt turns a brief, a project and a template into the request sent to a
 * text model, and that decodeJSONReply reads a model's answer into VisualContent or refuses it.
 * initTestCase runs first: it fixes the default locale and opens the in-memory model context that
 * requestTexts inserts its project and brand kit into. Other slots check that each template has
 * its own rule and that the attached JSON schema is compact and closed. decodesTheAnswer is
 * table-driven: each row gives a reply and the expected headline and stat, where an empty headline
 * means the reply must end in an AIProviderError.
 */
#include "ai/AIProviderError.h"
#include "ai/BrandPrompts.h"
#include "ai/VisualCopyPrompt.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_VisualCopyPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void requestTexts();
    void everyTemplateHasItsRule();
    void schemaIsCompactAndStrict();
    void decodesTheAnswer_data();
    void decodesTheAnswer();

private:
    // Created once in initTestCase and kept for the whole test case, so anything inserted into it
    // lives until the test program ends.
    std::unique_ptr<ModelContext> m_context;
};

void tst_VisualCopyPrompt::initTestCase()
{
    // Fixed before any test runs, so what a test sees does not depend on the locale of the machine
    // running it.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_context = ModelContext::openInMemory(veskoSchema());
}

void tst_VisualCopyPrompt::requestTexts()
{
    // The context takes ownership of the project through the unique_ptr and hands back a plain
    // pointer that stays valid while m_context lives.
    Project *project = m_context->insert(
        std::make_unique<Project>(u"Facturo"_s, u"Vos factures, payées"_s, u"🧾"_s, u"2B59FF"_s));
    project->setBrandKit(m_context->insert(BrandKit::makeDefault(u"2B59FF"_s)));

    // The language is given by name and appears in the system text only after "Langue :"; the
    // rules around it stay in French whatever language is asked for.
    const AITextRequest request = VisualCopyPrompt::request(u"3x moins d'impayés"_s, *project, VisualTemplate::stat,
                                                            u"Deutsch"_s);

    const QString expectedSystem =
        u"Tu es directeur artistique et copywriter pour des visuels de lancement SaaS (réseaux sociaux). Langue : "
        u"Deutsch.\n"_s
        + brandBrief(*project)
        + u"\nRègles : sur-titre de 1 à 3 mots en majuscules ; titre percutant de 3 à 8 mots ; sous-titre de 14 mots "
          u"maximum ;\nchiffre clé court et crédible seulement si le brief en contient un ou si le modèle est "
          u"« stat » (sinon vide) ;\nappel à l'action de 2 à 4 mots. Aucune promesse inventée, pas d'émoji."_s;
    QCOMPARE(request.system, expectedSystem);
    // section(u'\n', 1) keeps everything after the first line break, so the brand brief must open
    // the second line, with the opening sentence alone on the first.
    QVERIFY(request.system.section(u'\n', 1).startsWith(brandBrief(*project)));
    QCOMPARE(request.prompt, u"Modèle : stat (chiffre clé obligatoire et crédible, titre qui l'explique)\n"
                             u"Brief : 3x moins d'impayés\nRéponds uniquement avec le JSON demandé."_s);
    QCOMPARE(request.maxTokens, 1500);
    QVERIFY(request.images.isEmpty());
    // Comparing with schema() ties the request to the same text that schemaIsCompactAndStrict
    // checks.
    QCOMPARE(request.jsonSchema, std::optional(VisualCopyPrompt::schema()));

    // A brief is sent as typed, line breaks and surrounding spaces included.
    const AITextRequest multiline = VisualCopyPrompt::request(u" ligne 1\nligne 2 "_s, *project,
                                                              VisualTemplate::features, u"français"_s);
    QVERIFY(multiline.prompt.contains(u"\nBrief :  ligne 1\nligne 2 \n"_s));
    // The features template's rule reaches the prompt too, not only the stat rule checked above.
    QVERIFY(multiline.prompt.contains(u"séparés par « · », titre"_s));
}

void tst_VisualCopyPrompt::everyTemplateHasItsRule()
{
    QSet<QString> rules;
    for (VisualTemplate t : allVisualTemplates())
        rules.insert(VisualCopyPrompt::templateRule(t));
    // The set holds each distinct rule once: two templates sharing a rule would collapse into one
    // entry and leave fewer than 10.
    QCOMPARE(rules.size(), 10);
    QVERIFY(!rules.contains(QString()));
}

void tst_VisualCopyPrompt::schemaIsCompactAndStrict()
{
    const QString schema = VisualCopyPrompt::schema();
    // 270 characters exactly; serialising the parsed document compactly must give the same count,
    // so the schema holds no whitespace a compact writer would drop.
    QCOMPARE(schema.size(), 270);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(schema.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(QString::fromUtf8(document.toJson(QJsonDocument::Compact)).size(), 270);
    // toBool(true) defaults to true, so a schema without additionalProperties fails here instead
    // of passing.
    QCOMPARE(document[u"additionalProperties"_s].toBool(true), false);
    // Five required keys, one for each field in the replies below: eyebrow, headline, subtext,
    // stat and callToAction.
    QCOMPARE(document[u"required"_s].toArray().size(), 5);
}

void tst_VisualCopyPrompt::decodesTheAnswer_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("headline"); // empty when the reply must be refused
    QTest::addColumn<QString>("stat");

    const QString json =
        uR"({"eyebrow":"NOUVEAU","headline":"Payé plus vite","subtext":"Relances auto","stat":"","callToAction":"Essai"})"_s;
    // Bare JSON, JSON inside prose and JSON inside a code fence must all be read; an extra key is
    // ignored, while a missing key or a number where text is expected is refused.
    QTest::newRow("bare") << json << u"Payé plus vite"_s << QString();
    QTest::newRow("prose around") << u"Voici le JSON : "_s + json + u" Bonne journée."_s << u"Payé plus vite"_s
                                  << QString();
    QTest::newRow("code fence") << u"```json\n"_s + json + u"\n```"_s << u"Payé plus vite"_s << QString();
    QTest::newRow("extra key ignored")
        << uR"({"eyebrow":"A","headline":"B","subtext":"C","stat":"3x","callToAction":"D","tone":"x"})"_s << u"B"_s
        << u"3x"_s;
    QTest::newRow("missing key") << uR"({"eyebrow":"A","headline":"B","subtext":"C","callToAction":"D"})"_s << QString()
                                 << QString();
    QTest::newRow("number instead of text")
        << uR"({"eyebrow":"A","headline":"B","subtext":"C","stat":3,"callToAction":"D"})"_s << QString() << QString();
    QTest::newRow("not JSON") << u"Je ne peux pas."_s << QString() << QString();
}

void tst_VisualCopyPrompt::decodesTheAnswer()
{
    QFETCH(QString, reply);
    QFETCH(QString, headline);
    QFETCH(QString, stat);
    try {
        // decodeJSONReply throws AIProviderError when it cannot read the reply, so the checks
        // after it run only for a reply that was accepted.
        const VisualContent content = decodeJSONReply<VisualContent>(reply);
        QVERIFY2(!headline.isEmpty(), "a reply that should be refused was read");
        QCOMPARE(content.headline, headline);
        QCOMPARE(content.stat, stat);
    } catch (const AIProviderError &e) {
        QVERIFY2(headline.isEmpty(), qPrintable(e.message()));
        // Every refusal, whether a key is missing, has the wrong type or there is no JSON at all,
        // starts with the same French prefix for invalid JSON.
        QVERIFY2(e.message().startsWith(u"Réponse inattendue du fournisseur : JSON invalide : "_s),
                 qPrintable(e.message()));
    }
}

VESKO_TEST_MAIN(tst_VisualCopyPrompt)
#include "tst_VisualCopyPrompt.moc"
