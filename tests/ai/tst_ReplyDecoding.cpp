#include "ai/AIProviderError.h"
#include "ai/PostDraft.h"
#include "ai/ReplyDecoding.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

const QString kDraftJson =
    uR"({"title":"Lancement","variants":[{"platform":"x","text":"Salut {monde}"},)"
    uR"({"platform":"instagram","text":"Bonjour"}],"hashtags":["velo"],"imagePrompt":"A bike"})"_s;

PostDraft expectedDraft()
{
    return PostDraft{
        u"Lancement"_s, {{u"x"_s, u"Salut {monde}"_s}, {u"instagram"_s, u"Bonjour"_s}}, {u"velo"_s}, u"A bike"_s};
}

} // namespace

class tst_ReplyDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesDraft_data();
    void decodesDraft();
    void rejectsReply_data();
    void rejectsReply();
    void optionalRecordReadsNull();
    void draftRoundTrip();
};

void tst_ReplyDecoding::decodesDraft_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("bare object") << kDraftJson;
    QTest::newRow("white space and line ends around") << u"\n\t  "_s + kDraftJson + u"  \n"_s;
    QTest::newRow("prose then a fenced block with a language tag")
        << u"Voici le brouillon demandé :\n```json\n"_s + kDraftJson + u"\n```\nBonne publication !"_s;
    QTest::newRow("unknown keys are ignored") << uR"({"extra":1,)"_s + kDraftJson.mid(1);
}

void tst_ReplyDecoding::decodesDraft()
{
    QFETCH(QString, reply);
    try {
        QCOMPARE(decodeJSONReply<PostDraft>(reply), expectedDraft());
    } catch (const Error &e) {
        QFAIL(qPrintable(e.message()));
    }
}

void tst_ReplyDecoding::rejectsReply_data()
{
    QTest::addColumn<QString>("reply");
    // A piece of the description that shows what went wrong.
    QTest::addColumn<QString>("detail");

    QTest::newRow("two objects with prose between")
        << kDraftJson + u"\nEt une autre version :\n"_s + kDraftJson << u"pas un JSON lisible"_s;
    QTest::newRow("closing brace before the opening one") << u"} puis {"_s << u"pas un JSON lisible"_s;
    QTest::newRow("no brace at all") << u"Désolé, je ne peux pas."_s << u"pas un JSON lisible"_s;
    QTest::newRow("empty reply") << u"   "_s << u"aucune valeur JSON"_s;
    QTest::newRow("cut short by the token budget")
        << kDraftJson.left(kDraftJson.size() - 30) + u"}"_s << u"pas un JSON lisible"_s;
    QTest::newRow("a list instead of an object") << u"[1, 2]"_s << u"devrait être un objet"_s;
    QTest::newRow("missing imagePrompt") << uR"({"title":"t","variants":[],"hashtags":[]})"_s
                                         << u"« imagePrompt » est absente"_s;
    QTest::newRow("title is a number") << uR"({"title":3,"variants":[],"hashtags":[],"imagePrompt":""})"_s
                                       << u"« title » devrait être un texte, pas un nombre"_s;
    QTest::newRow("variants is an object") << uR"({"title":"t","variants":{},"hashtags":[],"imagePrompt":""})"_s
                                           << u"« variants » devrait être une liste"_s;
    QTest::newRow("variant without text")
        << uR"({"title":"t","variants":[{"platform":"x","text":"a"},{"platform":"x"}],"hashtags":[],"imagePrompt":""})"_s
        << u"« variants[1].text » est absente"_s;
    QTest::newRow("hashtag is null") << uR"({"title":"t","variants":[],"hashtags":["a",null],"imagePrompt":""})"_s
                                     << u"« hashtags[1] » devrait être un texte, pas null"_s;
}

void tst_ReplyDecoding::rejectsReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, detail);
    try {
        decodeJSONReply<PostDraft>(reply);
        QFAIL("the reply decoded");
    } catch (const AIProviderError &e) {
        QCOMPARE(e.kind(), AIProviderError::Kind::invalidResponse);
        QVERIFY2(e.message().startsWith(u"Réponse inattendue du fournisseur : JSON invalide : "_s),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(detail), qPrintable(e.message()));
    }
}

void tst_ReplyDecoding::optionalRecordReadsNull()
{
    QCOMPARE(decodeJSONReply<std::optional<PostDraft>>(u" null\n"_s), std::nullopt);
    QCOMPARE(decodeJSONReply<std::optional<PostDraft>>(kDraftJson), std::optional(expectedDraft()));
    QVERIFY_THROWS_EXCEPTION(AIProviderError, decodeJSONReply<PostDraft>(u"null"_s));
}

void tst_ReplyDecoding::draftRoundTrip()
{
    const PostDraft draft = expectedDraft();
    QCOMPARE(PostDraft::fromJson(draft.toJson()), draft);
}

VESKO_TEST_MAIN(tst_ReplyDecoding)
#include "tst_ReplyDecoding.moc"
