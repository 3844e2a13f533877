#include "ai/BrandPrompts.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/Golden.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kImageIdea = u"Un cycliste traverse un pont à l'aube"_s;

} // namespace

class tst_BrandPrompts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void goldenTexts_data();
    void goldenTexts();
    void targetCountry_data();
    void targetCountry();
    void kitLines_data();
    void kitLines();
    void imagePromptPieces();
    void variantRequest();

private:
    Project *project(const QString &name, const QString &colorHex, bool withKit);

    std::unique_ptr<ModelContext> m_context;
    QLocale m_previousLocale;
};

void tst_BrandPrompts::initTestCase()
{
    m_previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_BrandPrompts::init()
{
    m_context = ModelContext::openInMemory(veskoSchema());
}

void tst_BrandPrompts::cleanup()
{
    m_context.reset();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

Project *tst_BrandPrompts::project(const QString &name, const QString &colorHex, bool withKit)
{
    Project *p = m_context->insert(std::make_unique<Project>(name, QString(), u"✨"_s, colorHex));
    if (withKit)
        p->setBrandKit(m_context->insert(BrandKit::makeDefault(colorHex)));
    return p;
}

void tst_BrandPrompts::goldenTexts_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("rich") << u"rich"_s;
    QTest::newRow("name only") << u"name-only"_s;
    QTest::newRow("default kit") << u"default-kit"_s;
}

void tst_BrandPrompts::goldenTexts()
{
    QFETCH(QString, fixture);
    Project *p = nullptr;
    if (fixture == u"rich") {
        p = project(u"Vélo Urbain"_s, u"FF7A59"_s, true);
        p->setTagline(u"Roulez libre en ville"_s);
        p->setSummary(u"Location de vélos électriques en libre-service à Lyon."_s);
        p->setOffering(u"Abonnement mensuel à 19 €"_s);
        p->setMarket(u"FR"_s);
        p->setWebsiteURL(u"https://velo-urbain.example"_s);
        BrandKit *kit = p->brandKit();
        kit->setSecondaryColorHex(u"FFD166"_s);
        kit->setAccentColorHex(u"0F0F14"_s);
        kit->setAudienceDescription(u"Actifs urbains de 25 à 45 ans"_s);
        kit->setHashtags({u"velo"_s, u"#urbain"_s});
        kit->setVoiceDo({u"tutoyer"_s, u"phrases courtes"_s});
        kit->setVoiceDont({u"jargon technique"_s});
        kit->setKeywords({u"mobilité douce"_s, u"liberté"_s});
        kit->setBannedWords({u"trottinette"_s});
        kit->setEmojiStyle(u"rich"_s);
        kit->setValueProps({u"sans engagement"_s, u"recharge gratuite"_s});
        kit->setSlogans({u"La ville à portée de pédale"_s, u"Roulez malin"_s});
        kit->setCallsToAction({u"Réserve ton vélo"_s, u"Essaie gratuitement"_s});
        kit->setPromoTexts({u"-20 % ce week-end"_s, u"Ton premier mois offert"_s, u"Parraine un ami"_s,
                            u"Quatrième texte jamais montré"_s});
        kit->setImageStyle(u"Photo lumineuse, lumière du matin"_s);
        kit->setVisualDont(u"photos de stock"_s);
        // What the brief leaves out.
        kit->setHeadlineFont(u"Inter"_s);
        kit->setExtraColorsHex({u"123456"_s});
        kit->setLogoData(QByteArray("png"));
    } else if (fixture == u"name-only") {
        p = project(u"Projet vide"_s, u"000000"_s, false);
    } else {
        p = project(u"Atelier Nord"_s, u"3366FF"_s, true);
    }

    QString why;
    QVERIFY2(matchesGolden(u"ai/brief-"_s + fixture + u".txt"_s, brandBrief(*p), &why), qPrintable(why));
    QVERIFY2(matchesGolden(u"ai/image-prompt-"_s + fixture + u".txt"_s, imagePrompt(kImageIdea, *p), &why),
             qPrintable(why));
}

void tst_BrandPrompts::targetCountry_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("line");

    const QLocale french(QLocale::French, QLocale::France);
    QTest::newRow("FR in French") << french << u"FR"_s << u"France"_s;
    QTest::newRow("lower-case code") << french << u"de"_s << u"Allemagne"_s;
    QTest::newRow("DE in English") << QLocale(QLocale::English, QLocale::UnitedStates) << u"DE"_s << u"Germany"_s;
    QTest::newRow("numeric region") << french << u"150"_s << u"Europe"_s;
    QTest::newRow("a word") << french << u"Europe"_s << u"Europe"_s;
    QTest::newRow("spaces are not trimmed") << french << u" FR"_s << u" FR"_s;
    QTest::newRow("code without a region") << french << u"QQ"_s << u"QQ"_s;
}

void tst_BrandPrompts::targetCountry()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, market);
    QFETCH(QString, line);
    QLocale::setDefault(locale);
    Project *p = project(u"M"_s, u"000000"_s, false);
    p->setMarket(market);
    QCOMPARE(brandBrief(*p), u"Marque : M\nPays ciblé : "_s + line);
}

void tst_BrandPrompts::kitLines_data()
{
    QTest::addColumn<std::function<void(BrandKit &)>>("edit");
    QTest::addColumn<QString>("line");
    using Edit = std::function<void(BrandKit &)>;

    QTest::newRow("emoji none") << Edit([](BrandKit &k) { k.setEmojiStyle(u"none"_s); }) << u"Emojis : aucun."_s;
    QTest::newRow("emoji Rich is not rich")
        << Edit([](BrandKit &k) { k.setEmojiStyle(u"Rich"_s); }) << u"Emojis : avec parcimonie."_s;
    QTest::newRow("emoji empty") << Edit([](BrandKit &k) { k.setEmojiStyle(QString()); })
                                 << u"Emojis : avec parcimonie."_s;
    QTest::newRow("empty tone still written")
        << Edit([](BrandKit &k) { k.setToneOfVoice(QString()); }) << u"Ton de voix : "_s;
    QTest::newRow("a list holding one empty text is written")
        << Edit([](BrandKit &k) { k.setKeywords({QString()}); }) << u"Vocabulaire de la marque : "_s;
    QTest::newRow("a text of spaces is written")
        << Edit([](BrandKit &k) { k.setAudienceDescription(u"  "_s); }) << u"Audience :   "_s;
    QTest::newRow("two promotional texts") << Edit([](BrandKit &k) {
        k.setPromoTexts({u"a"_s, u"b"_s});
    }) << u"Exemples de textes promotionnels validés (s'en inspirer pour le style) : a || b"_s;
}

void tst_BrandPrompts::kitLines()
{
    QFETCH(std::function<void(BrandKit &)>, edit);
    QFETCH(QString, line);
    Project *p = project(u"M"_s, u"000000"_s, true);
    edit(*p->brandKit());
    const QStringList lines = brandBrief(*p).split(u'\n');
    QVERIFY2(lines.contains(line), qPrintable(lines.join(u" / "_s)));
}

void tst_BrandPrompts::imagePromptPieces()
{
    Project *p = project(u"M"_s, u"FF7A59"_s, true);
    BrandKit *kit = p->brandKit();
    kit->setSecondaryColorHex(u"FFD166"_s);
    kit->setAccentColorHex(u"0F0F14"_s);
    kit->setVisualDont(u"photos de stock"_s);
    QCOMPARE(imagePrompt(u"Vélo"_s, *p),
             u"Vélo Brand palette: #FF7A59, #FFD166, #0F0F14. Avoid: photos de stock Social media ready, no text."_s);
    kit->setVisualDont(QString());
    kit->setImageStyle(u"Pastel"_s);
    QCOMPARE(imagePrompt(QString(), *p),
             u" Brand palette: #FF7A59, #FFD166, #0F0F14. Art direction: Pastel Social media ready, no text."_s);
}

void tst_BrandPrompts::variantRequest()
{
    QCOMPARE(variantRequestPrompt(u"Ligne 1\nLigne 2"_s, {SocialPlatform::instagram, SocialPlatform::x}),
             u"Brief : Ligne 1\nLigne 2\n\nRédige une variante pour chacune de ces plateformes : instagram, x.\n"
             u"Réponds uniquement avec le JSON demandé."_s);
    QCOMPARE(variantRequestPrompt(QString(), {}),
             u"Brief : \n\nRédige une variante pour chacune de ces plateformes : .\nRéponds uniquement avec le JSON "
             u"demandé."_s);
}

VESKO_TEST_MAIN(tst_BrandPrompts)
#include "tst_BrandPrompts.moc"
