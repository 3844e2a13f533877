/*
 * Tests how BrandKit::applyDraft merges a DesignSystemDraft into an existing kit and its project.
 * Each test function gets a fresh in-memory context from init. kitWithProject presets voice,
 * hashtags and emoji style so that overwrites can be seen; the test then applies a draft at a
 * fixed time and compares the fields. Usable draft values are normalized and replace the kit's
 * values. Empty or unusable ones keep the kit's value, except for the accent font, and the update
 * time is set even when nothing else changes. trimmedItems and holdsHexColor are checked directly
 * at the end.
 */
#include "model/BrandKit.h"
#include "model/DesignSystemDraft.h"
#include "model/HexColor.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// A fixed instant, so updatedAt can be compared exactly.
const QDateTime kNow(QDate(2026, 12, 12), QTime(14, 0), Qt::UTC);

// Fills every draft field. It mixes colour notations, includes an unusable colour word and eight
// extra colours, pads list items, and gives hashtags stray '#' signs and a blank entry.
DesignSystemDraft fullDraft()
{
    DesignSystemDraft d;
    d.tagline = u"Roulez libre"_s;
    d.primaryColor = u"#ff7a59"_s;
    d.secondaryColor = u"rgb(255, 0, 0)"_s;
    d.accentColor = u"00aaff"_s;
    d.backgroundColor = u"FFFFFF"_s;
    d.textColor = u"#111111"_s;
    d.extraColors = {u"#aaaaaa"_s, u"rouge"_s,  u"bbbbbb"_s, u"cccccc"_s,
                     u"dddddd"_s,  u"eeeeee"_s, u"ffffff"_s, u"123456"_s};
    d.headlineFont = u"Poppins"_s;
    d.bodyFont = u"Inter"_s;
    d.accentFont = u"Playfair Display"_s;
    d.toneOfVoice = u"Joyeux"_s;
    d.audience = u"Citadins pressés"_s;
    d.voiceDo = {u"  Tutoyer  "_s, u"Rester concret"_s};
    d.voiceDont = {u"Jargon"_s};
    d.keywords = {u"vélo"_s, u"ville"_s};
    d.bannedWords = {u"cheap"_s};
    d.emojiStyle = u"rich"_s;
    d.slogans = {u"Vite"_s, u"Bien"_s};
    d.promoTexts = {u"Essai gratuit ce week-end."_s};
    d.callsToAction = {u"Réserve ton essai"_s};
    d.valueProps = {u"Fait main"_s};
    d.imageStyle = u"Warm morning light"_s;
    d.visualDont = u"No stock photos"_s;
    d.hashtags = {u" #velo"_s, u"ville#lyon"_s, u"   "_s};
    return d;
}

} // namespace

class tst_DesignSystemDraft : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void appliesEveryField();
    void unusableValuesKeepTheKits();
    void emojiStyle_data();
    void emojiStyle();
    void kitWithoutProject();
    void trimmedItemsKeepsOrder();

private:
    BrandKit *kitWithProject(const QString &tagline);
    std::unique_ptr<ModelContext> m_context;
};

void tst_DesignSystemDraft::init()
{
    // A fresh in-memory store for each test function, so kits and projects from one test never
    // reach the next.
    m_context = ModelContext::openInMemory(veskoSchema());
}
void tst_DesignSystemDraft::cleanup()
{
    m_context.reset();
}

BrandKit *tst_DesignSystemDraft::kitWithProject(const QString &tagline)
{
    // The project's colour starts as 000000 while the kit's primary is 1877F2, so a later match
    // shows that the project colour was copied from the kit.
    Project *p = m_context->insert(std::make_unique<Project>(u"Nova"_s, tagline, u"🚲"_s, u"000000"_s));
    BrandKit *kit = m_context->insert(BrandKit::makeDefault(u"1877F2"_s));
    p->setBrandKit(kit);
    // Preset values that a draft either replaces or keeps, so each test can tell which happened.
    kit->setVoiceDo({u"Ancien principe"_s});
    kit->setHashtags({u"ancien"_s});
    kit->setEmojiStyle(u"light"_s);
    return kit;
}

void tst_DesignSystemDraft::appliesEveryField()
{
    BrandKit *kit = kitWithProject(QString());
    // The project tagline is empty here, which lets the draft's tagline fill it.
    kit->applyDraft(fullDraft(), kNow);

    // '#ff7a59' loses its hash and is uppercased.
    QCOMPARE(kit->primaryColorHex(), u"FF7A59"_s);
    QCOMPARE(kit->secondaryColorHex(), u"B25500"_s); // six hexadecimal characters of the text, as documented
    QCOMPARE(kit->accentColorHex(), u"00AAFF"_s);
    QCOMPARE(kit->backgroundColorHex(), u"FFFFFF"_s);
    QCOMPARE(kit->textColorHex(), u"111111"_s);
    // "rouge" has too few hexadecimal digits; of the seven others only the first six are kept.
    QCOMPARE(kit->extraColorsHex(),
             (QStringList{u"AAAAAA"_s, u"BBBBBB"_s, u"CCCCCC"_s, u"DDDDDD"_s, u"EEEEEE"_s, u"FFFFFF"_s}));
    QCOMPARE(kit->headlineFont(), u"Poppins"_s);
    QCOMPARE(kit->bodyFont(), u"Inter"_s);
    QCOMPARE(kit->accentFont(), u"Playfair Display"_s);
    QCOMPARE(kit->toneOfVoice(), u"Joyeux"_s);
    QCOMPARE(kit->audienceDescription(), u"Citadins pressés"_s);
    // List items are trimmed.
    QCOMPARE(kit->voiceDo(), (QStringList{u"Tutoyer"_s, u"Rester concret"_s}));
    QCOMPARE(kit->voiceDont(), QStringList{u"Jargon"_s});
    QCOMPARE(kit->keywords(), (QStringList{u"vélo"_s, u"ville"_s}));
    QCOMPARE(kit->bannedWords(), QStringList{u"cheap"_s});
    QCOMPARE(kit->emojiStyle(), u"rich"_s);
    QCOMPARE(kit->slogans(), (QStringList{u"Vite"_s, u"Bien"_s}));
    QCOMPARE(kit->promoTexts(), QStringList{u"Essai gratuit ce week-end."_s});
    QCOMPARE(kit->callsToAction(), QStringList{u"Réserve ton essai"_s});
    QCOMPARE(kit->valueProps(), QStringList{u"Fait main"_s});
    QCOMPARE(kit->imageStyle(), u"Warm morning light"_s);
    QCOMPARE(kit->visualDont(), u"No stock photos"_s);
    // Hashtags lose every '#' wherever it sits, and their surrounding spaces: 'ville#lyon' becomes
    // 'villelyon' and the blank entry is dropped.
    QCOMPARE(kit->hashtags(), (QStringList{u"velo"_s, u"villelyon"_s}));
    // The draft's tagline fills the empty project tagline, and the project colour follows the new
    // primary colour.
    QCOMPARE(kit->project()->tagline(), u"Roulez libre"_s);
    QCOMPARE(kit->project()->colorHex(), u"FF7A59"_s);
    QCOMPARE(kit->updatedAt(), kNow);
}

void tst_DesignSystemDraft::unusableValuesKeepTheKits()
{
    // This project already has a tagline.
    BrandKit *kit = kitWithProject(u"Déjà là"_s);
    kit->setAccentFont(u"Lobster"_s);
    kit->setExtraColorsHex({u"010101"_s});
    DesignSystemDraft d;            // every text empty, every list empty
    d.primaryColor = u"blue"_s;     // B and E only
    d.secondaryColor = u"#12345"_s; // five digits
    d.extraColors = {u"rouge"_s, u"vert"_s};
    d.voiceDo = {u"  "_s, u"\n"_s};
    d.hashtags = {u" "_s};
    d.tagline = u"Nouvelle accroche"_s;
    d.emojiStyle = u"beaucoup"_s;
    kit->applyDraft(d, kNow);

    // 'blue' holds only two hex characters and '#12345' only five, so both colours stay as they
    // were.
    QCOMPARE(kit->primaryColorHex(), u"1877F2"_s);
    QCOMPARE(kit->secondaryColorHex(), u"FF7A59"_s);
    // When no extra colour is usable, the kit keeps its old list instead of emptying it.
    QCOMPARE(kit->extraColorsHex(), QStringList{u"010101"_s});
    QCOMPARE(kit->headlineFont(), u"SF Pro Display"_s);
    QCOMPARE(kit->accentFont(), QString()); // the one field an empty value replaces
    QCOMPARE(kit->toneOfVoice(), u"Chaleureux, direct, sans jargon."_s);
    // A list made only of blank items counts as empty and keeps the preset list; the hashtags
    // below behave the same way.
    QCOMPARE(kit->voiceDo(), QStringList{u"Ancien principe"_s});
    QCOMPARE(kit->hashtags(), QStringList{u"ancien"_s});
    // 'beaucoup' is not an accepted style, so the preset stays.
    QCOMPARE(kit->emojiStyle(), u"light"_s);
    // A non-empty draft tagline does not replace a tagline the project already has; in
    // appliesEveryField the project started empty and took it.
    QCOMPARE(kit->project()->tagline(), u"Déjà là"_s);
    // The project's colour follows the kit even when the draft's primary colour was unusable.
    QCOMPARE(kit->project()->colorHex(), u"1877F2"_s);
    // The update time is set even though almost nothing was applied.
    QCOMPARE(kit->updatedAt(), kNow);
}

void tst_DesignSystemDraft::emojiStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("stored");
    QTest::newRow("rich") << u"rich"_s << u"rich"_s;
    QTest::newRow("none") << u"none"_s << u"none"_s;
    // Matching is exact: 'Light' is rejected and the preset 'light' remains, just as ' rich' is
    // rejected because of its leading space.
    QTest::newRow("capital letter ignored") << u"Light"_s << u"light"_s;
    QTest::newRow("spaces ignored") << u" rich"_s << u"light"_s;
}

void tst_DesignSystemDraft::emojiStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, stored);
    BrandKit *kit = kitWithProject(QString());
    DesignSystemDraft d;
    d.emojiStyle = style;
    kit->applyDraft(d, kNow);
    QCOMPARE(kit->emojiStyle(), stored);
}

void tst_DesignSystemDraft::kitWithoutProject()
{
    BrandKit *kit = m_context->insert(BrandKit::makeDefault(u"1877F2"_s));
    kit->applyDraft(fullDraft(), kNow);
    // The kit is still updated when no project is linked.
    QCOMPARE(kit->primaryColorHex(), u"FF7A59"_s);
    // applyDraft does not create a project.
    QVERIFY(!kit->project());
}

void tst_DesignSystemDraft::trimmedItemsKeepsOrder()
{
    // Items are trimmed, null and whitespace-only items are dropped, inner spaces are kept, and
    // the remaining items keep their order.
    QCOMPARE(trimmedItems({u" b "_s, QString(), u"\ta\n"_s, u" \n "_s, u"c d"_s}),
             (QStringList{u"b"_s, u"a"_s, u"c d"_s}));
    QVERIFY(holdsHexColor(u"#ff7a59"_s));
    QVERIFY(!holdsHexColor(u"blue"_s));
}

VESKO_TEST_MAIN(tst_DesignSystemDraft)
#include "tst_DesignSystemDraft.moc"
